/*
 * Keeps the list of paired media servers in a store shared with other processes, runs
 * token-bearing GET requests and pairing POSTs, and answers each one through a callback on a later
 * turn of the event loop. Every change to the saved list goes through changeSaved, which re-reads
 * the store inside a transaction before it edits and writes, so that m_saved and the store stay in
 * step. Each request records a QPointer to the caller's context and whether a context was given,
 * and a callback runs only when none was given or that context still lives. Pairing replies are
 * kept by server id in m_pairing, and only the reply still recorded there may store a token or
 * change the list.
 */
#include "mediaserver/MediaServers.h"

#include "common/Log.h"
#include "common/UserDefaults.h"
#include "mediaserver/MediaServerPairing.h"
#include "mediaserver/MediaServerTokens.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrlQuery>

#include <algorithm>

namespace {

namespace Keys {
const QString saved = QStringLiteral("fx.mediaServers");
}

// The token of a server, or the empty text that a server answers with 401.
QString tokenFor(const QString& id) {
    return MediaServerTokens::get(id).value_or(QString());
}

// Answers `done` with `error` on the next turn of `receiver`'s loop, like every other failure, so
// callers see one way of finishing; nothing is called when the caller's context is gone by then.
template <typename Done>
void failLater(QObject* receiver, const QPointer<QObject>& owner, bool hadContext, const Done& done,
               const MediaServerError& error) {
    QMetaObject::invokeMethod(
        receiver,
        [owner, hadContext, done, error] {
            // owner alone cannot tell "no context given" from "context destroyed", since both
            // leave it null; hadContext separates the two cases.
            if (!hadContext || owner)
                done(error);
        },
        Qt::QueuedConnection);
}

} // namespace

MediaServers& MediaServers::shared() {
    // The lambda runs on the first call only; C++ makes that first initialisation safe even when
    // calls overlap.
    static MediaServers* instance = [] {
        auto* servers = new MediaServers(UserDefaults::media());
        // Connected by name: this library does not link the GUI, but the application object of
        // the suite's tools is a QGuiApplication with this signal.
        QCoreApplication* app = QCoreApplication::instance();
        // The signal is looked up first, so a plain QCoreApplication, which lacks it, is never
        // handed a by-name connection that would fail.
        if (app && app->metaObject()->indexOfSignal("applicationStateChanged(Qt::ApplicationState)") >= 0)
            QObject::connect(app, SIGNAL(applicationStateChanged(Qt::ApplicationState)), servers,
                             SLOT(applicationStateChanged(Qt::ApplicationState)));
        return servers;
    }();
    return *instance;
}

MediaServers::MediaServers(UserDefaults& store, QObject* parent)
    : QObject(parent)
    , m_store(store) {
    // The list is loaded before any observer can connect, so this first read is not seen as a
    // change.
    readSaved();
}

MediaServers::~MediaServers() = default;

bool MediaServers::isPaired(const Server& server) const {
    // Both checks are needed: another process may remove the token while the saved list still
    // names the server.
    const bool isSaved =
        std::any_of(m_saved.cbegin(), m_saved.cend(), [&](const Server& s) { return s.id == server.id; });
    return isSaved && MediaServerTokens::get(server.id).has_value();
}

QString MediaServers::base(const Server& server) {
    return MediaServerAddress::base(server);
}

MediaServerAddress::Built MediaServers::url(const Server& server, const QString& path,
                                            const Query& query) const {
    return MediaServerAddress::url(server, path, query, tokenFor(server.id));
}

void MediaServers::libraries(const Server& server, QObject* context,
                             std::function<void(Result<QList<Library>>)> done) {
    get<QList<Library>>(server, QStringLiteral("api/libraries"), {}, context, std::move(done));
}

void MediaServers::browse(const Server& server, const QString& libraryID, const QString& path,
                          QObject* context, std::function<void(Result<Listing>)> done) {
    get<Listing>(server, QStringLiteral("api/browse"),
                 {{QStringLiteral("lib"), libraryID}, {QStringLiteral("path"), path}}, context,
                 std::move(done));
}

void MediaServers::fetch(const Server& server, const QString& path, const Query& query, QObject* context,
                         std::function<void(Result<QByteArray>)> done) {
    // An address error ends the call before any request is sent, yet it still answers on a later
    // turn through failLater.
    const MediaServerAddress::Built address = url(server, path, query);
    const QPointer<QObject> owner(context);
    const bool hadContext = context != nullptr;
    if (const auto* error = std::get_if<MediaServerError>(&address)) {
        failLater(this, owner, hadContext, done, *error);
        return;
    }
    QNetworkReply* reply = network()->get(QNetworkRequest(std::get<QUrl>(address)));
    // With this as the context, the handler cannot run after this object is destroyed; the manager
    // is owned by this object as well.
    connect(reply, &QNetworkReply::finished, this, [reply, owner, hadContext, done] {
        // The reply is scheduled for deletion first, so every return below frees it, including the
        // early return for a vanished context.
        reply->deleteLater();
        if (hadContext && !owner)
            return;
        // The status attribute is invalid only when no HTTP answer came. Error statuses such as
        // 404, which Qt also reports as errors, still reach the switch below.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) {
            // No HTTP answer at all: refused, no route, time-out. Some of Qt's texts quote the
            // address, which holds the token.
            QString text = reply->errorString();
            // The token is read fully decoded, and both that form and its percent-encoded form are
            // removed from the text, because an error text may quote the address either way.
            const QString token =
                QUrlQuery(reply->request().url()).queryItemValue(QStringLiteral("t"), QUrl::FullyDecoded);
            if (!token.isEmpty()) {
                text.replace(token, QStringLiteral("…"));
                text.replace(QString::fromLatin1(QUrl::toPercentEncoding(token)), QStringLiteral("…"));
            }
            done(MediaServerError{MediaServerError::Kind::transport, text});
            return;
        }
        // Only 200 counts as success; any other answer, such as 404 or 500, becomes unreachable.
        switch (status.toInt()) {
        case 200:
            done(reply->readAll());
            break;
        case 401:
            done(MediaServerError::notPaired());
            break;
        default:
            done(MediaServerError::unreachable());
        }
    });
}

MediaServers::Result<MediaEntry> MediaServers::entry(const Server& server, const Library& library,
                                                     const File& file) const {
    return entry(server, library.id, file.path, file.name, MediaServerAddress::kind(file.kind), file.convert);
}

MediaServers::Result<MediaEntry> MediaServers::entry(const Server& server, const QString& libraryID,
                                                     const QString& path, const QString& name,
                                                     PlayerMediaKind kind, bool convert) const {
    return MediaServerAddress::entry(server, libraryID, path, name, kind, convert, tokenFor(server.id));
}

void MediaServers::pair(const Server& server, const QString& code, QObject* context, PairDone done) {
    const QPointer<QObject> owner(context);
    const bool hadContext = context != nullptr;
    // The earlier reply leaves m_pairing before it is aborted, so its finish handler finds no
    // matching entry and calls nothing. If that reply is already deleted, the QPointer reads as
    // null and nothing is aborted.
    if (QNetworkReply* earlier = m_pairing.take(server.id))
        earlier->abort();

    const MediaServerAddress::Built address =
        MediaServerAddress::url(server, QStringLiteral("api/pair"), {}, {});
    if (const auto* error = std::get_if<MediaServerError>(&address)) {
        failLater(this, owner, hadContext, done, *error);
        return;
    }
    // The pairing request carries no token, not even an empty one.
    QUrl target = std::get<QUrl>(address);
    // The address is built with an empty token and its query is then cleared, so the request URL
    // has no query at all.
    target.setQuery(QString());
    QNetworkRequest request(target);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // If no data moves for this many milliseconds the transfer is aborted, and the reply finishes
    // with no HTTP status, which finishPair reports as unreachable.
    request.setTransferTimeout(m_pairTimeout);
    QNetworkReply* reply =
        network()->post(request, MediaServerPairing::body(code, MediaServerPairing::deviceName()));
    // The insert replaces any entry for this id, which makes this reply the one that counts.
    m_pairing.insert(server.id, reply);
    // The server is captured by value, so its id is still there when the reply finishes.
    connect(reply, &QNetworkReply::finished, this, [this, reply, server, owner, hadContext, done] {
        finishPair(reply, server, owner, hadContext, done);
    });
}

void MediaServers::finishPair(QNetworkReply* reply, const Server& server, const QPointer<QObject>& context,
                              bool hadContext, const PairDone& done) {
    reply->deleteLater();
    if (m_pairing.value(server.id) != reply)
        return; // superseded by a newer pairing or by forget
    // The entry is removed before the context check, so a pairing whose caller has vanished leaves
    // no entry behind; it also stores no token and saves no server.
    m_pairing.remove(server.id);
    if (hadContext && !context)
        return;

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        done(MediaServerError::unreachable());
        return;
    }
    // answer turns the status and body into either the token text or an error.
    const auto answer = MediaServerPairing::answer(status.toInt(), reply->readAll());
    if (const auto* error = std::get_if<MediaServerError>(&answer)) {
        done(*error);
        return;
    }
    if (!MediaServerTokens::set(std::get<QString>(answer), server.id)) {
        // Without the stored token every later request would fail, so this is not a pairing.
        done(MediaServerError{
            MediaServerError::Kind::unreachable,
            QStringLiteral("The server accepted the code, but its key couldn't be saved on this "
                           "computer. Check that your home folder has free space, then pair "
                           "again.")});
        return;
    }
    // Removing the id before appending moves a server that is already saved to the end and never
    // leaves two records for one id.
    changeSaved([&] {
        m_saved.removeIf([&](const Server& s) { return s.id == server.id; });
        m_saved.append(server);
    });
    Q_EMIT savedChanged();
    Log::info(Log::Area::app, QStringLiteral("Media server: paired with a server"));
    done(std::nullopt);
}

void MediaServers::forget(const Server& server) {
    if (QNetworkReply* pending = m_pairing.take(server.id))
        pending->abort();
    // The token is cleared even when no saved record has this id.
    MediaServerTokens::set(std::nullopt, server.id);
    qsizetype removed = 0;
    // removeIf returns how many records went, and savedChanged is emitted only if that is more
    // than zero.
    changeSaved([&] { removed = m_saved.removeIf([&](const Server& s) { return s.id == server.id; }); });
    if (removed)
        Q_EMIT savedChanged();
}

void MediaServers::applicationBecameActive() {
    // The store is synced first, so that values written by other processes are seen by readSaved.
    m_store.sync();
    readSaved();
    // The revision grows even when the list is unchanged, because the token may have changed
    // without the list.
    ++m_revision;
    Q_EMIT revisionChanged(m_revision);
}

void MediaServers::applicationStateChanged(Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive)
        applicationBecameActive();
}

void MediaServers::readSaved() {
    const QByteArray stored = m_store.data(Keys::saved);
    // Empty stored data leaves the current list as it is, instead of clearing it.
    if (stored.isEmpty())
        return;
    const auto decoded = MediaServerRecords::decode<QList<Server>>(stored);
    const auto* servers = std::get_if<QList<Server>>(&decoded);
    // Data that fails to decode, or a list equal to the current one, changes nothing, so
    // savedChanged fires only on a real change.
    if (!servers || *servers == m_saved)
        return;
    m_saved = *servers;
    Q_EMIT savedChanged();
}

void MediaServers::changeSaved(const std::function<void()>& edit) {
    // Applied to the servers as stored now (another process of the suite may have paired one
    // meanwhile) and written in one write no other process's change can come between.
    m_store.transaction([&] {
        // This read may emit savedChanged before the edit runs.
        readSaved();
        edit();
        m_store.setData(Keys::saved, MediaServerRecords::encodeServers(m_saved));
    });
}

QNetworkAccessManager* MediaServers::network() {
    // The manager is made on the first request and is owned by this object, so it and its replies
    // are destroyed along with it.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    return m_network;
}
