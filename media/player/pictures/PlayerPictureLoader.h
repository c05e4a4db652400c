#pragma once

#include "media/entries/LocalPath.h"
#include "media/player/pictures/PlayerPictureDecoder.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QSet>
#include <QSize>
#include <QThreadPool>

#include <atomic>
#include <optional>

// Decodes the player's pictures off the main thread, for the picture shown and its neighbours
// only. The caller asks for a picture at the size it shows it (or for a region of it, to zoom in)
// and is answered once by `answered`, on this object's thread, never from within the request.
//
// Stepping through a folder stays light: the caller names the pictures still worth having with
// setWanted (the current one and its neighbours); every decode of another picture is stopped
// and its answer never comes, and the cache forgets it. Decodes run on two threads of the
// loader's own, the current picture before its neighbours; a picture asked for again at the same
// size is answered from the cache (a few results, at most 512 MiB) or from the decode already
// on its way.
//
// Main-thread API (the thread the loader lives on).
class PlayerPictureLoader : public QObject {
    Q_OBJECT
public:
    using Id = quint64;

    explicit PlayerPictureLoader(QObject* parent = nullptr);
    ~PlayerPictureLoader() override;

    // The whole picture at `path` fitting `target` (device pixels; see PlayerPictureDecoder::decode).
    // Returns the id its answer will carry; ids are never 0 and never reused.
    Id request(const LocalPath& path, QSize target);
    // `region` of the picture (normalised to its upright size) fitting `target`, at the detail
    // the file holds.
    Id requestRegion(const LocalPath& path, const QRectF& region, QSize target);

    // The pictures worth decoding from now on: `current` first, then `neighbours`. Requests for
    // any other picture are cancelled and never answered. Until this is first called every
    // picture is wanted; a picture requested while not wanted is still decoded, until the next call.
    void setWanted(const LocalPath& current, const QList<LocalPath>& neighbours = {});
    // Cancels one request: its answer never comes.
    void cancel(Id id);

    // Requests not answered yet.
    int pending() const { return int(m_requests.size()); }
    // Results kept for the pictures wanted.
    int cached() const { return int(m_cache.size()); }
    // Decodes queued or running on the loader's threads, cancelled ones included until they
    // have wound down. Once none is left, every answer they will ever send has been posted.
    int decoding() const { return m_decoding.load(); }

Q_SIGNALS:
    // The answer to request `id`: a picture, or a failure with a sentence to show.
    void answered(PlayerPictureLoader::Id id, const PlayerPictureResult& result);

private:
    struct Key {
        LocalPath path;
        QSize target;
        std::optional<QRectF> region;
        bool operator==(const Key&) const = default;
    };
    struct Request {
        Key key;
        // Requests for the same picture at the same size while one is on its way share its
        // decode: the id of the request that started it, and its control.
        Id decode = 0;
        ConvertControlPtr control;
    };
    struct Cached {
        Key key;
        PlayerPictureResult result;
    };

    Id start(const Key& key);
    void finish(Id decode, const PlayerPictureResult& result);
    void remember(const Key& key, const PlayerPictureResult& result);
    // Forgets a request, stopping its decode unless another request shares it; the next one.
    QHash<Id, Request>::iterator drop(QHash<Id, Request>::iterator request);
    bool wanted(const LocalPath& path) const;
    int priority(const Key& key) const;

    QThreadPool m_pool;
    std::atomic_int m_decoding{0};
    Id m_next = 1;
    QHash<Id, Request> m_requests;
    // Most recently used last.
    QList<Cached> m_cache;
    // By the paths' bytes.
    std::optional<QSet<QByteArray>> m_wanted;
    LocalPath m_current;
};
