/*
 * Keeps the saved server list in step with the settings store, tracks each server's connection
 * state and runs connects and disconnects. The constructor loads the list, and it is loaded again
 * whenever the application becomes active. A connect first reads the password from the keychain.
 * For SFTP it then lists one directory; for other kinds it may probe the port first, then mounts.
 * Every asynchronous answer carries an attempt number and changes state only while that number is
 * still the server's current one, so a newer connect, a disconnect or a removal silently overtakes
 * it.
 */
#include "network/servers/NetworkServers.h"

#include "common/Log.h"
#include "common/UserDefaults.h"
#include "network/discovery/DiscoveryResults.h"
#include "network/discovery/ServiceDiscovery.h"
#include "network/mount/GioMount.h"
#include "network/mount/MountWatcher.h"
#include "network/reach/ReachabilityProbe.h"
#include "network/servers/ConnectFailure.h"
#include "network/sftp/SFTPClient.h"

#include <QCoreApplication>
#include <QGuiApplication>

NetworkServers& NetworkServers::shared() {
    // The function-local static is built once, on first call, and parented to the application
    // object, so Qt deletes it together with the application.
    static NetworkServers* servers = [] {
        auto* created =
            new NetworkServers(UserDefaults::media(), KeychainStore(QString::fromUtf8(keychainService)));
        created->setParent(QCoreApplication::instance());
        return created;
    }();
    return *servers;
}

NetworkServers::NetworkServers(UserDefaults& store, KeychainStore keychain, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_keychain(std::move(keychain))
    , m_watcher(new MountWatcher(this))
    , m_discovery(new ServiceDiscovery(this)) {
    // Loads before any signal is connected, so the first load's savedChanged reaches no one;
    // callers read saved() after construction.
    reload();
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // Re-reading on activation picks up servers that another process of the suite saved while
        // this one was in the background.
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                reload();
        });
    }
    connect(m_watcher, &MountWatcher::unmounted, this, &NetworkServers::volumeUnmounted);
    connect(m_discovery, &ServiceDiscovery::foundChanged, this, &NetworkServers::foundChanged);
}

NetworkServers::~NetworkServers() = default;

NetworkServers::State NetworkServers::state(const Server& server) const {
    // QHash::value gives a default State for an id never set or removed, which is idle with no
    // mount point.
    return m_states.value(server.id);
}

std::optional<QUrl> NetworkServers::mountPoint(const Server& server) const {
    const State current = state(server);
    // Only a connected state yields its folder, so a server that is connecting or failed reports
    // none.
    return current.value == State::connected ? current.mountPoint : std::nullopt;
}

const QHash<QString, NetworkServers::Found>& NetworkServers::found() const {
    return m_discovery->found();
}

QList<NetworkServers::Found> NetworkServers::unsavedFound() const {
    return DiscoveryResults::unsavedFound(found(), m_saved, m_discovery->ownNames());
}

QList<QPair<QString, QString>> NetworkServers::suggestedHosts() const {
    return DiscoveryResults::suggestedHosts(found());
}

void NetworkServers::reload() {
    m_store.sync();
    const auto list = NetworkServer::decodeList(m_store.data(QString::fromUtf8(listKey)));
    // A list that does not decode leaves the in-memory list as it is, and an equal list emits
    // nothing.
    if (!list || *list == m_saved)
        return;
    m_saved = *list;
    Q_EMIT savedChanged();
}

void NetworkServers::change(const std::function<void()>& edit) {
    // Applied to the list as stored now (another process of the suite may have saved a server
    // meanwhile) and written in one write no other process's change can come between.
    m_store.transaction([&] {
        // When the stored data does not decode, `edit` runs on the in-memory list and the result
        // then overwrites the stored data.
        if (const auto list = NetworkServer::decodeList(m_store.data(QString::fromUtf8(listKey))))
            m_saved = *list;
        edit();
        m_store.setData(QString::fromUtf8(listKey), NetworkServer::encodeList(m_saved));
    });
}

void NetworkServers::save(const Server& server, const std::optional<QString>& password) {
    change([&] {
        // Matching is by id: an existing entry is replaced in place and keeps its position, and a
        // new one goes to the end.
        const auto it =
            std::find_if(m_saved.begin(), m_saved.end(), [&](const Server& s) { return s.id == server.id; });
        if (it != m_saved.end())
            *it = server;
        else
            m_saved.append(server);
    });
    // The keyring may wait for the user to unlock it: its own worker thread writes, in order,
    // so a connect right after reads the new password.
    if (password && !password->isEmpty())
        m_keychain.set(*password, server.id, nullptr, nullptr);
    else if (password)
        m_keychain.remove(server.id, nullptr, nullptr);
    Q_EMIT savedChanged();
}

void NetworkServers::remove(const Server& server) {
    // Must come before the state is removed: it reads the mount point from the state, and it bumps
    // the attempt so a running connect is overtaken.
    disconnect(server);
    m_keychain.remove(server.id, nullptr, nullptr);
    change([&] { m_saved.removeIf([&](const Server& s) { return s.id == server.id; }); });
    m_states.remove(server.id);
    // After this, isCurrent reads 0 for the id, and 0 never matches a real attempt, so any answer
    // still pending is dropped.
    m_attempts.remove(server.id);
    Q_EMIT savedChanged();
    Q_EMIT stateChanged(server.id);
}

void NetworkServers::setReconnect(const Server& server, bool on) {
    bool found = false;
    change([&] {
        const auto it =
            std::find_if(m_saved.begin(), m_saved.end(), [&](const Server& s) { return s.id == server.id; });
        // An id that is no longer stored writes back the list unchanged and emits nothing.
        found = it != m_saved.end();
        if (found)
            it->reconnect = on;
    });
    if (found)
        Q_EMIT savedChanged();
}

void NetworkServers::reconnectSaved() {
    // Each server with reconnect on starts its own attempt, and none waits for another to finish.
    for (const Server& server : std::as_const(m_saved)) {
        if (server.reconnect)
            connect(server);
    }
}

void NetworkServers::startBrowsing() {
    m_discovery->start();
}

bool NetworkServers::isBrowsing() const {
    return m_discovery->isBrowsing();
}

void NetworkServers::setState(const QString& id, const State& state) {
    // Emits on every call, even when the state is unchanged.
    m_states.insert(id, state);
    Q_EMIT stateChanged(id);
}

bool NetworkServers::isCurrent(const QString& id, quint64 attempt) const {
    // The counter is incremented before use, so the first attempt is 1, and 0, the default for an
    // unknown id, never counts as current.
    return m_attempts.value(id, 0) == attempt;
}

void NetworkServers::connect(const Server& server, std::function<void()> done) {
    // One counter is shared by all servers, so an attempt number belongs to exactly one call, and
    // only the number stored last for an id counts.
    const quint64 attempt = ++m_nextAttempt;
    m_attempts.insert(server.id, attempt);
    setState(server.id, State::makeConnecting());
    // The keychain answer arrives in this object's context. Even if the attempt was overtaken
    // while the keyring waited, `done` still runs so the caller stops waiting.
    m_keychain.get(server.id, this,
                   [this, server, attempt, done = std::move(done)](std::optional<QString> password) {
                       if (!isCurrent(server.id, attempt))
                           return done ? done() : void();
                       connectWithPassword(server, password, attempt, std::move(done));
                   });
}

void NetworkServers::connectWithPassword(const Server& server, const std::optional<QString>& password,
                                         quint64 attempt, std::function<void()> done) {
    // `finish` always runs `done`, but it writes the state only for the current attempt.
    auto finish = [this, server, attempt, done](const State& state) {
        if (isCurrent(server.id, attempt))
            setState(server.id, state);
        if (done)
            done();
    };
    if (server.kind == NetworkServerKind::sftp) {
        // An empty path lists ".", the directory the SFTP session starts in; a successful listing
        // counts as connected, with no local folder.
        const QString path = server.path.isEmpty() ? QStringLiteral(".") : server.path;
        SFTPClient(server, password).list(path, this, [finish](const SFTPResult<QList<SFTPEntry>>& result) {
            finish(result.ok() ? State::makeConnected(std::nullopt)
                               : State::makeFailed(result.error().description()));
        });
        return;
    }
    // A server whose URL cannot be built fails at once, without a probe or a mount.
    const auto address = url(server);
    if (!address)
        return finish(State::makeFailed(QStringLiteral("The address isn't valid.")));
    // A bare computer name is left to the mounting service's own name resolution.
    if (!server.host.contains(QLatin1Char('.')) && !server.host.contains(QLatin1Char(':')))
        return mountShare(server, *address, password, attempt, std::move(done));
    // An unset port falls back to the kind's default port. For example, "nas.local" or an IPv6
    // literal is probed, but a bare "nas" is not.
    const int port = server.port.value_or(server.kind.defaultPort());
    reachable(server.host, port, this, [=, this](bool answered) {
        if (!isCurrent(server.id, attempt))
            return done ? done() : void();
        // A host that does not answer fails the attempt without trying a mount.
        if (!answered)
            return finish(State::makeFailed(MountError{60}.description()));
        mountShare(server, *address, password, attempt, done);
    });
}

void NetworkServers::mountShare(const Server& server, const QUrl& address,
                                const std::optional<QString>& password, quint64 attempt,
                                std::function<void()> done) {
    // A success records the local folder as a file URL. A failure shows ConnectFailure's sentence,
    // while the log keeps the raw error description.
    mount(address, server.user, password, this, [this, server, attempt, done](const MountResult& result) {
        if (isCurrent(server.id, attempt)) {
            if (result.ok()) {
                setState(server.id, State::makeConnected(QUrl::fromLocalFile(*result.mountPoint)));
                Log::info(Log::Area::app, QStringLiteral("Network server: connected a ") +
                                              server.kind.shortName() + QStringLiteral(" server"));
            } else {
                setState(server.id, State::makeFailed(ConnectFailure::message(server, result.error)));
                Log::info(Log::Area::app, QStringLiteral("Network server: ") + server.kind.shortName() +
                                              QStringLiteral(" connect failed (") +
                                              result.error.description() + QStringLiteral(")"));
            }
        }
        // `done` runs even for an overtaken attempt, so each caller hears exactly one end.
        if (done)
            done();
    });
}

void NetworkServers::disconnect(const Server& server) {
    // An attempt still running is overtaken: its answer no longer counts.
    const quint64 attempt = ++m_nextAttempt;
    m_attempts.insert(server.id, attempt);
    // Read after the bump, so the old state is still visible. A server that is connecting, failed
    // or idle just becomes idle, and that also cancels its running connect.
    const auto folder = mountPoint(server);
    if (!folder) {
        setState(server.id, State::makeIdle());
        return;
    }
    GioMount::unmount(
        folder->toLocalFile(), this, [this, id = server.id, attempt](std::optional<QString> error) {
            // A newer connect or disconnect overtakes this answer, and a removal deletes the
            // state; either way the answer is dropped.
            if (!isCurrent(id, attempt) || !m_states.contains(id))
                return;
            // A failed state holds no mount point, so a second disconnect after a failure just
            // sets the server to idle.
            setState(id, error ? State::makeFailed(QStringLiteral("Couldn't disconnect: ") + *error +
                                                   QStringLiteral(" (a file may still be open)."))
                               : State::makeIdle());
        });
}

void NetworkServers::volumeUnmounted(const QString& folder) {
    // The trailing slash makes "/media/share" match "/media/share/sub" but not "/media/share2".
    const QString below = folder + QLatin1Char('/');
    // Keys are copied first because setState inserts into m_states during the loop.
    const QList<QString> ids = m_states.keys();
    for (const QString& id : ids) {
        const State current = m_states.value(id);
        if (current.value != State::connected || !current.mountPoint)
            continue;
        const QString path = current.mountPoint->toLocalFile();
        if (path == folder || path.startsWith(below))
            setState(id, State::makeIdle());
    }
}

void NetworkServers::reachable(const QString& host, int port, QObject* context,
                               std::function<void(bool)> done, double timeoutSeconds) {
    ReachabilityProbe::reachable(host, port, context, std::move(done), timeoutSeconds);
}

void NetworkServers::mount(const QUrl& url, const QString& user, const std::optional<QString>& password,
                           QObject* context, std::function<void(const MountResult&)> done) {
    GioMount::mount(url, user, password, context, std::move(done));
}

std::optional<QUrl> NetworkServers::existingMount(const QUrl& url) {
    const auto folder = GioMount::existingMount(url);
    // The local folder path is turned into a file URL to match the mount points held in the
    // states.
    return folder ? std::optional<QUrl>(QUrl::fromLocalFile(*folder)) : std::nullopt;
}
