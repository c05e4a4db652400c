#pragma once

#include "network/discovery/FoundServer.h"
#include "network/keyring/KeychainStore.h"
#include "network/mount/MountError.h"
#include "network/mount/MountResult.h"
#include "network/servers/NetworkServer.h"
#include "network/servers/NetworkServerKind.h"
#include "network/servers/NetworkServerState.h"
#include "network/servers/ServerAddress.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class MountWatcher;
class ServiceDiscovery;
class UserDefaults;

// The user's network servers: the saved list (mirrored in the settings store under
// "fx.networkServers" and re-read when the application becomes active), the connection state of
// each, connecting (mounting through GVfs, or one SFTP listing), disconnecting, and the servers
// found on the local network. Lives and changes on the main thread only; every asynchronous
// answer first checks that the attempt it belongs to is still the current one.
class NetworkServers : public QObject {
    Q_OBJECT

public:
    using Kind = NetworkServerKind;
    using Server = NetworkServer;
    using State = NetworkServerState;
    using Found = FoundServer;
    using MountError = ::MountError;

    static constexpr const char* listKey = "fx.networkServers";
    static constexpr const char* keychainService = "Halcyrin Network Servers";

    // The application's one store, over UserDefaults::media() and the keyring.
    static NetworkServers& shared();

    NetworkServers(UserDefaults& store, KeychainStore keychain, QObject* parent = nullptr);
    ~NetworkServers() override;

    // Queries.
    const QList<Server>& saved() const { return m_saved; }
    State state(const Server& server) const;
    std::optional<QUrl> mountPoint(const Server& server) const;
    const QHash<QString, Found>& found() const;
    QList<Found> unsavedFound() const;
    QList<QPair<QString, QString>> suggestedHosts() const;
    const KeychainStore& keychain() const { return m_keychain; }

    // Commands. `password`: none leaves the keyring alone, empty removes the item.
    void save(const Server& server, const std::optional<QString>& password = std::nullopt);
    void remove(const Server& server);
    void setReconnect(const Server& server, bool on);
    using QObject::disconnect;
    void disconnect(const Server& server);
    // Connects every saved server whose `reconnect` is on; nothing waits for them.
    void reconnectSaved();
    // Starts discovery; idempotent while it runs, tried again where Avahi's daemon was missing.
    void startBrowsing();
    // Whether discovery's browsers run (the daemon answered).
    bool isBrowsing() const;
    // Ends in `connected` or `failed(text)`; `done` runs when the attempt ended (or was
    // overtaken by a newer one for the same server).
    using QObject::connect;
    void connect(const Server& server, std::function<void()> done = {});
    // Reads the saved list again; the in-memory list changes only when the stored one differs.
    void reload();

    // Static operations.
    static void reachable(const QString& host, int port, QObject* context, std::function<void(bool)> done,
                          double timeoutSeconds = 6);
    static void mount(const QUrl& url, const QString& user, const std::optional<QString>& password,
                      QObject* context, std::function<void(const MountResult&)> done);
    static std::optional<QUrl> existingMount(const QUrl& url);
    static std::optional<Server> parse(const QString& text) { return ServerAddress::parse(text); }
    static std::optional<QUrl> url(const Server& server) { return ServerAddress::url(server); }
    static QString bracketed(const QString& host) { return ServerAddress::bracketed(host); }

Q_SIGNALS:
    void savedChanged();
    void stateChanged(const QString& serverId);
    void foundChanged();

private:
    void setState(const QString& id, const State& state);
    // Runs `edit` on the stored list and writes it.
    void change(const std::function<void()>& edit);
    bool isCurrent(const QString& id, quint64 attempt) const;
    void connectWithPassword(const Server& server, const std::optional<QString>& password, quint64 attempt,
                             std::function<void()> done);
    void mountShare(const Server& server, const QUrl& address, const std::optional<QString>& password,
                    quint64 attempt, std::function<void()> done);
    void volumeUnmounted(const QString& folder);

    UserDefaults& m_store;
    KeychainStore m_keychain;
    QList<Server> m_saved;
    QHash<QString, State> m_states;
    // The current attempt per server; an answer for an older one changes nothing.
    QHash<QString, quint64> m_attempts;
    quint64 m_nextAttempt = 0;
    MountWatcher* m_watcher = nullptr;
    ServiceDiscovery* m_discovery = nullptr;
};
