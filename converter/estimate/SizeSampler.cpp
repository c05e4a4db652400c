/*
 * Estimates an encode's output size by converting sample pieces of the source and scaling their
 * measured bytes up to the full duration. measure calls measurePieces, which takes the pieces from
 * pieces(), converts each with ffmpeg into a scratch file, and records its size, its sound bytes
 * (read with ffprobe) or a GIF's first-picture bytes. It then reads, when it can, how the source's
 * own video bytes split between the pieces and the whole file. extrapolate combines these numbers.
 * The caller's stop flag reaches every child process through run, which polls it while waiting.
 */
#include "converter/estimate/SizeSampler.h"

#include "converter/estimate/GifFrames.h"
#include "converter/estimate/SourcePackets.h"

#include "converter/ConverterEngine.h"
#include "converter/ffmpeg/ChildProcess.h"
#include "converter/ffmpeg/FFmpeg.h"
#include "converter/queue/OutputFile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUuid>

#include <cmath>

namespace SizeSampler {

QList<Piece> pieces(double duration) {
    // The negated comparison also turns away NaN, which fails every comparison.
    if (!(duration > 0))
        return {};
    if (duration <= wholeFileUpTo)
        return {Piece{0, true}};
    QList<Piece> result;
    // For a 60 s file the centres fall at 12, 30 and 48 s, so the pieces start at 9.5, 27.5 and
    // 45.5 s.
    for (double centre : {0.2, 0.5, 0.8})
        result.append(Piece{std::max(0.0, duration * centre - sliceSeconds / 2), false});
    return result;
}

QStringList arguments(const QString& input, const QString& output, const Piece& piece,
                      const ConvertTarget& target, const FFmpeg::Probe* probe,
                      const ConvertOptions& options) {
    // -y lets ffmpeg write over an existing output without asking, and -nostdin keeps it from
    // reading the terminal.
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-y"),
                     QStringLiteral("-loglevel"), QStringLiteral("error")};
    // These come before the -i that ffmpegArguments starts with, so they seek and limit the input;
    // a start of 9.5 is printed as "9.50".
    if (!piece.whole)
        args << QStringLiteral("-ss") << QString::asprintf("%.2f", piece.start) << QStringLiteral("-t")
             << QString::asprintf("%.2f", sliceSeconds);
    // Input kind video: a sample never carries cover art.
    args << ConverterEngine::ffmpegArguments(input, output, target, ConvertKind::video, probe, options);
    return args;
}

// With 60 s and three pieces, byTime is 60 / 15 = 4. Say each piece is 1,000,000 bytes with
// 100,000 of sound, and the source holds 3 MB in the pieces and 15 MB in all. Sound then becomes
// 1,200,000 and picture 2,700,000 × 5 × 0.99 = 13,365,000, giving 14,565,000 in total.
qint64 extrapolate(double duration, const QList<PieceSize>& pieces, std::optional<SourceShare> share,
                   double correction) {
    if (pieces.isEmpty())
        return 0;
    // A single piece is the whole file's own conversion, returned unscaled and uncorrected.
    if (pieces.size() == 1)
        return pieces.first().bytes;
    const double count = double(pieces.size());
    const double byTime = duration / (count * sliceSeconds);
    double firstFrame = 0;
    double sound = 0;
    double picture = 0;
    for (const PieceSize& piece : pieces) {
        // The whole file has one first picture, so the pieces' first pictures are averaged rather
        // than summed, and each is also kept out of the picture bytes that get scaled.
        firstFrame += double(piece.firstFrameBytes) / count;
        sound += double(piece.soundBytes);
        // Clamped at zero so that a piece whose sound and first picture exceed its size cannot
        // subtract from the estimate.
        picture += double(std::max<qint64>(0, piece.bytes - piece.soundBytes - piece.firstFrameBytes));
    }
    // Without a share, or with a zero count on either side, duration alone scales the picture.
    // This also avoids dividing by zero.
    const double scale = share && share->pieces > 0 && share->whole > 0
                             ? double(share->whole) / double(share->pieces)
                             : byTime;
    return qint64(firstFrame + sound * byTime + picture * scale * correction);
}

namespace {

// Runs one of the tools at low priority and returns what it printed, or none when it fails, runs
// for more than `timeoutMs`, or `stop` is set.
std::optional<QByteArray> run(const QString& program, const QStringList& arguments,
                              const std::shared_ptr<std::atomic_bool>& stop, int timeoutMs) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // Standard error goes nowhere. Standard output is drained every 100 ms in the loop below, so a
    // full pipe cannot stall the child.
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setStandardInputFile(QProcess::nullDevice());
    ChildProcess::dieWithParent(process, ChildProcess::Priority::background);
    process.start();
    if (!process.waitForStarted(-1))
        return std::nullopt;
    QByteArray output;
    // The timeout counts from the moment the process has started, not from the call.
    QDeadlineTimer deadline(timeoutMs);
    while (process.state() != QProcess::NotRunning) {
        if ((stop && stop->load()) || deadline.hasExpired()) {
            // Waiting after kill lets the process end before the QProcess object is destroyed.
            process.kill();
            process.waitForFinished(-1);
            return std::nullopt;
        }
        process.waitForFinished(100);
        output += process.readAllStandardOutput();
    }
    // Picks up whatever the child wrote between the last read and its exit.
    output += process.readAllStandardOutput();
    // A crash or non-zero exit discards the output, even if some of it was read.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return output;
}

// The sum of the sizes a packet listing gives, one number per line.
qint64 sumOfLines(const QByteArray& listing) {
    qint64 total = 0;
    // The empty line after the last newline, and anything that does not parse or is not positive,
    // adds nothing.
    for (const QByteArray& line : listing.split('\n')) {
        bool ok = false;
        const qint64 value = line.trimmed().toLongLong(&ok);
        if (ok && value > 0)
            total += value;
    }
    return total;
}

// The source's video bytes in the pieces and in the whole file, when its packets say how hard
// each stretch is.
std::optional<SourceShare> sourceShare(const QString& input, const QList<Piece>& list,
                                       const FFmpeg::Probe* probe,
                                       const std::shared_ptr<std::atomic_bool>& stop) {
    // The share only matters for several pieces, because a whole-file piece is never scaled.
    if (!probe || list.size() < 2)
        return std::nullopt;
    const std::optional<FFmpeg::Stream> video = probe->video();
    if (!video || !SourcePackets::informative(video->codecName.value_or(QString())))
        return std::nullopt;
    const std::optional<qint64> whole = SourcePackets::totalVideoBytes(*probe, QFileInfo(input).size());
    if (!whole)
        return std::nullopt;
    // When the start time is absent or does not parse as a finite number, windows are taken from
    // 0.
    double startTime = 0;
    if (probe->format && probe->format->startTime) {
        bool ok = false;
        const double parsed = probe->format->startTime->toDouble(&ok);
        if (ok && std::isfinite(parsed))
            startTime = parsed;
    }
    QList<SourcePackets::Window> windows;
    for (const Piece& piece : list)
        windows.append({piece.start, sliceSeconds});
    const std::optional<QByteArray> listing =
        run(FFmpeg::ffprobe(), SourcePackets::arguments(input, windows, startTime), stop, 60'000);
    if (!listing)
        return std::nullopt;
    const std::optional<QList<qint64>> bytes = SourcePackets::bytesInWindows(*listing, windows, startTime);
    if (!bytes)
        return std::nullopt;
    // Summed like the picture bytes in extrapolate, so whole / inPieces stands in for duration
    // over the pieces' total length.
    qint64 inPieces = 0;
    for (qint64 value : *bytes)
        inPieces += value;
    return SourceShare{inPieces, *whole};
}

// One piece's run and what it measured, or none. The temporary file is always removed.
std::optional<PieceSize> runPiece(const QString& input, const Piece& piece, const ConvertTarget& target,
                                  const FFmpeg::Probe* probe, const ConvertOptions& options,
                                  const std::shared_ptr<std::atomic_bool>& stop) {
    // A hidden temporary file of our own, journalled, removed when this piece is done.
    const OutputFile scratch(QDir::tempPath() + QStringLiteral("/converter-estimate-") +
                             QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1Char('.') +
                             target.ext);
    // Without a valid scratch file no run takes place.
    if (!scratch.isValid())
        return std::nullopt;
    const QString output = scratch.temporaryPath();
    // Each conversion may take up to ten minutes before it is killed.
    if (!run(FFmpeg::ffmpeg(), arguments(input, output, piece, target, probe, options), stop, 600'000))
        return std::nullopt;
    const QFileInfo info(output);
    if (!info.isFile())
        return std::nullopt;
    PieceSize size;
    size.bytes = info.size();
    // A whole-file piece is returned as is by extrapolate, so its sound and first picture are not
    // needed.
    if (piece.whole)
        return size;
    // The GIF arguments drop sound (-an), so only the first picture is measured. A file that does
    // not read as a GIF counts as having no first picture.
    if (target.id == QLatin1String("gif")) {
        QFile file(output);
        if (file.open(QIODevice::ReadOnly))
            size.firstFrameBytes = GifFrames::firstFrameEnd(file.readAll()).value_or(0);
    } else {
        // Lists the size of every sound packet in the output, one per line.
        const std::optional<QByteArray> sound =
            run(FFmpeg::ffprobe(),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                 QStringLiteral("a"), QStringLiteral("-show_entries"), QStringLiteral("packet=size"),
                 QStringLiteral("-of"), QStringLiteral("csv=p=0"), output},
                stop, 60'000);
        // Unlike the GIF branch, a failed ffprobe here fails the whole piece.
        if (!sound)
            return std::nullopt;
        // Capped at the file size, so sound can never exceed the piece that contains it.
        size.soundBytes = std::min(size.bytes, sumOfLines(*sound));
    }
    return size;
}

} // namespace

std::optional<Measurement> measurePieces(const QString& input, double duration, const ConvertTarget& target,
                                         const FFmpeg::Probe* probe, const ConvertOptions& options,
                                         const std::shared_ptr<std::atomic_bool>& stop) {
    if (!FFmpeg::available() || !(duration > 0))
        return std::nullopt;
    const QList<Piece> list = pieces(duration);
    Measurement measurement;
    // Pieces run one after another, and the first failure or stop abandons the whole measurement.
    for (const Piece& piece : list) {
        const std::optional<PieceSize> size = runPiece(input, piece, target, probe, options, stop);
        if (!size)
            return std::nullopt;
        measurement.pieces.append(*size);
    }
    // ProRes stores every frame alone: its size follows each picture's detail, not the motion
    // that the source's bytes mostly pay for.
    if (target.id != QLatin1String("mov-prores"))
        measurement.share = sourceShare(input, list, probe, stop);
    // sourceShare returns none on stop, which would otherwise pass as a missing share. Checking
    // here turns a stop into no result.
    if (stop && stop->load())
        return std::nullopt;
    return measurement;
}

std::optional<qint64> measure(const QString& input, double duration, const ConvertTarget& target,
                              const FFmpeg::Probe* probe, const ConvertOptions& options,
                              std::shared_ptr<std::atomic_bool> stop) {
    const std::optional<Measurement> measurement =
        measurePieces(input, duration, target, probe, options, stop);
    if (!measurement)
        return std::nullopt;
    // sampleCorrection gives 1.0 for targets without an entry of their own.
    return extrapolate(duration, measurement->pieces, measurement->share,
                       ConverterEngine::sampleCorrection(target));
}

} // namespace SizeSampler
