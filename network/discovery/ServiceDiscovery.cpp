/*
 * Finds network servers through the Avahi daemon, with a GLib-backed poll. One browser runs for
 * each server kind, and each service it newly reports is resolved once into a FoundServer stored
 * under kind:name. Avahi calls the static functions of ServiceDiscoveryCallbacks with raw pointers
 * to Browse and Resolve records held in m_browsers and m_resolving. Every Avahi object is freed
 * before its record is dropped, so these pointers stay valid. A failing client is stopped at once
 * but freed on a later turn by dropFailedClient, after which start may build a new one.
 */
#include "network/discovery/ServiceDiscovery.h"

#include "network/discovery/DiscoveryResults.h"
#include "network/mount/GlibLoop.h"

#include <QSysInfo>

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/address.h>
#include <avahi-common/error.h>
#include <avahi-glib/glib-watch.h>

#include <algorithm>

// Passed to Avahi as the browser's user data; owned by m_browsers.
struct ServiceDiscovery::Browse {
    ServiceDiscovery* owner;
    NetworkServerKind kind;
    AvahiServiceBrowser* browser = nullptr;
};

struct ServiceDiscovery::Resolve {
    ServiceDiscovery* owner;
    NetworkServerKind kind;
    // key is both the m_found key and the mark that stops a second pending resolve of the same
    // service.
    QString key;
    AvahiServiceResolver* resolver = nullptr;
};

struct ServiceDiscoveryCallbacks {
    static void client(AvahiClient*, AvahiClientState state, void* self) {
        // The daemon went away: browsing ends quietly and what was found stays. The dead client is
        // let go on the next turn (not inside its own callback), so a later start can try again.
        if (state != AVAHI_CLIENT_FAILURE)
            return;
        auto* owner = static_cast<ServiceDiscovery*>(self);
        // stop frees every browser and resolver right away, so none of their callbacks run again;
        // only freeing the client itself waits for the next turn.
        owner->stop();
        QMetaObject::invokeMethod(owner, &ServiceDiscovery::dropFailedClient, Qt::QueuedConnection);
    }

    static void browsed(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
                        AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                        AvahiLookupResultFlags, void* data) {
        auto* browse = static_cast<ServiceDiscovery::Browse*>(data);
        ServiceDiscovery* owner = browse->owner;
        // Only new services are acted on, and removals are ignored. The client check drops events
        // that arrive after the client was let go.
        if (event != AVAHI_BROWSER_NEW || !name || !owner->m_client)
            return;
        const QString key = FoundServer::key(browse->kind, QString::fromUtf8(name));
        // A service seen on several interfaces or protocols arrives as several new events under
        // one name; checking both found and pending servers keeps it to one resolve.
        const bool pending = std::any_of(owner->m_resolving.cbegin(), owner->m_resolving.cend(),
                                         [&](const auto& resolve) { return resolve->key == key; });
        if (owner->m_found.contains(key) || pending)
            return;
        auto resolve = std::make_unique<ServiceDiscovery::Resolve>(
            ServiceDiscovery::Resolve{owner, browse->kind, key, nullptr});
        // IPv4 only: the address goes into mount addresses and the editor as plain text.
        resolve->resolver =
            avahi_service_resolver_new(owner->m_client, interface, protocol, name, type, domain,
                                       AVAHI_PROTO_INET, AvahiLookupFlags(0), resolved, resolve.get());
        // A resolver that could not be made leaves no record, so a later event for the same name
        // can try again.
        if (resolve->resolver)
            owner->m_resolving.push_back(std::move(resolve));
    }

    static void resolved(AvahiServiceResolver*, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                         const char* name, const char*, const char*, const char*, const AvahiAddress* address,
                         uint16_t port, AvahiStringList*, AvahiLookupResultFlags, void* data) {
        auto* resolve = static_cast<ServiceDiscovery::Resolve*>(data);
        ServiceDiscovery* owner = resolve->owner;
        bool changed = false;
        if (event == AVAHI_RESOLVER_FOUND && address && name && address->proto == AVAHI_PROTO_INET) {
            char text[AVAHI_ADDRESS_STR_MAX] = {};
            // AVAHI_ADDRESS_STR_MAX is the length of the longest address text, so the buffer
            // always holds the whole address.
            avahi_address_snprint(text, sizeof text, address);
            FoundServer server{QString::fromUtf8(name), resolve->kind,
                               DiscoveryResults::hostText(QString::fromUtf8(text)), int(port)};
            // An insert under an existing key replaces the earlier server.
            owner->m_found.insert(resolve->key, server);
            changed = true;
        }
        // Done with it either way; freeing a resolver inside its own callback is allowed.
        avahi_service_resolver_free(resolve->resolver);
        // Erasing destroys the record that resolve points to, so owner and changed were both taken
        // from it beforehand and it is not read afterwards.
        auto& list = owner->m_resolving;
        list.erase(
            std::remove_if(list.begin(), list.end(), [&](const auto& item) { return item.get() == resolve; }),
            list.end());
        // Only a successful resolve signals; a failed one leaves nothing behind, and a later new
        // event may resolve the name again.
        if (changed)
            Q_EMIT owner->foundChanged();
    }
};

ServiceDiscovery::ServiceDiscovery(QObject* parent)
    : QObject(parent) {}

ServiceDiscovery::~ServiceDiscovery() {
    // Browsers and resolvers are freed before the client, and the client before the poll it runs
    // on.
    stop();
    if (m_client)
        avahi_client_free(m_client);
    if (m_poll)
        avahi_glib_poll_free(m_poll);
}

void ServiceDiscovery::start() {
    // Set before the early return, so isStarted is true even when no daemon answered.
    m_started = true;
    // Browsers, once made, run for good; without them (no daemon so far) each start tries again.
    if (isBrowsing())
        return;
    GlibLoop::ensure();
    if (!m_poll)
        m_poll = avahi_glib_poll_new(nullptr, G_PRIORITY_DEFAULT);
    // The client is kept between starts until dropFailedClient frees it.
    if (!m_client) {
        int error = 0;
        m_client = avahi_client_new(avahi_glib_poll_get(m_poll), AvahiClientFlags(0),
                                    ServiceDiscoveryCallbacks::client, this, &error);
    }
    // With no browsers made, isBrowsing stays false and a later start tries again.
    if (!m_client || avahi_client_get_state(m_client) == AVAHI_CLIENT_FAILURE)
        return; // no daemon: nothing is found, nothing is said
    for (const NetworkServerKind kind : NetworkServerKind::allCases()) {
        auto browse = std::make_unique<Browse>(Browse{this, kind, nullptr});
        // type is kept in a named array so its bytes stay valid for the call.
        const QByteArray type = kind.bonjour().toUtf8();
        browse->browser = avahi_service_browser_new(m_client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                    type.constData(), nullptr, AvahiLookupFlags(0),
                                                    ServiceDiscoveryCallbacks::browsed, browse.get());
        // A browser that fails for one kind does not stop the others from being made.
        if (browse->browser)
            m_browsers.push_back(std::move(browse));
    }
}

void ServiceDiscovery::stop() {
    // Every Avahi object of ours is freed here, which also ends their callbacks.
    for (const auto& resolve : m_resolving)
        avahi_service_resolver_free(resolve->resolver);
    // The records are dropped only after their resolvers are freed, and the same holds for the
    // browsers below.
    m_resolving.clear();
    for (const auto& browse : m_browsers)
        avahi_service_browser_free(browse->browser);
    m_browsers.clear();
}

void ServiceDiscovery::dropFailedClient() {
    // The call runs on a later turn, so it does nothing if by then the client is gone or no longer
    // in failure.
    if (!m_client || avahi_client_get_state(m_client) != AVAHI_CLIENT_FAILURE)
        return;
    stop();
    avahi_client_free(m_client);
    m_client = nullptr;
}

QStringList ServiceDiscovery::ownNames() const {
    QStringList names{QSysInfo::machineHostName()};
    if (m_client) {
        if (const char* name = avahi_client_get_host_name(m_client))
            names.append(QString::fromUtf8(name));
    }
    // The host name and Avahi's name are often equal, so the duplicate is dropped; an empty name
    // is dropped too.
    names.removeDuplicates();
    names.removeAll(QString());
    return names;
}
