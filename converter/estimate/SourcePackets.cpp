/*
 * Reads how much the source's own compressed video costs over the sampled windows and over the
 * whole file, without decoding any frame. informative decides whether the source's codec makes
 * these sizes worth reading. arguments builds the ffprobe call that lists packets inside the
 * windows, and bytesInWindows turns that listing into one byte total per window. totalVideoBytes
 * estimates the video stream's total from container figures alone.
 */
#include "converter/estimate/SourcePackets.h"

#include "converter/ffmpeg/FFmpeg.h"

#include <QSet>

#include <cmath>

namespace SourcePackets {

namespace {

std::optional<double> number(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    bool ok = false;
    const double value = text->trimmed().toDouble(&ok);
    // Absent, non-numeric, infinite, NaN and negative values all give none. Zero passes, and
    // callers that need a positive value check for it themselves.
    if (!ok || !std::isfinite(value) || value < 0)
        return std::nullopt;
    return value;
}

} // namespace

bool informative(const QString& codecName) {
    // Intra-only and lossless video formats.
    static const QSet<QString> uninformative{
        QStringLiteral("prores"),   QStringLiteral("mjpeg"),    QStringLiteral("dnxhd"),
        QStringLiteral("ffv1"),     QStringLiteral("huffyuv"),  QStringLiteral("ffvhuff"),
        QStringLiteral("rawvideo"), QStringLiteral("png"),      QStringLiteral("apng"),
        QStringLiteral("qtrle"),    QStringLiteral("utvideo"),  QStringLiteral("v210"),
        QStringLiteral("v410"),     QStringLiteral("jpeg2000"), QStringLiteral("cfhd"),
        QStringLiteral("magicyuv"), QStringLiteral("dvvideo"),  QStringLiteral("gif"),
        QStringLiteral("tiff"),     QStringLiteral("r210"),     QStringLiteral("hqx"),
        QStringLiteral("hap"),      QStringLiteral("cllc"),     QStringLiteral("lagarith"),
        QStringLiteral("zlib"),     QStringLiteral("mszh"),     QStringLiteral("qoi"),
    };
    // An unknown, empty codec name counts as uninformative.
    return !codecName.isEmpty() && !uninformative.contains(codecName);
}

QStringList arguments(const QString& input, const QList<Window>& windows, double startTime) {
    QStringList intervals;
    for (const Window& window : windows)
        intervals.append(QString::asprintf("%.3f%%%.3f", startTime + window.start,
                                           startTime + window.start + window.length));
    return {QStringLiteral("-v"),
            QStringLiteral("error"),
            QStringLiteral("-select_streams"),
            QStringLiteral("v:0"),
            QStringLiteral("-read_intervals"),
            intervals.join(QLatin1Char(',')),
            QStringLiteral("-show_entries"),
            QStringLiteral("packet=pts_time,size"),
            QStringLiteral("-of"),
            QStringLiteral("csv=p=0"),
            input};
}

std::optional<QList<qint64>> bytesInWindows(const QByteArray& listing, const QList<Window>& windows,
                                            double startTime) {
    QList<qint64> bytes(windows.size(), 0);
    QList<int> packets(windows.size(), 0);
    // Each window is read from the key frame before it, so a long group of pictures can bring
    // the same packets twice.
    QSet<QByteArray> seen;
    for (const QByteArray& raw : listing.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty())
            continue;
        const QList<QByteArray> fields = line.split(',');
        // Each line must hold at least two comma-separated fields, field 0 read as the time and
        // field 1 as the size; one bad line rejects the listing.
        if (fields.size() < 2)
            return std::nullopt;
        bool sizeOk = false;
        const qint64 size = fields.at(1).toLongLong(&sizeOk);
        if (!sizeOk || size < 0)
            return std::nullopt;
        // Packets without a time (some containers leave it out for a few) cannot be placed.
        bool timeOk = false;
        const double time = fields.at(0).toDouble(&timeOk) - startTime;
        // A time that is not a number, such as ffprobe's "N/A", skips the line. Duplicates are
        // matched on the raw time text, so two packets printed with the same time count once.
        if (!timeOk || !std::isfinite(time) || seen.contains(fields.at(0)))
            continue;
        seen.insert(fields.at(0));
        // Packets before a window come with it; they are not counted.
        for (qsizetype i = 0; i < windows.size(); ++i) {
            // Windows are half-open, [start, start + length), and a packet goes to the first
            // window that contains it.
            if (time >= windows[i].start && time < windows[i].start + windows[i].length) {
                bytes[i] += size;
                ++packets[i];
                break;
            }
        }
    }
    // An empty window would make the share meaningless, so the caller falls back to scaling by
    // time.
    for (int count : packets)
        if (count == 0)
            return std::nullopt;
    return bytes;
}

std::optional<qint64> totalVideoBytes(const FFmpeg::Probe& probe, qint64 fileSize) {
    const std::optional<FFmpeg::Stream> video = probe.video();
    const double duration = probe.duration();
    if (!video || !(duration > 0))
        return std::nullopt;
    if (const std::optional<double> rate = number(video->bitRate); rate && *rate > 0)
        return qint64(*rate * duration / 8);
    // Matroska's muxers write per-stream statistics as tags.
    if (video->tags) {
        for (auto it = video->tags->cbegin(); it != video->tags->cend(); ++it) {
            // The match ignores case and only checks the prefix. The first such tag met with a
            // positive count is used.
            if (!it.key().startsWith(QLatin1String("NUMBER_OF_BYTES"), Qt::CaseInsensitive))
                continue;
            if (const std::optional<double> count = number(it.value()); count && *count > 0)
                return qint64(*count);
        }
    }
    // The rest of the file, when the other streams' shares are known.
    if (fileSize <= 0)
        return std::nullopt;
    double others = 0;
    // Any other sound or video stream without a readable bit rate makes the remainder unknown.
    for (const FFmpeg::Stream& stream : probe.streams) {
        // Subtitles, chapters and attachments are small beside sound.
        if (stream.index == video->index ||
            (stream.codecType != QLatin1String("audio") && stream.codecType != QLatin1String("video")) ||
            stream.isCoverPicture())
            continue;
        const std::optional<double> rate = number(stream.bitRate);
        if (!rate)
            return std::nullopt;
        others += *rate * duration / 8;
    }
    // For a 50,000,000-byte file with one 128,000 bit/s sound stream over 60 s, the rest is
    // 50,000,000 − 960,000 = 49,040,000; container overhead stays in it.
    const double rest = double(fileSize) - others;
    if (!(rest > 0))
        return std::nullopt;
    return qint64(rest);
}

} // namespace SourcePackets
