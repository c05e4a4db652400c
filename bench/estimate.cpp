// Benchmark driver: measures the sampled pieces of one file once and prints the size estimate
// three ways from the same pieces, one JSON line:
//   before       the earlier rule: pieces scaled by time, less 12 % for their key frames
//   uncorrected  scaled by the source's own bytes, GIF first frames once, factor 1
//   after        the same with the target's factor, what the converter shows now
// bench/estimate.sh sets these beside the real conversion's size; the median of actual over
// uncorrected per target is where the factors come from.
//
//   bench-estimate [--target ID] [--quality best|balanced|small] INPUT
#include "converter/ConverterEngine.h"
#include "converter/estimate/SizeSampler.h"
#include "converter/ffmpeg/FFmpeg.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QString targetId = QStringLiteral("mp4");
    ConvertOptions options;
    QString input;
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == QLatin1String("--target") && !args.isEmpty()) {
            targetId = args.takeFirst();
        } else if (arg == QLatin1String("--quality") && !args.isEmpty()) {
            const auto quality = ConvertQuality::fromId(args.takeFirst());
            if (!quality) {
                err << "unknown quality\n";
                return 2;
            }
            options.quality = *quality;
        } else {
            input = arg;
        }
    }
    const std::optional<ConvertTarget> target = ConvertTarget::byID(targetId);
    if (input.isEmpty() || !target) {
        err << "usage: bench-estimate [--target ID] [--quality Q] INPUT\n";
        return 2;
    }
    const std::optional<FFmpeg::Probe> probe = FFmpeg::probeBlocking(input);
    if (!probe) {
        err << "cannot probe " << input << "\n";
        return 1;
    }
    const double duration = probe->duration();
    QElapsedTimer timer;
    timer.start();
    const std::optional<SizeSampler::Measurement> measurement =
        SizeSampler::measurePieces(input, duration, *target, &*probe, options);
    if (!measurement) {
        err << "measuring failed\n";
        return 1;
    }
    const double seconds = double(timer.elapsed()) / 1000.0;
    qint64 total = 0;
    for (const SizeSampler::PieceSize& piece : measurement->pieces)
        total += piece.bytes;
    const qsizetype count = measurement->pieces.size();
    const qint64 before =
        count <= 1 ? total
                   : qint64(duration * double(total) / (double(count) * SizeSampler::sliceSeconds) * 0.88);
    const qint64 uncorrected =
        SizeSampler::extrapolate(duration, measurement->pieces, measurement->share, 1.0);
    const qint64 after = SizeSampler::extrapolate(duration, measurement->pieces, measurement->share,
                                                  ConverterEngine::sampleCorrection(*target));
    out << QStringLiteral(
               "{\"before\": %1, \"uncorrected\": %2, \"after\": %3, \"weighted\": %4, \"seconds\": %5}\n")
               .arg(before)
               .arg(uncorrected)
               .arg(after)
               .arg(measurement->share ? QStringLiteral("true") : QStringLiteral("false"))
               .arg(seconds, 0, 'f', 1);
    return 0;
}
