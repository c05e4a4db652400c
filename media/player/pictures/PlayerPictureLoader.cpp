#include "media/player/pictures/PlayerPictureLoader.h"

#include <QMetaObject>

namespace {

// Two decodes at once: the current picture and one neighbour. More would compete with the
// player and the rest of the desktop for little gain, each holding a decode's worth of memory.
constexpr int kThreads = 2;
// The current picture whole and zoomed, and its two neighbours, with room for one size change.
constexpr int kCachedResults = 6;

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

PlayerPictureLoader::Id PlayerPictureLoader::request(const QString& path, QSize target) {
    return start({path, target, std::nullopt});
}

PlayerPictureLoader::Id PlayerPictureLoader::requestRegion(const QString& path, const QRectF& region,
                                                           QSize target) {
    return start({path, target, region});
}

void PlayerPictureLoader::setWanted(const QString& current, const QStringList& neighbours) {
    QSet<QString> paths(neighbours.cbegin(), neighbours.cend());
    paths.insert(current);
    m_wanted = paths;
    m_current = current;
    for (auto it = m_requests.begin(); it != m_requests.end();) {
        if (wanted(it->key.path)) {
            ++it;
            continue;
        }
        it->control->cancel();
        it = m_requests.erase(it);
    }
    m_cache.removeIf([this](const Cached& cached) { return !wanted(cached.key.path); });
}

void PlayerPictureLoader::cancel(Id id) {
    const auto it = m_requests.constFind(id);
    if (it == m_requests.cend())
        return;
    it->control->cancel();
    m_requests.erase(it);
}

PlayerPictureLoader::Id PlayerPictureLoader::start(const Key& key) {
    const Id id = m_next++;
    const ConvertControlPtr control = ConvertControl::make();
    m_requests.insert(id, {key, control});

    for (qsizetype i = 0; i < m_cache.size(); ++i) {
        if (!(m_cache[i].key == key))
            continue;
        m_cache.move(i, m_cache.size() - 1);
        // Answered from the cache as from a decode: later, and only while still wanted.
        QMetaObject::invokeMethod(
            this, [this, id, result = m_cache.last().result] { finish(id, result); }, Qt::QueuedConnection);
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

void PlayerPictureLoader::finish(Id id, const PlayerPictureResult& result) {
    const auto it = m_requests.constFind(id);
    // Cancelled, or its picture no longer wanted: nobody waits for it any more.
    if (it == m_requests.cend())
        return;
    const Key key = it->key;
    m_requests.erase(it);
    if (result.cancelled)
        return;
    if (wanted(key.path)) {
        m_cache.removeIf([&key](const Cached& cached) { return cached.key == key; });
        m_cache.append({key, result});
        while (m_cache.size() > kCachedResults)
            m_cache.removeFirst();
    }
    Q_EMIT answered(id, result);
}

bool PlayerPictureLoader::wanted(const QString& path) const {
    return !m_wanted || m_wanted->contains(path);
}

int PlayerPictureLoader::priority(const Key& key) const {
    // Zooming into the picture shown comes first, then the picture shown, then its neighbours.
    if (key.path == m_current)
        return key.region ? 3 : 2;
    if (!m_wanted)
        return 1;
    return wanted(key.path) ? 0 : -1;
}
