/*
 * Checks FrameGrab's pure helpers: where in a video a frame is taken, the ffmpeg arguments built
 * for that grab, cache file names built from the path, modification time and width, and reading a
 * file's modification time with nanoseconds. Positions and names come from plain values, so most
 * of the checks need no video at all.
 */
#include "library/thumbnails/FrameGrab.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

// Worked from the rows: 600 s gives 60 for small and 120 for large, so the fractions are a tenth
// and a fifth. At 7200 s these are capped to 120 and 600. 30 s gives 3. A duration of zero, below
// zero or NaN gives 0.
TEST(FrameGrabTest, PositionsAreAFractionOfTheDurationWithinTheCaps) {
    struct Case {
        double duration, at, expected;
    } const cases[] = {
        {600, FrameGrab::smallAt, 60},                                    // a 10-minute video
        {600, FrameGrab::largeAt, 120},  {7200, FrameGrab::smallAt, 120}, // a 2-hour video: capped
        {7200, FrameGrab::largeAt, 600}, {0, FrameGrab::smallAt, 0},      // the probe failed
        {-5, FrameGrab::largeAt, 0},     {std::nan(""), FrameGrab::smallAt, 0},
        {30, FrameGrab::smallAt, 3},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(FrameGrab::position(c.duration, c.at), c.expected) << c.duration << " " << c.at;
        // Argument 4 is the -ss value, written with exactly two decimals.
        EXPECT_EQ(FrameGrab::arguments(FrameGrab::position(c.duration, c.at), "in", 480, "out")[4],
                  QString::asprintf("%.2f", c.expected));
    }
    EXPECT_EQ(FrameGrab::arguments(0, "/v/a b.mkv", 480, "/c/x.jpg"),
              QStringList({"-threads", "1", "-noaccurate_seek", "-ss", "0.00", "-i", "/v/a b.mkv",
                           "-frames:v", "1", "-fps_mode", "passthrough", "-vf", "scale=480:-2", "-q:v", "3",
                           "-threads", "1", "/c/x.jpg"}));
    // Argument 12 is the scale filter; the -2 height keeps the aspect ratio at an even height.
    EXPECT_EQ(FrameGrab::arguments(120, "in", 1280, "out")[12], "scale=1280:-2");
}

TEST(FrameGrabTest, CacheNamesFollowThePathTheTimeAndTheWidth) {
    // Whole numbers keep a trailing ".0"; fractions keep only the digits they need.
    EXPECT_EQ(FrameGrab::shortestDecimal(1700000000), "1700000000.0");
    EXPECT_EQ(FrameGrab::shortestDecimal(1700000000.25), "1700000000.25");
    EXPECT_EQ(FrameGrab::shortestDecimal(0), "0.0");
    EXPECT_EQ(FrameGrab::shortestDecimal(0.1), "0.1");

    // The key is the path, a bar, and the time in shortest decimal; the name is the hex of the
    // first 12 SHA-256 bytes, which is 24 characters.
    const QString text = QStringLiteral("/home/me/Videos/a.mkv|1700000000.5");
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).left(12).toHex());
    ASSERT_EQ(digest.size(), 24);
    // Width 480 has no suffix; any other width adds "-width" before ".jpg".
    EXPECT_EQ(FrameGrab::cacheName("/home/me/Videos/a.mkv", 1700000000.5, 480), digest + ".jpg");
    EXPECT_EQ(FrameGrab::cacheName("/home/me/Videos/a.mkv", 1700000000.5, 1280), digest + "-1280.jpg");
    // A different modification time gives a different name, so a changed file gets a new cache
    // entry.
    EXPECT_NE(FrameGrab::cacheName("/home/me/Videos/a.mkv", 1700000001.5, 480), digest + ".jpg");
}

TEST(FrameGrabTest, ModificationTimeKeepsNanosecondsAndIsZeroWhenUnreadable) {
    QTemporaryDir dir;
    const QString path = dir.filePath("clip.mp4");
    QFile(path).open(QIODevice::WriteOnly);
    // Access and modification times both set to 1700000000.5 seconds.
    const struct timespec times[2] = {{1700000000, 500000000}, {1700000000, 500000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    EXPECT_DOUBLE_EQ(FrameGrab::modificationTime(path), 1700000000.5);
    // An unreadable file reads as time 0, so it shares its cache name with a file whose time is 0.
    EXPECT_EQ(FrameGrab::modificationTime(dir.filePath("missing.mp4")), 0);
    EXPECT_EQ(FrameGrab::cacheName("/x", FrameGrab::modificationTime(dir.filePath("missing")), 480),
              FrameGrab::cacheName("/x", 0, 480));
}
