#pragma once

#include "network/discovery/FoundServer.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <memory>
#include <vector>

struct AvahiClient;
struct AvahiGLibPoll;
struct AvahiServiceBrowser;
struct AvahiServiceResolver;

// Servers on the local network, found through Avahi on GLib's default main context (Qt's own
// loop): one browser per kind of server, each found service resolved once to an IPv4 address.
// Found servers stay found for the life of the object; removals are not acted on. Where Avahi's
// daemon is not running, nothing is found and nothing is said. Main thread only.
class ServiceDiscovery : public QObject {
    Q_OBJECT

public:
    explicit ServiceDiscovery(QObject* parent = nullptr);
    ~ServiceDiscovery() override;

    // Starts the browsers; later calls do nothing while they run. Where the daemon was missing or
    // has gone away, a later call tries again.
    void start();
    bool isStarted() const { return m_started; }
    // Whether the daemon answered and the browsers run.
    bool isBrowsing() const { return !m_browsers.empty(); }

    const QHash<QString, FoundServer>& found() const { return m_found; }
    // This computer's own names: its host name and the one it goes by on the network.
    QStringList ownNames() const;

Q_SIGNALS:
    void foundChanged();

private:
    struct Browse;
    struct Resolve;
    // Avahi's callbacks, with its own types, in the source file.
    friend struct ServiceDiscoveryCallbacks;

    void stop();
    void dropFailedClient();

    bool m_started = false;
    AvahiGLibPoll* m_poll = nullptr;
    AvahiClient* m_client = nullptr;
    std::vector<std::unique_ptr<Browse>> m_browsers;
    std::vector<std::unique_ptr<Resolve>> m_resolving;
    QHash<QString, FoundServer> m_found;
};
