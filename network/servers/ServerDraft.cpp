/*
 * Holds what the user types into one server editor and builds a NetworkServer record from it.
 * Every setter goes through `assign`, which emits `changed` only on a real change. The paste and
 * suggestion handlers set several fields and then emit once. `saveRequest` applies a pending paste
 * and pairs the record with the password rule. `save` hands that pair to the store, and
 * `saveAndConnect` also connects, reporting the outcome through the testing flag, the message and
 * `connected`.
 */
#include "network/servers/ServerDraft.h"

#include "network/servers/NetworkServers.h"

#include <QPointer>

#include <algorithm>

#include <limits>

ServerDraft::ServerDraft(const std::optional<NetworkServer>& server, const NetworkServers& servers,
                         QObject* parent)
    : QObject(parent) {
    // Without a record the draft keeps its defaults: SMB, reconnect on and the fresh id.
    if (!server)
        return;
    // A record whose id is not stored never becomes the original, so `server()` gives it the
    // draft's fresh id rather than the record's own.
    const bool saved = std::any_of(servers.saved().cbegin(), servers.saved().cend(),
                                   [&](const NetworkServer& s) { return s.id == server->id; });
    if (saved)
        m_original = server;
    m_name = server->name;
    m_kind = server->kind;
    m_address = server->host;
    // No port gives empty text, which means the kind's default port.
    m_port = server->port ? QString::number(*server->port) : QString();
    m_path = server->path;
    m_user = server->user;
    // A found server or a parsed address is a new server: it starts connecting at launch.
    m_reconnect = saved ? server->reconnect : true;
    if (saved) {
        // The keyring is asked only for a stored server, and the answer is delivered in this
        // object's context.
        servers.keychain().get(server->id, this, [this](std::optional<QString> password) {
            // What the user typed meanwhile wins over the stored password.
            if (m_passwordChanged)
                return;
            assign(m_password, password.value_or(QString()));
        });
    }
}

template <typename T> void ServerDraft::assign(T& field, const T& value) {
    // The equality check means a binding that writes back the same value emits nothing.
    if (field == value)
        return;
    field = value;
    Q_EMIT changed();
}

void ServerDraft::setName(const QString& name) {
    assign(m_name, name);
}

void ServerDraft::setKind(NetworkServerKind kind) {
    assign(m_kind, kind);
}

void ServerDraft::setAddress(const QString& address) {
    assign(m_address, address);
}

void ServerDraft::setPort(const QString& port) {
    assign(m_port, port);
}

void ServerDraft::setPath(const QString& path) {
    assign(m_path, path);
}

void ServerDraft::setUser(const QString& user) {
    assign(m_user, user);
}

void ServerDraft::setPassword(const QString& password) {
    assign(m_password, password);
}

void ServerDraft::setPasswordChanged(bool changed) {
    assign(m_passwordChanged, changed);
}

void ServerDraft::setReconnect(bool reconnect) {
    assign(m_reconnect, reconnect);
}

void ServerDraft::applyPastedAddress() {
    // Only text with a scheme or a leading pair of backslashes counts as a paste; for example,
    // "nas.local" stays as typed.
    if (!m_address.contains(QLatin1String("://")) && !m_address.startsWith(QLatin1String("\\\\")))
        return;
    const std::optional<NetworkServer> parsed = NetworkServers::parse(m_address);
    if (!parsed)
        return;
    // One notice for the whole paste.
    m_kind = parsed->kind;
    m_address = parsed->host;
    m_port = parsed->port ? QString::number(*parsed->port) : QString();
    if (!parsed->path.isEmpty()) {
        QString path = parsed->path;
        // Leading slashes are dropped, so "/Public" becomes "Public". A paste without a path keeps
        // the path already typed.
        while (path.startsWith(QLatin1Char('/')))
            path.remove(0, 1);
        m_path = path;
    }
    if (!parsed->user.isEmpty())
        m_user = parsed->user;
    if (m_name.isEmpty() || m_name.contains(QLatin1String("://")))
        m_name = parsed->host;
    Q_EMIT changed();
}

void ServerDraft::useSuggestion(const QString& name, const QString& host) {
    const bool takesName = m_name.isEmpty() && !name.isEmpty();
    // If the address is already `host` and no name would be taken, nothing changes and nothing is
    // emitted.
    if (!takesName && m_address == host)
        return;
    m_address = host;
    if (takesName)
        m_name = name;
    Q_EMIT changed();
}

NetworkServer ServerDraft::server() const {
    NetworkServer record;
    record.id = m_original ? m_original->id : m_newId;
    // A name that is blank after trimming falls back to the address.
    record.name = trimmed(m_name).isEmpty() ? m_address : trimmed(m_name);
    record.kind = m_kind;
    record.host = trimmed(m_address);
    // Empty text and unreadable text both give no port here; `valid()` is what rejects unreadable
    // text.
    record.port = readPort(m_port);
    record.path = trimmed(m_path);
    record.user = trimmed(m_user);
    record.reconnect = m_reconnect;
    return record;
}

bool ServerDraft::valid() const {
    if (trimmed(m_address).isEmpty())
        return false;
    // An empty port is allowed, but a non-empty one must read, so "22a" makes the draft invalid.
    if (!m_port.isEmpty() && !readPort(m_port))
        return false;
    return !needsPath(m_kind) || !trimmed(m_path).isEmpty();
}

std::optional<QString> ServerDraft::passwordToStore() const {
    // When adding a server, the typed password is always returned, even when empty; an empty one
    // asks the store to remove the item.
    if (m_passwordChanged || !m_original)
        return m_password;
    return std::nullopt;
}

ServerDraft::SaveRequest ServerDraft::saveRequest() {
    // Applying the paste can change fields and emit `changed` before the record is built.
    applyPastedAddress();
    return {server(), passwordToStore()};
}

NetworkServer ServerDraft::save(NetworkServers& servers) {
    const SaveRequest request = saveRequest();
    servers.save(request.server, request.password);
    return request.server;
}

void ServerDraft::saveAndConnect(NetworkServers& servers) {
    const NetworkServer saved = save(servers);
    // Bumping the counter makes an earlier save-and-connect's callback return early.
    const quint64 attempt = ++m_attempt;
    m_testing = true;
    m_message.reset();
    Q_EMIT changed();
    // Guarded pointers make the callback a no-op once the draft or the store is deleted.
    const QPointer<ServerDraft> self(this);
    const QPointer<NetworkServers> store(&servers);
    servers.connect(saved, [self, store, saved, attempt] {
        if (!self || !store || self->m_attempt != attempt)
            return;
        self->m_testing = false;
        // The state is read from the store at callback time. If a newer connect of the same server
        // is running, the state is connecting: testing ends with no message and no `connected`.
        const NetworkServerState state = store->state(saved);
        if (state.value == NetworkServerState::failed)
            self->m_message = state.message;
        Q_EMIT self->changed();
        if (state.value == NetworkServerState::connected)
            Q_EMIT self->connected(saved, state.mountPoint);
    });
}

std::optional<int> ServerDraft::readPort(const QString& text) {
    qsizetype at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == QLatin1Char('+') || text[at] == QLatin1Char('-'))) {
        negative = text[at] == QLatin1Char('-');
        ++at;
    }
    // Empty text or a lone sign does not read.
    if (at == text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; at < text.size(); ++at) {
        const QChar c = text[at];
        // Any non-digit, a space included, makes the whole text unreadable.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
        // A number that does not fit does not read.
        if (value > qint64(std::numeric_limits<int>::max()) + (negative ? 1 : 0))
            return std::nullopt;
    }
    return int(negative ? -value : value);
}

QString ServerDraft::trimmed(const QString& text) {
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    // `end > begin` stops the loop at the start, so all-blank text gives an empty string.
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

bool ServerDraft::needsPath(NetworkServerKind kind) {
    // SMB, AFP and NFS need a share or export name; SFTP does not.
    return kind == NetworkServerKind::smb || kind == NetworkServerKind::afp || kind == NetworkServerKind::nfs;
}
