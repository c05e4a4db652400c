// bench-add-folder FOLDER: adds FOLDER to a converter window's model, as a drop does, and reports
// the longest stall of the main event loop, the time until every row is complete (its size
// known, and for videos and sounds their probe back) and the process's peak memory.
#include "converter/queue/ConverterModel.h"
#include "converter/ui/ConverterView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include <sys/resource.h>
#include <time.h>

namespace {

// Times every event the main thread handles, to say where the longest stall was spent: the
// receiver's class and name and the event's type.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        if (m_depth++ > 0) {
            const bool handled = QApplication::notify(receiver, event);
            --m_depth;
            return handled;
        }
        QElapsedTimer clock;
        clock.start();
        const qint64 cpuBefore = threadCpuMs();
        const int type = int(event->type());
        const QString at = QString::fromLatin1(receiver->metaObject()->className()) + QLatin1Char('/') +
                           receiver->objectName() + QStringLiteral("/event-") + QString::number(type);
        const bool handled = QApplication::notify(receiver, event);
        const qint64 spent = clock.elapsed();
        const qint64 cpu = threadCpuMs() - cpuBefore;
        --m_depth;
        if (spent > longest) {
            longest = spent;
            longestAt = at;
        }
        // The machine may be busy with other work: the main thread's own time tells ours apart.
        if (cpu > longestCpu) {
            longestCpu = cpu;
            longestCpuAt = at;
        }
        return handled;
    }

    static qint64 threadCpuMs() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    }

    qint64 longest = 0;
    QString longestAt;
    qint64 longestCpu = 0;
    QString longestCpuAt;

private:
    int m_depth = 0;
};

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench-add-folder FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);

    ConverterModel model;
    ConverterView view(model);
    view.resize(900, 700);
    view.show();
    QCoreApplication::processEvents();

    QElapsedTimer clock;
    qint64 last = 0;
    qint64 worst = 0;
    qint64 listed = -1;
    qint64 complete = -1;
    // A 1 ms ticker: the longest gap between its ticks is the longest the window could not answer.
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        worst = std::max(worst, now - last);
        last = now;
        if (model.adding() > 0 || model.items().isEmpty())
            return;
        if (listed < 0)
            listed = now;
        const bool done = std::all_of(model.items().begin(), model.items().end(), [](const auto& item) {
            return item.probed || !(item.kind == ConvertKind::video || item.kind == ConvertKind::audio);
        });
        if (done) {
            complete = now;
            QCoreApplication::quit();
        }
    });
    // Probes and listings of ten thousand files take a while on a small machine.
    QTimer::singleShot(240000, &app, [] { QCoreApplication::exit(1); });
    clock.start();
    ticker.start();
    model.add({folder});
    const int status = app.exec();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is in KiB on Linux.
    std::printf(
        "items %lld\nlisted_ms %lld\ncomplete_ms %lld\nlongest_stall_ms %lld\npeak_mib %lld\n"
        "longest_event_ms %lld\nlongest_event_at %s\nlongest_event_cpu_ms %lld\nlongest_event_cpu_at %s\n",
        (long long)model.items().size(), (long long)listed, (long long)complete, (long long)worst,
        (long long)(usage.ru_maxrss / 1024), (long long)app.longest, qPrintable(app.longestAt),
        (long long)app.longestCpu, qPrintable(app.longestCpuAt));
    return status;
}
