#include "converter/ffmpeg/OutputCheck.h"

#include "converter/ffmpeg/FFmpeg.h"
#include "support/ConverterTestSupport.h"
#include "support/MediaFixtures.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using ConverterTestSupport::target;

FFmpeg::Probe probe(const char* json) {
    const std::optional<FFmpeg::Probe> decoded = FFmpeg::Probe::decode(QByteArray(json));
    EXPECT_TRUE(decoded) << json;
    return decoded.value_or(FFmpeg::Probe{});
}

// A 10 s picture, a 12 s first sound track, a 14 s second one and a 20 s container (a subtitle
// runs on).
const char* const kFilm = R"({"streams":[
    {"index":0,"codec_type":"video","duration":"10.0"},
    {"index":1,"codec_type":"audio","duration":"12.0"},
    {"index":2,"codec_type":"audio","duration":"14.0"},
    {"index":3,"codec_type":"subtitle","duration":"20.0"}],
    "format":{"duration":"20.0"}})";
// Matroska keeps no stream durations: only the container's.
const char* const kMatroska = R"({"streams":[
    {"index":0,"codec_type":"video"},{"index":1,"codec_type":"audio"}],
    "format":{"duration":"8.5"}})";
// A raw MP3's length is a guess from its bit rate.
const char* const kRawMp3 = R"({"streams":[{"index":0,"codec_type":"audio"}],
    "format":{"format_name":"mp3","duration":"30.0"}})";
const char* const kNothing = R"({"streams":[{"index":0,"codec_type":"video"}]})";

} // namespace

TEST(OutputCheckTest, TheExpectedLengthIsThatOfTheStreamsKept) {
    struct Case {
        const char* source;
        const char* target;
        double seconds;
    };
    const Case cases[] = {
        {kFilm, "mp4", 14.0},  // the picture and every sound track, not the subtitle
        {kFilm, "mkv", 14.0},  //
        {kFilm, "gif", 10.0},  // the picture alone
        {kFilm, "mp3", 12.0},  // the first sound track
        {kFilm, "flac", 12.0}, //
        {kMatroska, "mp4", 8.5}, {kMatroska, "mp3", 8.5}, {kNothing, "mp4", 0.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(OutputCheck::expectedDuration(probe(c.source), target(c.target)), c.seconds)
            << c.target << " of " << c.source;
}

TEST(OutputCheckTest, ShortMeansMoreThanTimingSlack) {
    struct Case {
        double expected;
        double actual;
        bool isShort;
    };
    const Case cases[] = {
        {20, 20.02, false}, {20, 19.9, false}, {20, 17.6, false}, // rounding, priming, a GIF's frame rate
        {20, 9.0, true},    {60, 11.0, true},  {20, 17.4, true},
        {1, 0.45, false},   {1, 0.3, true}, // short clips get half a second
        {0, 3, false},      {20, 0, false}, // unknown lengths judge nothing
    };
    for (const Case& c : cases)
        EXPECT_EQ(OutputCheck::isShort(c.expected, c.actual), c.isShort) << c.expected << " / " << c.actual;
}

TEST(OutputCheckTest, RealOutputsAreJudgedByOpeningThem) {
    QTemporaryDir dir;
    MediaFixtures::Video clip;
    clip.seconds = 2;
    const QString whole = MediaFixtures::video(dir.path(), QStringLiteral("whole.mkv"), clip);
    ASSERT_FALSE(whole.isEmpty());
    const QString empty = TestSupport::writeFile(dir.filePath(QStringLiteral(".empty.part-1")), "");
    const QString noise =
        TestSupport::writeFile(dir.filePath(QStringLiteral(".noise.part-1")), QByteArray(4096, '\x5a'));
    EXPECT_EQ(OutputCheck::check(whole, 2.0), OutputCheck::Verdict::complete);
    EXPECT_EQ(OutputCheck::check(whole, 0), OutputCheck::Verdict::complete);
    EXPECT_EQ(OutputCheck::check(whole, 10.0), OutputCheck::Verdict::tooShort);
    EXPECT_EQ(OutputCheck::check(empty, 2.0), OutputCheck::Verdict::unreadable);
    EXPECT_EQ(OutputCheck::check(noise, 0), OutputCheck::Verdict::unreadable);
}
