#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// Keeping the playback cache bounded: each finished stream is a full copy of a film. Removes
// unfinished folders a crash left, finished streams not played for 30 days, then the least
// recently played until the cache is under 10 GiB; never a stream a player holds
// (PlaybackCacheFolder). Blocking: run it in the background.
namespace PlaybackCache {

constexpr qint64 kMaxBytes = qint64(10) << 30;
constexpr int kMaxIdleDays = 30;

// One stream folder as the trim sees it.
struct Stream {
    QString folder;
    bool complete = false;
    // When it was last played (the completion mark's time); invalid when unknown.
    QDateTime played;
    qint64 bytes = 0;
};

// The folders to remove, in order (pure): every unfinished one, every one played before
// `now` − `maxIdleDays`, then the least recently played until the rest fit `maxBytes`.
QStringList choose(const QList<Stream>& streams, const QDateTime& now, qint64 maxBytes = kMaxBytes,
                   int maxIdleDays = kMaxIdleDays);

// Trims `cache` (the playback cache by default) and returns the folders removed. Folders in use
// are neither counted out nor removed.
QStringList trim(const QString& cache = {}, qint64 maxBytes = kMaxBytes, int maxIdleDays = kMaxIdleDays);

// Runs `trim` on a background thread of low priority.
void trimLater();

} // namespace PlaybackCache
