#pragma once

#include "network/servers/NetworkServer.h"
#include "network/servers/NetworkServerKind.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

class NetworkServers;

// What the user is typing into one server editor, until it becomes a saved record: the fields as
// texts, the paste handling of the address field, validity, the record it builds and the rule
// for the password handed to the store. Knows no widgets; the editor view binds to it and acts
// on `connected`. Lives on the main thread and dies with its editor.
class ServerDraft : public QObject {
    Q_OBJECT

public:
    // What a save hands to NetworkServers::save: none leaves the keyring alone, an empty
    // password removes the item.
    struct SaveRequest {
        NetworkServer server;
        std::optional<QString> password;
    };

    // A fresh draft (kind SMB, connect at start on) without a record. With one, `original` is
    // that record only when `servers` holds its id; the saved password then arrives from the
    // keyring shortly after (the keyring may wait for an unlock, so it is never read here).
    ServerDraft(const std::optional<NetworkServer>& server, const NetworkServers& servers,
                QObject* parent = nullptr);

    const std::optional<NetworkServer>& original() const { return m_original; }
    QString name() const { return m_name; }
    NetworkServerKind kind() const { return m_kind; }
    // The host as typed, or a pasted full address until it is applied.
    QString address() const { return m_address; }
    // "" = the kind's default port.
    QString port() const { return m_port; }
    QString path() const { return m_path; }
    QString user() const { return m_user; }
    QString password() const { return m_password; }
    bool passwordChanged() const { return m_passwordChanged; }
    bool reconnect() const { return m_reconnect; }
    // A save-and-connect is running.
    bool testing() const { return m_testing; }
    // The last connection failure.
    std::optional<QString> message() const { return m_message; }

    void setName(const QString& name);
    void setKind(NetworkServerKind kind);
    void setAddress(const QString& address);
    void setPort(const QString& port);
    void setPath(const QString& path);
    void setUser(const QString& user);
    void setPassword(const QString& password);
    // The editor sets it when the user edits the password field.
    void setPasswordChanged(bool changed);
    void setReconnect(bool reconnect);

    // When `address` is a full address (scheme or \\PC\Share) that parses, spreads it over kind,
    // address, port, path, user and (when empty or itself an address) name. Otherwise nothing.
    void applyPastedAddress();
    // A computer chosen from the ones found on the network: its host becomes the address, and
    // its name the name while none is typed.
    void useSuggestion(const QString& name, const QString& host);
    // The record the fields describe; the original's id, else one fresh id kept for the draft's
    // life, so saving twice (a failed Connect, then another) replaces rather than adds.
    NetworkServer server() const;
    // Host present, port readable, and a share or export for the kinds that need one.
    bool valid() const;
    // The password to store: the typed one when the user edited it or when adding a server,
    // else none.
    std::optional<QString> passwordToStore() const;
    // Applies a pasted address, then gives the record and the password to save.
    SaveRequest saveRequest();

    // Saves into `servers`; gives the saved record.
    NetworkServer save(NetworkServers& servers);
    // Saves, then connects the saved record: `testing` while it runs; a failure becomes
    // `message`, success is reported through `connected`. An answer for an earlier attempt, or
    // for a draft that is gone, changes nothing.
    void saveAndConnect(NetworkServers& servers);

    // "+22" and "-1" read, "22a", " 22" and "" do not.
    static std::optional<int> readPort(const QString& text);
    // Spaces and tabs off both ends (not line breaks).
    static QString trimmed(const QString& text);
    // Kinds whose path names a required share or export.
    static bool needsPath(NetworkServerKind kind);

Q_SIGNALS:
    // Any field changed.
    void changed();
    // A save-and-connect ended connected; `mountPoint` is none for an SFTP server.
    void connected(const NetworkServer& server, const std::optional<QUrl>& mountPoint);

private:
    template <typename T> void assign(T& field, const T& value);

    std::optional<NetworkServer> m_original;
    QString m_newId = NetworkServer::newId();
    QString m_name;
    NetworkServerKind m_kind = NetworkServerKind::smb;
    QString m_address;
    QString m_port;
    QString m_path;
    QString m_user;
    QString m_password;
    bool m_passwordChanged = false;
    bool m_reconnect = true;
    bool m_testing = false;
    std::optional<QString> m_message;
    // The current save-and-connect; answers for older ones are dropped.
    quint64 m_attempt = 0;
};
