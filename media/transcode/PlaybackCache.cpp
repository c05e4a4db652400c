/*
 * Bounds the playback cache. trim() locks each stream folder, measures it and releases it, lets
 * the pure choose() pick what goes, then removes each chosen folder under a fresh exclusive lock.
 * The lock is dropped between the two passes, so a folder a player takes in between is skipped.
 */
#include "media/transcode/PlaybackCache.h"

#include "common/Log.h"
#include "common/Paths.h"
#include "media/transcode/PlaybackCacheFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QThreadPool>

#include <algorithm>
#include <sys/file.h>
#include <unistd.h>

namespace PlaybackCache {

namespace {

// Sums file sizes through all subfolders, hidden and system files included.
qint64 sizeOf(const QString& folder) {
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

} // namespace

QStringList choose(const QList<Stream>& streams, const QDateTime& now, qint64 maxBytes, int maxIdleDays) {
    QStringList removed;
    QList<Stream> kept;
    const QDateTime oldest = now.addDays(-maxIdleDays);
    for (const Stream& stream : streams) {
        // A folder without a valid completion-mark time is removed along with the unfinished and
        // stale ones.
        if (!stream.complete || !stream.played.isValid() || stream.played < oldest)
            removed.append(stream.folder);
        else
            kept.append(stream);
    }
    // Oldest played first; stable, so ties keep the order the folders were listed in.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Stream& a, const Stream& b) { return a.played < b.played; });
    qint64 total = 0;
    for (const Stream& stream : kept)
        total += stream.bytes;
    // Example with kept folders of 4, 3 and 5 GiB (oldest first) and a 10 GiB limit: the total of
    // 12 drops the 4 GiB one and stops at 8.
    for (const Stream& stream : kept) {
        if (total <= maxBytes)
            break;
        removed.append(stream.folder);
        total -= stream.bytes;
    }
    return removed;
}

QStringList trim(const QString& cache, qint64 maxBytes, int maxIdleDays) {
    const QString root = cache.isEmpty() ? Paths::playbackCache() : cache;
    // A folder a player holds is skipped: it counts for nothing and is never removed.
    QList<Stream> streams;
    const QFileInfoList folders = QDir(root).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& info : folders) {
        // Links are never followed, so nothing outside the cache is measured or removed.
        if (info.isSymLink())
            continue;
        const int fd = PlaybackCacheFolder::lock(info.absoluteFilePath(), LOCK_EX, false);
        // A folder whose lock cannot be had is in use and left out of the count entirely.
        if (fd < 0)
            continue;
        Stream stream;
        stream.folder = info.absoluteFilePath();
        stream.complete = PlaybackCacheFolder::holdsCompleteStream(stream.folder);
        stream.played =
            QFileInfo(stream.folder + QLatin1Char('/') + QLatin1String(PlaybackCacheFolder::markName()))
                .lastModified();
        stream.bytes = sizeOf(stream.folder);
        ::close(fd);
        streams.append(stream);
    }
    QStringList removed;
    for (const QString& folder : choose(streams, QDateTime::currentDateTime(), maxBytes, maxIdleDays)) {
        // Held alone while it goes, so that no player takes it meanwhile.
        const int fd = PlaybackCacheFolder::lock(folder, LOCK_EX, false);
        if (fd < 0)
            continue;
        PlaybackCacheFolder::remove(folder);
        ::close(fd);
        removed.append(folder);
    }
    if (!removed.isEmpty())
        Log::info(Log::Area::app,
                  QStringLiteral("Player: removed %1 stream(s) from the playback cache").arg(removed.size()));
    return removed;
}

// Uses trim's defaults and returns at once; the trim runs on a global pool thread at lowest
// priority.
void trimLater() {
    QThreadPool::globalInstance()->start([] { trim(); }, QThread::LowestPriority);
}

} // namespace PlaybackCache
