#include "media/player/pictures/PlayerPictureLoader.h"

#include <QMetaObject>

#include <algorithm>

namespace {

// Two decodes at once: the current picture and one neighbour. More would compete with the
// player and the rest of the desktop for little gain, each holding a decode's worth of memory.
constexpr int kThreads = 2;
// The current picture whole and zoomed, and its two neighbours, with room for one size change;
// and no more than two full animations (PlayerPictureSize::kMaxFrameBytes each) at a time.
constexpr int kCachedResults = 6;
constexpr qint64 kCachedBytes = qint64(512) << 20;

} // namespace

PlayerPictureLoader::PlayerPictureLoader(QObject* parent)
    : QObject(parent) {
    qRegisterMetaType<PlayerPictureResult>();
    m_pool.setMaxThreadCount(kThreads);
    m_pool.setObjectName(QStringLiteral("PlayerPictureLoader"));
}

PlayerPictureLoader::~PlayerPictureLoader() {
    for (const Request& request : std::as_const(m_requests))
        request.control->cancel();
    m_requests.clear();
    // Decodes not started never will.
    m_pool.clear();
    // Running decodes stop within a strip or two; their queued answers die with this object.
    m_pool.waitForDone();
}

PlayerPictureLoader::Id PlayerPictureLoader::request(const LocalPath& path, QSize target) {
    return start({path, target, std::nullopt});
}

PlayerPictureLoader::Id PlayerPictureLoader::requestRegion(const LocalPath& path, const QRectF& region,
                                                           QSize target) {
    return start({path, target, region});
}

void PlayerPictureLoader::setWanted(const LocalPath& current, const QList<LocalPath>& neighbours) {
    QSet<QByteArray> paths;
    for (const LocalPath& neighbour : neighbours)
        paths.insert(neighbour.bytes());
    paths.insert(current.bytes());
    m_wanted = paths;
    m_current = current;
    for (auto it = m_requests.begin(); it != m_requests.end();) {
        if (wanted(it->key.path))
            ++it;
        else
            it = drop(it);
    }
    m_cache.removeIf([this](const Cached& cached) { return !wanted(cached.key.path); });
}

void PlayerPictureLoader::cancel(Id id) {
    const auto it = m_requests.find(id);
    if (it != m_requests.end())
        drop(it);
}

QHash<PlayerPictureLoader::Id, PlayerPictureLoader::Request>::iterator
PlayerPictureLoader::drop(QHash<Id, Request>::iterator request) {
    const Id decode = request->decode;
    const ConvertControlPtr control = request->control;
    const auto next = m_requests.erase(request);
    // A decode shared with a request still waiting goes on for that one.
    for (const Request& other : std::as_const(m_requests))
        if (other.decode == decode)
            return next;
    control->cancel();
    return next;
}

PlayerPictureLoader::Id PlayerPictureLoader::start(const Key& key) {
    const Id id = m_next++;
    for (const Request& other : std::as_const(m_requests)) {
        if (other.key == key) {
            m_requests.insert(id, {key, other.decode, other.control});
            return id;
        }
    }
    const ConvertControlPtr control = ConvertControl::make();
    m_requests.insert(id, {key, id, control});

    for (qsizetype i = 0; i < m_cache.size(); ++i) {
        if (!(m_cache[i].key == key))
            continue;
        // Answered from the cache as from a decode: later, and only while still wanted.
        QMetaObject::invokeMethod(
            this, [this, id, result = m_cache[i].result] { finish(id, result); }, Qt::QueuedConnection);
        return id;
    }

    m_decoding.fetch_add(1);
    m_pool.start(
        [this, id, key, control] {
            const PlayerPictureResult result =
                key.region ? PlayerPictureDecoder::decodeRegion(key.path, *key.region, key.target, control)
                           : PlayerPictureDecoder::decode(key.path, key.target, control);
            // The destructor waits for this thread before the object goes, and the queued call
            // is dropped with the object.
            QMetaObject::invokeMethod(
                this, [this, id, result] { finish(id, result); }, Qt::QueuedConnection);
            m_decoding.fetch_sub(1);
        },
        priority(key));
    return id;
}

void PlayerPictureLoader::finish(Id decode, const PlayerPictureResult& result) {
    // Requests cancelled, or whose picture is no longer wanted, are gone: nobody waits for them.
    QList<Id> ids;
    std::optional<Key> key;
    for (auto it = m_requests.begin(); it != m_requests.end();) {
        if (it->decode != decode) {
            ++it;
            continue;
        }
        ids.append(it.key());
        key = it->key;
        it = m_requests.erase(it);
    }
    if (ids.isEmpty() || result.cancelled)
        return;
    remember(*key, result);
    std::sort(ids.begin(), ids.end());
    for (const Id id : std::as_const(ids))
        Q_EMIT answered(id, result);
}

void PlayerPictureLoader::remember(const Key& key, const PlayerPictureResult& result) {
    if (!wanted(key.path))
        return;
    m_cache.removeIf([&key](const Cached& cached) { return cached.key == key; });
    m_cache.append({key, result});
    const auto bytes = [](const Cached& cached) {
        qint64 total = 0;
        if (const auto& picture = cached.result.picture)
            for (const QImage& frame : picture->frames)
                total += frame.sizeInBytes();
        return total;
    };
    qint64 total = 0;
    for (const Cached& cached : std::as_const(m_cache))
        total += bytes(cached);
    // The newest result stays whatever its size: it is the one just shown.
    while (m_cache.size() > 1 && (m_cache.size() > kCachedResults || total > kCachedBytes)) {
        total -= bytes(m_cache.first());
        m_cache.removeFirst();
    }
}

bool PlayerPictureLoader::wanted(const LocalPath& path) const {
    return !m_wanted || m_wanted->contains(path.bytes());
}

int PlayerPictureLoader::priority(const Key& key) const {
    // Zooming into the picture shown comes first, then the picture shown, then its neighbours.
    if (key.path == m_current)
        return key.region ? 3 : 2;
    if (!m_wanted)
        return 1;
    return wanted(key.path) ? 0 : -1;
}
