/*
 * Tests PlaybackCache eviction in two layers. choose takes a list of Stream records (name,
 * complete flag, date of the completion mark, size), a clock and a byte limit, and returns the
 * names to remove. trim works on a real cache directory, and streams a player holds open or locked
 * through PlaybackCacheFolder survive it.
 */
#include "media/transcode/PlaybackCache.h"

#include "media/transcode/PlaybackCacheFolder.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/file.h>
#include <unistd.h>
#include <utime.h>

namespace {

using PlaybackCache::Stream;

// A fixed clock makes the ages in days passed to choose exact. makeStream instead dates its marks
// from the real current time, since trim takes no clock argument.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'800'000'000);

Stream stream(const char* name, bool complete, int daysAgo, qint64 bytes) {
    // A negative daysAgo gives a null QDateTime, which the cases use for unfinished streams that
    // have no mark.
    return Stream{QString::fromLatin1(name), complete, daysAgo < 0 ? QDateTime() : kNow.addDays(-daysAgo),
                  bytes};
}

// A stream folder as players leave it: a segment of `bytes`, the mark dated `daysAgo` when complete.
QString makeStream(const QString& cache, const char* name, bool complete, int daysAgo, qint64 bytes) {
    const QString folder = cache + QLatin1Char('/') + QString::fromLatin1(name);
    TestSupport::writeFile(folder + QStringLiteral("/seg00000.m4s"), QByteArray(bytes, 'v'));
    if (complete) {
        const QString mark = TestSupport::writeFile(folder + QStringLiteral("/complete"), "");
        // The mark's modification time is set daysAgo days back, and that date serves as the
        // stream's age.
        const time_t when = QDateTime::currentDateTime().addDays(-daysAgo).toSecsSinceEpoch();
        const utimbuf times{when, when};
        ::utime(QFile::encodeName(mark).constData(), &times);
    }
    return folder;
}

} // namespace

// Incomplete streams go regardless of size. Complete ones past 30 days go: 31 goes, 29 stays. Then
// the oldest go until the total fits: three 4 GB streams make 12 GB against 10, and removing "old"
// (20 days) leaves 8. Exactly 10 GB stays, and a lone 11 GB stream is removed.
TEST(PlaybackCacheTest, WhatGoesFirst) {
    const qint64 gb = qint64(1) << 30;
    struct Case {
        const char* what;
        QList<Stream> streams;
        qint64 limit;
        QStringList removed;
    };
    const Case cases[] = {
        {"nothing to do", {stream("a", true, 1, gb), stream("b", true, 2, gb)}, 10 * gb, {}},
        {"unfinished ones go", {stream("a", false, -1, gb), stream("b", true, 2, gb)}, 10 * gb, {"a"}},
        {"not played for 30 days", {stream("a", true, 31, gb), stream("b", true, 29, gb)}, 10 * gb, {"a"}},
        {"the least recently played until it fits",
         {stream("new", true, 1, 4 * gb), stream("old", true, 20, 4 * gb), stream("mid", true, 10, 4 * gb)},
         10 * gb,
         {"old"}},
        {"exactly the limit stays",
         {stream("a", true, 3, 5 * gb), stream("b", true, 4, 5 * gb)},
         10 * gb,
         {}},
        {"one larger than the limit goes too", {stream("huge", true, 1, 11 * gb)}, 10 * gb, {"huge"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlaybackCache::choose(c.streams, kNow, c.limit), c.removed) << c.what;
}

// crashed (incomplete) and stale (40 days) go by the same rules as choose, and older goes while
// the more recent stream stays. playing is 50 days old and writing is unfinished, yet both survive
// because a player holds each one.
TEST(PlaybackCacheTest, TrimsTheCacheButNeverAStreamInUse) {
    QTemporaryDir dir;
    const QString cache = dir.filePath(QStringLiteral("Playback"));
    const QString crashed = makeStream(cache, "crashed", false, 0, 100);
    const QString stale = makeStream(cache, "stale", true, 40, 100);
    const QString older = makeStream(cache, "older", true, 5, 3000);
    const QString recent = makeStream(cache, "recent", true, 1, 3000);
    const QString playing = makeStream(cache, "playing", true, 50, 3000);
    const QString writing = makeStream(cache, "writing", false, 0, 3000);
    // Two players hold theirs: one plays an old complete stream, one writes a new one.
    const std::unique_ptr<PlaybackCacheFolder> reader = PlaybackCacheFolder::open(playing);
    ASSERT_TRUE(reader && reader->isComplete());
    // The returned descriptor keeps the exclusive lock until it is closed at the end of the test.
    const int writer = PlaybackCacheFolder::lock(writing, LOCK_EX);
    ASSERT_GE(writer, 0);

    // The order of removal is not part of what is checked, so both lists are sorted before
    // comparing.
    QStringList removed = PlaybackCache::trim(cache, 4000, 30);
    removed.sort();
    QStringList expected{crashed, stale, older};
    expected.sort();
    EXPECT_EQ(removed, expected);
    for (const QString& gone : expected)
        EXPECT_FALSE(QFileInfo::exists(gone)) << gone.toStdString();
    for (const QString& kept : {recent, playing, writing})
        EXPECT_TRUE(QFileInfo::exists(kept + QStringLiteral("/seg00000.m4s"))) << kept.toStdString();
    ::close(writer);
}
