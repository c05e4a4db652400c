// Benchmark driver: describes the given files COUNT times through the probe worker and COUNT
// times through ffprobe, both from the converter's probe pool at its parallelism, and prints one
// line per side: probes, failures, wall milliseconds and probes per second. The files are taken
// in turn; every answer is checked against ffprobe's for the same file first.
//
//   bench-probe COUNT FILE...
#include "converter/ffmpeg/FFmpeg.h"
#include "converter/ffmpeg/ProbeWorker.h"
#include "converter/queue/ConverterPools.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrent>

#include <atomic>

namespace {

struct Run {
    qint64 ms = 0;
    int failures = 0;
};

Run measure(const QStringList& paths,
            const std::function<std::optional<FFmpeg::Probe>(const QString&)>& probe) {
    std::atomic<int> failures{0};
    QElapsedTimer timer;
    timer.start();
    QtConcurrent::blockingMap(ConverterPools::probes(), paths, [&](const QString& path) {
        if (!probe(path))
            failures.fetch_add(1);
    });
    return {timer.elapsed(), failures.load()};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QTextStream out(stdout);
    bool ok = false;
    const int count = args.isEmpty() ? 0 : args.takeFirst().toInt(&ok);
    if (!ok || count <= 0 || args.isEmpty()) {
        QTextStream(stderr) << "usage: bench-probe COUNT FILE...\n";
        return 2;
    }
    QStringList paths;
    for (int i = 0; i < count; ++i)
        paths.append(args[i % args.size()]);

    // Both sides answer the same, and the workers are warm before timing (as after the first
    // file of a batch).
    for (const QString& path : std::as_const(args)) {
        const auto worker = FFmpeg::probeBlocking(path);
        const auto tool = FFmpeg::probeWithTool(path);
        if (!worker || !tool || worker->streams.size() != tool->streams.size()) {
            QTextStream(stderr) << "the worker and ffprobe disagree on " << path << "\n";
            return 1;
        }
    }
    measure(paths.mid(0, ConverterPools::probes()->maxThreadCount()), FFmpeg::probeBlocking);

    const int parallel = ConverterPools::probes()->maxThreadCount();
    const Run worker = measure(paths, FFmpeg::probeBlocking);
    const Run tool = measure(paths, FFmpeg::probeWithTool);
    auto line = [&](const char* name, const Run& run) {
        out << qSetFieldWidth(24) << Qt::left << name << qSetFieldWidth(0) << count << " probes, "
            << run.failures << " failed, " << run.ms << " ms, "
            << QString::number(count * 1000.0 / std::max<qint64>(run.ms, 1), 'f', 1) << " probes/s\n";
    };
    out << "parallelism " << parallel << ", " << args.size() << " files\n";
    line("probe worker", worker);
    line("ffprobe", tool);
    out << "ffprobe / worker time: "
        << QString::number(double(tool.ms) / std::max<qint64>(worker.ms, 1), 'f', 1) << "x\n";
    out.flush();
    ProbeWorker::shared().shutDown();
    return worker.failures == 0 && tool.failures == 0 ? 0 : 1;
}
