#include "converter/ffmpeg/OutputCheck.h"

#include "converter/ffmpeg/FFmpeg.h"

#include <QFileInfo>
#include <QStringList>

#include <algorithm>

namespace OutputCheck {

namespace {

// Short by more than a tenth and half a second: a GIF's reduced frame rate or an encoder's
// priming samples never lose that much, a cut-off file always does.
constexpr double kSlackFraction = 0.1;
constexpr double kSlackSeconds = 0.5;

} // namespace

double expectedDuration(const FFmpeg::Probe& source, const ConvertTarget& target) {
    // Raw streams carry no length: the tool guesses it from the bit rate (a variable-rate MP3
    // without its header can be off by half), so there is nothing to hold the output to.
    static const QStringList guessed{
        QStringLiteral("mp3"), QStringLiteral("aac"),   QStringLiteral("ac3"),  QStringLiteral("eac3"),
        QStringLiteral("dts"), QStringLiteral("h264"),  QStringLiteral("hevc"), QStringLiteral("mpegvideo"),
        QStringLiteral("m4v"), QStringLiteral("mjpeg"),
    };
    if (source.format && guessed.contains(source.format->formatName.value_or(QString())))
        return 0;
    double longest = 0;
    if (target.output == ConvertKind::audio) {
        const QList<FFmpeg::Stream> sound = source.audio();
        if (!sound.isEmpty())
            longest = sound.first().seconds();
    } else {
        if (const std::optional<FFmpeg::Stream> video = source.video())
            longest = video->seconds();
        // The animated GIF keeps the picture only; video formats keep every sound track.
        if (target.output != ConvertKind::image)
            for (const FFmpeg::Stream& stream : source.audio())
                longest = std::max(longest, stream.seconds());
    }
    return longest > 0 ? longest : source.duration();
}

bool isShort(double expected, double actual) {
    if (expected <= 0 || actual <= 0)
        return false;
    return actual < expected * (1 - kSlackFraction) - kSlackSeconds;
}

double actualDuration(const FFmpeg::Probe& output) {
    if (output.duration() > 0)
        return output.duration();
    double longest = 0;
    for (const FFmpeg::Stream& stream : output.streams)
        longest = std::max(longest, stream.seconds());
    return longest;
}

Verdict check(const QString& path, double expected) {
    // Without the probe tool there is nothing to judge by; the tool's own errors still count.
    const QFileInfo tool(FFmpeg::ffprobe());
    if (!tool.isFile() || !tool.isExecutable())
        return Verdict::complete;
    const std::optional<FFmpeg::Probe> probe = FFmpeg::probeBlocking(path);
    if (!probe || probe->streams.isEmpty())
        return Verdict::unreadable;
    return isShort(expected, actualDuration(*probe)) ? Verdict::tooShort : Verdict::complete;
}

} // namespace OutputCheck
