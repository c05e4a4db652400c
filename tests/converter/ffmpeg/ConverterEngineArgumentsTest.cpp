/*
 * Pins down the ffmpeg command line that the converter engine builds for each output target.
 * Probes decoded from small JSON texts stand for sources of known codecs, picture sizes, cover
 * pictures and subtitles. Each row of kCases names a target, quality, maximum size, source kind
 * and probe, plus the exact block of arguments expected between "-i input" and "-f muxer output".
 * Further tests run the installed ffmpeg to check that each muxer name is one it can write. Others
 * check that every audio and video target yields a command, that the scale filter stays a single
 * argument, and how odd heights are rounded to even ones.
 */
#include "converter/ConverterEngine.h"

#include "converter/ffmpeg/FFmpeg.h"

#include <QProcess>

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Both paths contain a space. The expected lists hold each path as one element, so a command that
// split a path into words would fail the comparison.
const QString kIn = QStringLiteral("/media/in put.mov");
const QString kOut = QStringLiteral("/media/out put.mp4");

// Splits an expected block on single spaces and drops empty parts. A block therefore cannot carry
// an argument with a space in it, which is why the paths are added outside the block.
QStringList split(const char* words) {
    return QString::fromUtf8(words).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Decodes a probe from JSON while the constants below are built. A text that does not decode
// yields an empty probe rather than stopping.
FFmpeg::Probe probeOf(const char* json) {
    const std::optional<FFmpeg::Probe> probe = FFmpeg::Probe::decode(QByteArray(json));
    EXPECT_TRUE(probe);
    return probe.value_or(FFmpeg::Probe());
}

// H.264 video with AAC sound and no picture size, used where the 1080 caps and no hvc1 tag are
// expected.
const FFmpeg::Probe kH264 = probeOf(R"({"streams": [{"index": 0, "codec_type": "video", "codec_name": "h264"},
                                                    {"index": 1, "codec_type": "audio", "codec_name": "aac"}]})");
// A 3840 × 2160 picture, for the bit-rate caps that depend on picture size.
const FFmpeg::Probe kUhd = probeOf(
    R"({"streams": [{"index": 0, "codec_type": "video", "codec_name": "h264", "width": 3840, "height": 2160}]})");
// HEVC video, the source for which the mp4-copy row adds -tag:v hvc1.
const FFmpeg::Probe kHevc = probeOf(R"({"streams": [{"index": 0, "codec_type": "video", "codec_name": "hevc"},
                                                    {"index": 1, "codec_type": "audio", "codec_name": "aac"}]})");
// An HEVC cover picture does not make the video HEVC.
const FFmpeg::Probe kHevcCover = probeOf(
    R"({"streams": [{"index": 0, "codec_type": "video", "codec_name": "hevc", "disposition": {"attached_pic": 1}},
                           {"index": 1, "codec_type": "video", "codec_name": "h264"}]})");
// MP3 sound with an MJPEG picture marked as attached. This is the source of the cover rows.
const FFmpeg::Probe kCover = probeOf(R"({"streams": [{"index": 0, "codec_type": "audio", "codec_name": "mp3"},
                           {"index": 1, "codec_type": "video", "codec_name": "mjpeg", "disposition": {"attached_pic": 1}}]})");
// A SubRip subtitle beside a mov_text one. The mkv row converts only the second subtitle stream,
// with -c:s:1 srt.
const FFmpeg::Probe kMp4Subtitles =
    probeOf(R"({"streams": [{"index": 0, "codec_type": "video", "codec_name": "h264"},
                           {"index": 1, "codec_type": "subtitle", "codec_name": "subrip"},
                           {"index": 2, "codec_type": "subtitle", "codec_name": "mov_text"}]})");

// One row of everyTargetBlock. The target is looked up by id, and quality and maxSize fill
// ConvertOptions.
struct Case {
    const char* name;
    const char* target;
    ConvertQuality quality;
    // 0 means no cap. For video targets the cap limits the height, while for gif it sets the width
    // of the scale.
    int maxSize;
    // The kind of the source. For example, an audio target keeps a cover only when this is audio.
    ConvertKind kind;
    // nullptr stands for a source that was never probed.
    const FFmpeg::Probe* probe;
    // The target block, words separated by spaces; "|" stands for the single argument that follows
    // (a filter with no spaces in it).
    const char* block;
};

const Case kCases[] = {
    {"mp4 balanced", "mp4", ConvertQuality::balanced, 0, ConvertKind::video, nullptr,
     "-map 0:v:0 -map 0:a? -sn -c:v libx264 -preset faster -crf 22 -maxrate 20000k -bufsize 25000k "
     "-profile:v "
     "high -vf format=yuv420p -c:a aac -b:a 192k -movflags +faststart"},
    // Balanced's bit-rate cap grows with the picture it makes, never below the 1080p one.
    {"mp4 balanced 4K", "mp4", ConvertQuality::balanced, 0, ConvertKind::video, &kUhd,
     "-map 0:v:0 -map 0:a? -sn -c:v libx264 -preset faster -crf 22 -maxrate 80000k -bufsize 100000k "
     "-profile:v high -vf format=yuv420p -c:a aac -b:a 192k -movflags +faststart"},
    {"mp4 balanced 4K to 1440", "mp4", ConvertQuality::balanced, 1440, ConvertKind::video, &kUhd,
     "-map 0:v:0 -map 0:a? -sn -c:v libx264 -preset faster -crf 22 -maxrate 35556k -bufsize 44444k "
     "-profile:v high -vf scale=-2:'min(1440,ih)',format=yuv420p -c:a aac -b:a 192k -movflags +faststart"},
    {"mkv balanced 4K to 480", "mkv", ConvertQuality::balanced, 480, ConvertKind::video, &kUhd,
     "-map 0:v:0 -map 0:a? -map 0:s? -c:s copy -c:v libx264 -preset faster -crf 22 -maxrate 20000k -bufsize "
     "25000k -profile:v high -vf scale=-2:'min(480,ih)',format=yuv420p -c:a aac -b:a 192k"},
    {"mp4 best 4K", "mp4", ConvertQuality::best, 0, ConvertKind::video, &kUhd,
     "-map 0:v:0 -map 0:a? -sn -c:v libx264 -preset fast -crf 18 -profile:v high -vf format=yuv420p -c:a aac "
     "-b:a 256k -movflags +faststart"},
    {"mp4 best 1080", "mp4", ConvertQuality::best, 1080, ConvertKind::video, nullptr,
     "-map 0:v:0 -map 0:a? -sn -c:v libx264 -preset fast -crf 18 -profile:v high -vf "
     "scale=-2:'min(1080,ih)',format=yuv420p -c:a aac -b:a 256k -movflags +faststart"},
    {"mp4 small", "mp4", ConvertQuality::small, 0, ConvertKind::video, nullptr,
     "-map 0:v:0 -map 0:a? -sn -c:v libx264 -preset fast -crf 26 -profile:v high -vf format=yuv420p -c:a aac "
     "-b:a 128k -movflags +faststart"},
    {"mkv balanced 720", "mkv", ConvertQuality::balanced, 720, ConvertKind::video, &kH264,
     "-map 0:v:0 -map 0:a? -map 0:s? -c:s copy -c:v libx264 -preset faster -crf 22 -maxrate 20000k -bufsize "
     "25000k -profile:v high -vf scale=-2:'min(720,ih)',format=yuv420p -c:a aac -b:a 192k"},
    {"mkv with MP4 text subtitles", "mkv", ConvertQuality::small, 0, ConvertKind::video, &kMp4Subtitles,
     "-map 0:v:0 -map 0:a? -map 0:s? -c:s copy -c:s:1 srt -c:v libx264 -preset fast -crf 26 -profile:v high "
     "-vf "
     "format=yuv420p -c:a aac -b:a 128k"},
    {"mp4-hevc best", "mp4-hevc", ConvertQuality::best, 0, ConvertKind::video, nullptr,
     "-map 0:v:0 -map 0:a? -sn -c:v libx265 -preset fast -crf 20 -tag:v hvc1 -vf format=yuv420p -c:a aac "
     "-b:a 256k -movflags +faststart"},
    {"mp4-hevc balanced", "mp4-hevc", ConvertQuality::balanced, 0, ConvertKind::video, nullptr,
     "-map 0:v:0 -map 0:a? -sn -c:v libx265 -preset fast -crf 25 -tag:v hvc1 -vf format=yuv420p -c:a aac "
     "-b:a 192k -movflags +faststart"},
    {"mp4-hevc small", "mp4-hevc", ConvertQuality::small, 0, ConvertKind::video, nullptr,
     "-map 0:v:0 -map 0:a? -sn -c:v libx265 -preset fast -crf 29 -tag:v hvc1 -vf format=yuv420p -c:a aac "
     "-b:a 128k -movflags +faststart"},
    {"mp4-copy of HEVC", "mp4-copy", ConvertQuality::balanced, 720, ConvertKind::video, &kHevc,
     "-map 0:v:0 -map 0:a? -sn -c copy -movflags +faststart -tag:v hvc1"},
    {"mp4-copy of H.264", "mp4-copy", ConvertQuality::balanced, 0, ConvertKind::video, &kH264,
     "-map 0:v:0 -map 0:a? -sn -c copy -movflags +faststart"},
    {"mp4-copy without probe", "mp4-copy", ConvertQuality::best, 0, ConvertKind::video, nullptr,
     "-map 0:v:0 -map 0:a? -sn -c copy -movflags +faststart"},
    {"mp4-copy HEVC cover", "mp4-copy", ConvertQuality::best, 0, ConvertKind::video, &kHevcCover,
     "-map 0:v:0 -map 0:a? -sn -c copy -movflags +faststart"},
    {"mov-prores small", "mov-prores", ConvertQuality::small, 0, ConvertKind::video, nullptr,
     "-map 0:v:0 -map 0:a? -sn -c:v prores_ks -profile:v 1 -vf format=yuv422p10le -c:a pcm_s16le"},
    {"mov-prores best 480", "mov-prores", ConvertQuality::best, 480, ConvertKind::video, nullptr,
     "-map 0:v:0 -map 0:a? -sn -c:v prores_ks -profile:v 3 -vf scale=-2:'min(480,ih)',format=yuv422p10le "
     "-c:a pcm_s16le"},
    {"webm balanced", "webm", ConvertQuality::balanced, 0, ConvertKind::video, nullptr,
     "-map 0:v:0 -map 0:a? -sn -c:v libvpx-vp9 -crf 32 -b:v 0 -row-mt 1 -deadline good -cpu-used 4 -c:a "
     "libopus "
     "-b:a 128k"},
    {"webm small 480", "webm", ConvertQuality::small, 480, ConvertKind::video, nullptr,
     "-map 0:v:0 -map 0:a? -sn -c:v libvpx-vp9 -crf 40 -b:v 0 -row-mt 1 -deadline good -cpu-used 4 -vf "
     "scale=-2:'min(480,ih)' -c:a libopus -b:a 96k"},
    {"webm best", "webm", ConvertQuality::best, 0, ConvertKind::video, nullptr,
     "-map 0:v:0 -map 0:a? -sn -c:v libvpx-vp9 -crf 24 -b:v 0 -row-mt 1 -deadline good -cpu-used 4 -c:a "
     "libopus "
     "-b:a 128k"},
    {"mp4-part2 best", "mp4-part2", ConvertQuality::best, 0, ConvertKind::video, nullptr,
     "-map 0:v:0 -map 0:a? -sn -c:v mpeg4 -tag:v mp4v -q:v 2 -vf format=yuv420p -c:a aac -b:a 256k -movflags "
     "+faststart"},
    {"avi small", "avi", ConvertQuality::small, 0, ConvertKind::video, nullptr,
     "-map 0:v:0 -map 0:a? -sn -c:v mpeg4 -vtag xvid -q:v 7 -c:a libmp3lame -b:a 192k"},
    {"avi balanced 480", "avi", ConvertQuality::balanced, 480, ConvertKind::video, nullptr,
     "-map 0:v:0 -map 0:a? -sn -c:v mpeg4 -vtag xvid -q:v 4 -vf scale=-2:'min(480,ih)' -c:a libmp3lame -b:a "
     "192k"},
    {"gif small", "gif", ConvertQuality::small, 0, ConvertKind::video, nullptr,
     "-an -vf "
     "fps=10,scale=320:-2:flags=lanczos,split[a][b];[a]palettegen=stats_mode=diff[p];[b][p]paletteuse="
     "dither=sierra2_4a -loop 0"},
    {"gif best", "gif", ConvertQuality::best, 0, ConvertKind::video, nullptr,
     "-an -vf "
     "fps=15,scale=640:-2:flags=lanczos,split[a][b];[a]palettegen=stats_mode=diff[p];[b][p]paletteuse="
     "dither=sierra2_4a -loop 0"},
    {"gif balanced 1280", "gif", ConvertQuality::balanced, 1280, ConvertKind::video, nullptr,
     "-an -vf "
     "fps=12,scale=1280:-2:flags=lanczos,split[a][b];[a]palettegen=stats_mode=diff[p];[b][p]paletteuse="
     "dither=sierra2_4a -loop 0"},
    {"gif small 1280", "gif", ConvertQuality::small, 1280, ConvertKind::video, nullptr,
     "-an -vf "
     "fps=10,scale=1280:-2:flags=lanczos,split[a][b];[a]palettegen=stats_mode=diff[p];[b][p]paletteuse="
     "dither=sierra2_4a -loop 0"},
    {"mp3 with cover best", "mp3", ConvertQuality::best, 0, ConvertKind::audio, &kCover,
     "-map 0:a:0 -map 0:v:0 -c:v copy -disposition:v:0 attached_pic -id3v2_version 3 -c:a libmp3lame -b:a "
     "320k"},
    {"mp3 from a video", "mp3", ConvertQuality::best, 1080, ConvertKind::video, &kCover,
     "-map 0:a:0 -vn -c:a libmp3lame -b:a 320k"},
    {"mp3 without probe", "mp3", ConvertQuality::balanced, 0, ConvertKind::audio, nullptr,
     "-map 0:a:0 -vn -c:a libmp3lame -b:a 192k"},
    {"mp3 without cover", "mp3", ConvertQuality::small, 0, ConvertKind::audio, &kH264,
     "-map 0:a:0 -vn -c:a libmp3lame -b:a 128k"},
    {"m4a with cover", "m4a", ConvertQuality::small, 0, ConvertKind::audio, &kCover,
     "-map 0:a:0 -map 0:v:0 -c:v copy -disposition:v:0 attached_pic -c:a aac -b:a 128k"},
    {"m4a from a video", "m4a", ConvertQuality::best, 0, ConvertKind::video, &kH264,
     "-map 0:a:0 -vn -c:a aac -b:a 256k"},
    {"alac with cover", "alac", ConvertQuality::small, 0, ConvertKind::audio, &kCover,
     "-map 0:a:0 -map 0:v:0 -c:v copy -disposition:v:0 attached_pic -c:a alac"},
    {"flac with cover", "flac", ConvertQuality::best, 0, ConvertKind::audio, &kCover,
     "-map 0:a:0 -map 0:v:0 -c:v copy -disposition:v:0 attached_pic -c:a flac"},
    {"flac from a video", "flac", ConvertQuality::best, 0, ConvertKind::video, nullptr,
     "-map 0:a:0 -vn -c:a flac"},
    {"wav with cover", "wav", ConvertQuality::best, 0, ConvertKind::audio, &kCover,
     "-map 0:a:0 -vn -c:a pcm_s16le"},
    {"aiff", "aiff", ConvertQuality::small, 720, ConvertKind::audio, &kCover,
     "-map 0:a:0 -vn -c:a pcm_s16be"},
    {"opus small", "opus", ConvertQuality::small, 0, ConvertKind::audio, &kCover,
     "-map 0:a:0 -vn -c:a libopus -b:a 96k"},
    {"opus balanced", "opus", ConvertQuality::balanced, 0, ConvertKind::audio, nullptr,
     "-map 0:a:0 -vn -c:a libopus -b:a 128k"},
    {"opus best", "opus", ConvertQuality::best, 0, ConvertKind::audio, nullptr,
     "-map 0:a:0 -vn -c:a libopus -b:a 192k"},
    // Targets that never come here: nothing between input and output.
    {"jpeg", "jpeg", ConvertQuality::best, 0, ConvertKind::image, nullptr, ""},
    {"doc-pdf", "doc-pdf", ConvertQuality::best, 0, ConvertKind::document, nullptr, ""},
};

} // namespace

// Compares the whole list, input first, the row's block, then the muxer and the output. An
// argument out of place anywhere fails the row.
TEST(ConverterEngineArgumentsTest, everyTargetBlock) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ConvertTarget target;
        if (const auto known = ConvertTarget::byID(QString::fromLatin1(c.target)))
            target = *known;
        // An id that byID does not know would leave the target at its default, so this assertion
        // stops that row instead of testing the wrong target.
        ASSERT_EQ(target.id, QString::fromLatin1(c.target));
        ConvertOptions options;
        options.quality = c.quality;
        options.maxSize = c.maxSize;
        // The output is a hidden temporary file: its container is named, not guessed.
        const QStringList expected = QStringList{QStringLiteral("-i"), kIn} + split(c.block) +
                                     QStringList{QStringLiteral("-f"), ConverterEngine::muxer(target), kOut};
        // The muxer is taken from the engine itself here. This test pins the block between input
        // and output, and the next test checks the muxer names against ffmpeg.
        EXPECT_EQ(ConverterEngine::ffmpegArguments(kIn, kOut, target, c.kind, c.probe, options), expected);
    }
}

TEST(ConverterEngineArgumentsTest, everyContainerIsOneFFmpegCanWrite) {
    QProcess ffmpeg;
    // Needs ffmpeg on the PATH. -muxers lists each muxer on its own line after its capability
    // flags, and the 30-second wait bounds a stuck run.
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-hide_banner"), QStringLiteral("-muxers")});
    ASSERT_TRUE(ffmpeg.waitForFinished(30000));
    const QString listing = QString::fromUtf8(ffmpeg.readAllStandardOutput());
    for (const ConvertTarget& target : ConvertTarget::all()) {
        // Checks the same set as the sampling rule above: video and audio outputs, plus gif.
        if (target.output == ConvertKind::video || target.output == ConvertKind::audio ||
            target.id == QLatin1String("gif")) {
            // Matches a listing line of leading spaces, an E flag, spaces, then the exact escaped
            // name followed by a space. A name that is only the prefix of another muxer's name
            // does not match.
            const QRegularExpression row(QStringLiteral("^ +E +") +
                                             QRegularExpression::escape(ConverterEngine::muxer(target)) +
                                             QStringLiteral(" "),
                                         QRegularExpression::MultilineOption);
            EXPECT_TRUE(row.match(listing).hasMatch())
                << target.id.toStdString() << " → " << ConverterEngine::muxer(target).toStdString();
        }
    }
    // Two muxer names differ from their target ids, so they are pinned to exact values.
    EXPECT_EQ(ConverterEngine::muxer(*ConvertTarget::byID(QStringLiteral("mkv"))),
              QStringLiteral("matroska"));
    EXPECT_EQ(ConverterEngine::muxer(*ConvertTarget::byID(QStringLiteral("alac"))), QStringLiteral("ipod"));
}

TEST(ConverterEngineArgumentsTest, everyVideoAndAudioTargetHasABlock) {
    for (ConvertKind kind : {ConvertKind::video, ConvertKind::audio})
        for (const ConvertTarget& target : ConvertTarget::targets(kind)) {
            const QStringList arguments =
                ConverterEngine::ffmpegArguments(kIn, kOut, target, kind, nullptr, {});
            // More than three elements means at least the input pair, something between, and the
            // output.
            EXPECT_GT(arguments.size(), 3) << target.id.toStdString();
            EXPECT_EQ(arguments.first(), QStringLiteral("-i"));
            EXPECT_EQ(arguments[1], kIn);
            EXPECT_EQ(arguments.last(), kOut);
        }
}

// The filter chain is passed as one argument with its quotes and no shell reads it, so the quotes
// reach ffmpeg's filter parser and keep the comma inside min() from splitting the chain.
TEST(ConverterEngineArgumentsTest, theScaleFilterIsOneArgumentWithItsQuotes) {
    ConvertOptions options;
    options.maxSize = 720;
    const QStringList arguments = ConverterEngine::ffmpegArguments(
        kIn, kOut, *ConvertTarget::byID(QStringLiteral("mp4")), ConvertKind::video, nullptr, options);
    const qsizetype vf = arguments.indexOf(QStringLiteral("-vf"));
    ASSERT_GE(vf, 0);
    EXPECT_EQ(arguments[vf + 1], QStringLiteral("scale=-2:'min(720,ih)',format=yuv420p"));
    // maxSize 0 and no pixel format: no "-vf" at all.
    for (const char* id : {"webm", "avi"})
        EXPECT_FALSE(ConverterEngine::ffmpegArguments(kIn, kOut,
                                                      *ConvertTarget::byID(QString::fromLatin1(id)),
                                                      ConvertKind::video, nullptr, {})
                         .contains(QStringLiteral("-vf")))
            << id;
}

TEST(ConverterEngineArgumentsTest, oddSizesAreRoundedToEvenKeepingTheShape) {
    // A 425 × 239 source, odd in both width and height.
    const FFmpeg::Probe odd = probeOf(
        R"({"streams": [{"index": 0, "codec_type": "video", "codec_name": "ffv1", "width": 425, "height": 239}]})");
    const FFmpeg::Probe even = probeOf(
        R"({"streams": [{"index": 0, "codec_type": "video", "codec_name": "h264", "width": 640, "height": 360}]})");
    struct Case {
        const FFmpeg::Probe* probe;
        int maxSize;
        const char* scale; // the scale item of "-vf", or "" for none
    };
    // 2*trunc(x/2) takes the even number at or below x, with 2 as the floor. It appears when the
    // cap is odd (239 becomes 238, and 1 is raised to 2) or when the source height is odd, as with
    // 239 lines and no cap. An even cap on an even source keeps the plain min(N,ih). Without a
    // probe, this table shows the rounding only for an odd cap.
    const Case cases[] = {
        {&even, 0, ""},
        {&even, 240, "scale=-2:'min(240,ih)'"},
        {&even, 239, "scale=-2:'max(2,2*trunc(min(238,ih)/2))'"},
        {&even, 1, "scale=-2:'max(2,2*trunc(min(2,ih)/2))'"},
        {&odd, 0, "scale=-2:'max(2,2*trunc(ih/2))'"},
        {&odd, 1080, "scale=-2:'max(2,2*trunc(min(1080,ih)/2))'"},
        {&odd, 239, "scale=-2:'max(2,2*trunc(min(238,ih)/2))'"},
        {nullptr, 239, "scale=-2:'max(2,2*trunc(min(238,ih)/2))'"},
    };
    // The rules are checked on each re-encoding video target listed. mp4-hevc, with its larger
    // floor, is checked separately below.
    for (const char* id : {"mp4", "mkv", "mp4-part2", "mov-prores", "webm", "avi"}) {
        for (const Case& c : cases) {
            ConvertOptions options;
            options.maxSize = c.maxSize;
            const QStringList arguments =
                ConverterEngine::ffmpegArguments(kIn, kOut, *ConvertTarget::byID(QString::fromLatin1(id)),
                                                 ConvertKind::video, c.probe, options);
            const qsizetype vf = arguments.indexOf(QStringLiteral("-vf"));
            // A list without -vf gives an empty filter and so an empty scale item.
            const QString filter = vf >= 0 ? arguments.at(vf + 1) : QString();
            // Keeps the text before ",format=". For webm and avi, which add no pixel format, that
            // is the whole filter, and anything not starting with "scale" counts as no scale.
            QString scale = filter.section(QStringLiteral(",format="), 0, 0);
            if (!scale.startsWith(QLatin1String("scale")))
                scale.clear();
            EXPECT_EQ(scale, QString::fromLatin1(c.scale)) << id << " at " << c.maxSize;
        }
    }
    // x265 takes no picture under 16 lines.
    ConvertOptions tiny;
    // On the even 360-line source, a cap of 8 is raised to 16, and the rounding floor becomes 16
    // as well.
    tiny.maxSize = 8;
    const QStringList hevc = ConverterEngine::ffmpegArguments(
        kIn, kOut, *ConvertTarget::byID(QStringLiteral("mp4-hevc")), ConvertKind::video, &even, tiny);
    // The joined list in the message shows what was built when the filter is missing.
    EXPECT_TRUE(hevc.contains(QStringLiteral("scale=-2:'max(16,2*trunc(min(16,ih)/2))',format=yuv420p")))
        << hevc.join(QLatin1Char(' ')).toStdString();
}
