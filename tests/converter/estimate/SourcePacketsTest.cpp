/*
 * Tests the helpers the size estimate uses to weigh a source. These are the parse that finds where
 * the first picture of a GIF ends, the count of source packet bytes that fall inside time windows,
 * the total video byte count taken from a probe, and the test of which codecs are informative.
 * Small hand-built inputs pin each rule. The later tests run ffprobe with SourcePackets::arguments
 * and feed its output back into bytesInWindows. The last test compares SizeSampler's GIF estimate
 * against a real conversion of the same clip.
 */
#include "converter/estimate/SourcePackets.h"
#include "converter/ConverterEngine.h"
#include "converter/estimate/GifFrames.h"
#include "converter/estimate/SizeSampler.h"
#include "converter/ffmpeg/FFmpeg.h"
#include "support/ConverterTestSupport.h"
#include "support/MediaFixtures.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using SourcePackets::Window;

// A GIF of two 2×2 pictures, the second one a 1×1 patch: header, screen with a two-colour table,
// a looping extension, then each picture with its control extension.
QByteArray tinyGif() {
    QByteArray gif("GIF89a");
    gif += QByteArray::fromHex("0200020080"
                               "0000") +
           QByteArray::fromHex("000000ffffff");
    gif += QByteArray::fromHex("21ff0b") + "NETSCAPE2.0" +
           QByteArray::fromHex("03010000"
                               "00");
    // The same 8-byte control block is appended before each of the two pictures. GifFirstFrame
    // searches for it.
    gif += QByteArray::fromHex("21f9040400000000");
    gif += QByteArray::fromHex("2c000000000200020000") + QByteArray::fromHex("02"
                                                                             "028c05"
                                                                             "00");
    gif += QByteArray::fromHex("21f9040400000000");
    gif += QByteArray::fromHex("2c000000000100010000") + QByteArray::fromHex("02"
                                                                             "024c01"
                                                                             "00");
    gif += QByteArray::fromHex("3b");
    return gif;
}

TEST(SourcePacketsTest, GifFirstFrame) {
    const QByteArray gif = tinyGif();
    // The first copy of the control block starts at byte 38, with 6 + 7 + 6 + 19 bytes before it.
    // Searching from 40 therefore finds the copy before the second picture, which is where the
    // first frame ends.
    const qint64 firstEnd = gif.indexOf(QByteArray::fromHex("21f9040400000000"), 40);
    ASSERT_GT(firstEnd, 0);
    EXPECT_EQ(GifFrames::firstFrameEnd(gif), firstEnd);
    // Ends inside the first picture, not a GIF, or a trailer before any picture.
    EXPECT_EQ(GifFrames::firstFrameEnd(gif.left(firstEnd - 1)), std::nullopt);
    EXPECT_EQ(GifFrames::firstFrameEnd(QByteArray("\x89PNG\r\n\x1a\n", 8)), std::nullopt);
    EXPECT_EQ(GifFrames::firstFrameEnd(QByteArray()), std::nullopt);
    // The first 19 bytes are the header, screen block and colour table (6 + 7 + 6), so the trailer
    // follows them with no picture in between.
    EXPECT_EQ(GifFrames::firstFrameEnd(gif.left(19) + QByteArray::fromHex("3b")), std::nullopt);
    // A colour table longer than the file.
    QByteArray huge = gif;
    huge[10] = char(0x87);
    EXPECT_EQ(GifFrames::firstFrameEnd(huge), std::nullopt);
}

TEST(SourcePacketsTest, GifFirstFrameOfARealAnimation) {
    // A still picture for two seconds: the first frame is nearly the whole file.
    QTemporaryDir dir;
    const QString gif = dir.filePath(QStringLiteral("still.gif"));
    // Generates a two-second GIF of the lavfi bar test pattern at 10 frames per second.
    ASSERT_TRUE(MediaFixtures::run({"-f", "lavfi", "-i", "smptebars=size=160x120:rate=10", "-t", "2", gif}));
    QFile file(gif);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    const std::optional<qint64> first = GifFrames::firstFrameEnd(data);
    ASSERT_TRUE(first);
    // An unchanging picture makes the later frames small, so the first frame's end must lie past
    // the middle of the file but before its end.
    EXPECT_GT(*first, data.size() / 2);
    EXPECT_LT(*first, data.size());
}

TEST(SourcePacketsTest, BytesInWindows) {
    // Each window is a start and a length in seconds: 10 up to 15, and 40 up to 45.
    const QList<Window> windows{{10, 5}, {40, 5}};
    struct Case {
        const char* name;
        QByteArray listing;
        double startTime;
        std::optional<QList<qint64>> expected;
    };
    // Each listing line holds a packet time and its byte size, separated by a comma. In the first
    // case, 9.5 lies before the window and is skipped. 10.0 and 14.96 add up to 300 + 200 = 500,
    // 15.0 sits on the window's end and is left out, and 40.1 gives 50. With a start time of 1.4,
    // 11.4 maps to 10.0 and 41.5 maps to 40.1. A window with no packet, or a timed line with a bad
    // or missing size, makes the whole result nullopt.
    const Case cases[] = {
        // Packets from the key frame before a window are read but not counted.
        {"two windows", "9.5,1000\n10.0,300\n14.96,200\n15.0,9999\n40.1,50\n", 0, QList<qint64>{500, 50}},
        {"start time moves the windows", "11.4,300\n41.5,70\n", 1.4, QList<qint64>{300, 70}},
        {"a packet read twice counts once", "10.0,300\n10.0,300\n40.1,50\n", 0, QList<qint64>{300, 50}},
        {"a packet without a time is skipped", "N/A,5\n10.5,6\n41,7\n", 0, QList<qint64>{6, 7}},
        {"an empty window", "10.5,6\n", 0, std::nullopt},
        {"an unreadable size", "10.5,x\n41,7\n", 0, std::nullopt},
        {"a line without a size", "10.5\n41,7\n", 0, std::nullopt},
        {"nothing", "", 0, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SourcePackets::bytesInWindows(c.listing, windows, c.startTime), c.expected) << c.name;
}

TEST(SourcePacketsTest, TotalVideoBytes) {
    // Makes an h264 stream of the given type and index, with an optional bit rate in bits per
    // second as text.
    auto stream = [](int index, const char* type, std::optional<QString> bitRate) {
        FFmpeg::Stream result;
        result.index = index;
        result.codecType = QString::fromLatin1(type);
        result.codecName = QStringLiteral("h264");
        result.bitRate = bitRate;
        return result;
    };
    // Wraps the streams in a probe whose format duration defaults to "100" seconds.
    auto probe = [](QList<FFmpeg::Stream> streams, const char* duration = "100") {
        FFmpeg::Probe result;
        result.streams = streams;
        result.format = FFmpeg::Format{};
        result.format->duration = QString::fromLatin1(duration);
        return result;
    };
    FFmpeg::Stream tagged = stream(0, "video", std::nullopt);
    // A byte-count tag gives the stream's size directly, with no bit rate needed.
    tagged.tags = QMap<QString, QString>{{QStringLiteral("NUMBER_OF_BYTES-eng"), QStringLiteral("777000")}};
    // The subtitle joins the file-less-sound case: 5,000,000 − 128,000 × 100 / 8 = 3,400,000, and
    // the subtitle removes nothing.
    FFmpeg::Stream subtitle = stream(2, "subtitle", std::nullopt);

    // The stream's own rate: 800 kbit/s for 100 s.
    EXPECT_EQ(SourcePackets::totalVideoBytes(probe({stream(0, "video", "800000")}), 1), 10'000'000);
    // The tag is taken as it stands, even though the file size passed is only 1.
    EXPECT_EQ(SourcePackets::totalVideoBytes(probe({tagged}), 1), 777'000);
    // The file less its sound (128 kbit/s): subtitles do not count.
    EXPECT_EQ(
        SourcePackets::totalVideoBytes(
            probe({stream(0, "video", std::nullopt), stream(1, "audio", "128000"), subtitle}), 5'000'000),
        3'400'000);
    // Sound of unknown rate, no duration, no video, sound larger than the file.
    EXPECT_EQ(SourcePackets::totalVideoBytes(
                  probe({stream(0, "video", std::nullopt), stream(1, "audio", std::nullopt)}), 5'000'000),
              std::nullopt);
    // With a zero duration, a bit rate cannot be turned into bytes.
    EXPECT_EQ(SourcePackets::totalVideoBytes(probe({stream(0, "video", "800000")}, "0"), 1), std::nullopt);
    // A probe with no video stream has nothing to total.
    EXPECT_EQ(SourcePackets::totalVideoBytes(probe({stream(1, "audio", "128000")}), 1), std::nullopt);
    // 128,000 × 100 / 8 = 1,600,000 bytes of sound cannot fit in a 1,000-byte file, so no total is
    // given.
    EXPECT_EQ(SourcePackets::totalVideoBytes(
                  probe({stream(0, "video", std::nullopt), stream(1, "audio", "128000")}), 1'000),
              std::nullopt);

    // Among the names tried, only h264 and vp9 count as informative. An empty codec name does not.
    EXPECT_TRUE(SourcePackets::informative(QStringLiteral("h264")));
    EXPECT_TRUE(SourcePackets::informative(QStringLiteral("vp9")));
    EXPECT_FALSE(SourcePackets::informative(QStringLiteral("prores")));
    EXPECT_FALSE(SourcePackets::informative(QStringLiteral("mjpeg")));
    EXPECT_FALSE(SourcePackets::informative(QString()));
}

TEST(SourcePacketsTest, ListsARealFilesPacketsInTheWindowsOnly) {
    QTemporaryDir dir;
    MediaFixtures::Video shape{64, 48, 30.0, 10};
    const QString clip = MediaFixtures::video(dir.path(), QStringLiteral("clip.mp4"), shape);
    ASSERT_FALSE(clip.isEmpty());
    const std::optional<FFmpeg::Probe> probe = FFmpeg::probeBlocking(clip);
    ASSERT_TRUE(probe);
    const std::optional<qint64> whole = SourcePackets::totalVideoBytes(*probe, QFileInfo(clip).size());
    ASSERT_TRUE(whole);

    // Windows from 5 to 10 s and from 20 to 25 s.
    const QList<Window> windows{{5, 5}, {20, 5}};
    QProcess ffprobe;
    // Both the argument list and the parse come from SourcePackets, so this checks that ffprobe
    // accepts the list and that its output parses with the same windows and a start time of 0.
    ffprobe.start(FFmpeg::ffprobe(), SourcePackets::arguments(clip, windows, 0));
    ASSERT_TRUE(ffprobe.waitForFinished(60'000));
    const std::optional<QList<qint64>> bytes =
        SourcePackets::bytesInWindows(ffprobe.readAllStandardOutput(), windows, 0);
    ASSERT_TRUE(bytes);
    ASSERT_EQ(bytes->size(), 2);
    // Ten of thirty seconds of an even picture: about a third of the stream, never all of it.
    const qint64 inWindows = bytes->at(0) + bytes->at(1);
    // The bounds are half and twice the expected third of the whole stream.
    EXPECT_GT(inWindows, *whole / 6);
    EXPECT_LT(inWindows, *whole * 2 / 3);
}

TEST(SourcePacketsTest, StillPictureGifEstimateIsNotChargedAFirstFrameForEveryPiece) {
    // Thirty seconds of one still picture, stored without loss so that every frame decodes the
    // same: the pieces' first frames are almost all of their size.
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("still.mp4"));
    ASSERT_TRUE(MediaFixtures::run({"-f", "lavfi", "-i", "smptehdbars=size=320x240:rate=10", "-t", "30",
                                    "-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", clip}));
    const std::optional<FFmpeg::Probe> probe = FFmpeg::probeBlocking(clip);
    ASSERT_TRUE(probe);
    const ConvertTarget gif = ConverterTestSupport::target("gif");
    // SizeSampler encodes pieces of the clip to GIF and extrapolates the whole size from them.
    const std::optional<qint64> estimate = SizeSampler::measure(clip, probe->duration(), gif, &*probe, {});
    ASSERT_TRUE(estimate);

    const QString actual = dir.filePath(QStringLiteral("still.gif"));
    // The real conversion uses the engine's own arguments for the gif target, so the estimate and
    // the result come from the same encoding.
    QStringList arguments =
        ConverterEngine::ffmpegArguments(clip, actual, gif, ConvertKind::video, &*probe, {});
    ASSERT_TRUE(MediaFixtures::run(arguments));
    const double size = double(QFileInfo(actual).size());
    ASSERT_GT(size, 0);
    // The estimate must land within 25% of the real file's size. The message shows both numbers.
    EXPECT_LT(std::abs(double(*estimate) - size) / size, 0.25) << *estimate << " vs " << size;
}

} // namespace
