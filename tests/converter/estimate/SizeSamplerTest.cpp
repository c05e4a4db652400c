#include "converter/estimate/SizeSampler.h"

#include "converter/ffmpeg/FFmpeg.h"
#include "support/ConverterTestSupport.h"
#include "support/MediaFixtures.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using ConverterTestSupport::target;

QStringList leftovers() {
    return QDir(QDir::tempPath()).entryList({QStringLiteral("converter-estimate-*")}, QDir::Files);
}

// Points the system temporary folder at a folder of this test alone, so that other processes'
// measurements (tests running in parallel) cannot show up in `leftovers`.
class PrivateTemp {
public:
    PrivateTemp()
        : m_old(qgetenv("TMPDIR")) {
        qputenv("TMPDIR", m_dir.path().toUtf8());
    }
    ~PrivateTemp() { qputenv("TMPDIR", m_old); }

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
};

TEST(SizeSamplerTest, Pieces) {
    using SizeSampler::Piece;
    EXPECT_TRUE(SizeSampler::pieces(0).isEmpty());
    EXPECT_TRUE(SizeSampler::pieces(-3).isEmpty());
    EXPECT_EQ(SizeSampler::pieces(10), (QList<Piece>{Piece{0, true}}));
    EXPECT_EQ(SizeSampler::pieces(22), (QList<Piece>{Piece{0, true}}));
    EXPECT_EQ(SizeSampler::pieces(100), (QList<Piece>{{17.5, false}, {47.5, false}, {77.5, false}}));
    // Just over the whole-file limit the first piece cannot start before the beginning.
    const QList<Piece> short23 = SizeSampler::pieces(23);
    ASSERT_EQ(short23.size(), 3);
    EXPECT_DOUBLE_EQ(short23.at(0).start, 2.1);
    EXPECT_DOUBLE_EQ(short23.at(1).start, 9.0);
    EXPECT_DOUBLE_EQ(short23.at(2).start, 15.9);
}

TEST(SizeSamplerTest, Extrapolation) {
    using SizeSampler::PieceSize;
    using SizeSampler::SourceShare;
    const QList<PieceSize> plain{{1'000'000, 0, 0}, {1'000'000, 0, 0}, {1'000'000, 0, 0}};
    struct Case {
        const char* name;
        double duration;
        QList<PieceSize> pieces;
        std::optional<SourceShare> share;
        double correction;
        qint64 expected;
    };
    const Case cases[] = {
        // 15 s measured of 150 s: ten times the pieces.
        {"by time", 150, plain, std::nullopt, 1.0, 30'000'000},
        {"by time, corrected", 150, plain, std::nullopt, 0.9, 27'000'000},
        // The source spent a fifth of its bytes in the pieces, so the rest of the file is harder
        // than the pieces: five times, not ten.
        {"by source bytes", 150, plain, SourceShare{2'000'000, 10'000'000}, 1.0, 15'000'000},
        {"by source bytes, corrected", 150, plain, SourceShare{2'000'000, 10'000'000}, 1.1, 16'500'000},
        // Sound follows the clock, pictures follow the source's bytes.
        {"sound apart",
         150,
         {{400'000, 100'000, 0}, {400'000, 100'000, 0}, {400'000, 100'000, 0}},
         SourceShare{1'000'000, 2'000'000},
         1.0,
         3'000'000 + 1'800'000},
        // An animated GIF of a still picture pays its first frame once.
        {"gif first frame once",
         150,
         {{210'000, 0, 200'000}, {210'000, 0, 200'000}, {210'000, 0, 200'000}},
         std::nullopt,
         1.0,
         200'000 + 300'000},
        // A source share that cannot weigh anything falls back to the clock.
        {"empty share", 150, plain, SourceShare{0, 10'000'000}, 1.0, 30'000'000},
        {"one whole piece", 10, {{123'456, 1'000, 0}}, SourceShare{1, 2}, 0.5, 123'456},
        {"nothing", 10, {}, std::nullopt, 1.0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SizeSampler::extrapolate(c.duration, c.pieces, c.share, c.correction), c.expected)
            << c.name;
}

TEST(SizeSamplerTest, PieceArguments) {
    const QStringList partial =
        SizeSampler::arguments(QStringLiteral("/in/a.mov"), QStringLiteral("/tmp/o.mp4"),
                               SizeSampler::Piece{47.5, false}, target("mp4"), nullptr, {});
    ASSERT_GE(partial.size(), 12);
    EXPECT_EQ(partial.mid(0, 9), (QStringList{"-hide_banner", "-nostdin", "-y", "-loglevel", "error", "-ss",
                                              "47.50", "-t", "5.00"}));
    EXPECT_EQ(partial.at(9), QStringLiteral("-i"));
    EXPECT_EQ(partial.last(), QStringLiteral("/tmp/o.mp4"));

    const QStringList whole =
        SizeSampler::arguments(QStringLiteral("/in/a.mov"), QStringLiteral("/tmp/o.mp4"),
                               SizeSampler::Piece{0, true}, target("mp4"), nullptr, {});
    EXPECT_FALSE(whole.contains(QStringLiteral("-ss")));
    EXPECT_EQ(whole.at(5), QStringLiteral("-i"));
}

TEST(SizeSamplerTest, MeasuresAShortClipWholeAndLeavesNothingBehind) {
    QTemporaryDir dir;
    const QString clip = MediaFixtures::video(dir.path(), QStringLiteral("clip.mp4"), {160, 120, 2.0});
    ASSERT_FALSE(clip.isEmpty());
    const std::optional<FFmpeg::Probe> probe = FFmpeg::probeBlocking(clip);
    ASSERT_TRUE(probe);
    PrivateTemp temp;
    const QStringList before = leftovers();
    ASSERT_TRUE(before.isEmpty());
    const std::optional<qint64> size =
        SizeSampler::measure(clip, probe->duration(), target("mp4"), &*probe, {});
    ASSERT_TRUE(size);
    EXPECT_GT(*size, 0);
    EXPECT_EQ(leftovers(), before);
}

TEST(SizeSamplerTest, MeasuresThreePiecesOfALongerClip) {
    QTemporaryDir dir;
    MediaFixtures::Video shape{64, 48, 30.0, 10};
    shape.soundTracks = {};
    const QString clip = MediaFixtures::video(dir.path(), QStringLiteral("long.mp4"), shape);
    ASSERT_FALSE(clip.isEmpty());
    const std::optional<FFmpeg::Probe> probe = FFmpeg::probeBlocking(clip);
    ASSERT_TRUE(probe);
    const std::optional<qint64> size =
        SizeSampler::measure(clip, probe->duration(), target("gif"), &*probe, {});
    ASSERT_TRUE(size);
    EXPECT_GT(*size, 0);
}

TEST(SizeSamplerTest, FailuresGiveNoneAndDeleteTheirFiles) {
    QTemporaryDir dir;
    const QString junk =
        TestSupport::writeFile(dir.filePath(QStringLiteral("junk.mp4")), QByteArray(4096, 'j'));
    const QStringList before = leftovers();
    // The tool fails on a file that is not a video.
    EXPECT_EQ(SizeSampler::measure(junk, 10, target("mp4"), nullptr, {}), std::nullopt);
    EXPECT_EQ(leftovers(), before);
    // Nothing to measure.
    EXPECT_EQ(SizeSampler::measure(junk, 0, target("mp4"), nullptr, {}), std::nullopt);

    // No ffmpeg.
    FFmpeg::setFolderForTesting(dir.filePath(QStringLiteral("nothing-here")));
    EXPECT_EQ(SizeSampler::measure(junk, 10, target("mp4"), nullptr, {}), std::nullopt);
    FFmpeg::setFolderForTesting({});
}

TEST(SizeSamplerTest, StopEndsTheRun) {
    QTemporaryDir dir;
    const QString clip = MediaFixtures::video(dir.path(), QStringLiteral("clip.mp4"), {160, 120, 1.0});
    ASSERT_FALSE(clip.isEmpty());
    auto stop = std::make_shared<std::atomic_bool>(true);
    EXPECT_EQ(SizeSampler::measure(clip, 1.0, target("mp4"), nullptr, {}, stop), std::nullopt);
}

} // namespace
