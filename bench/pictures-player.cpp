// The player stepping through large photos: every photo shown in turn, each superseding the one
// before, as holding the arrow key does. `loader` steps with the player's picture loader (libvips,
// two threads, decodes of pictures left cancelled); `reader` with the plain way, a QImageReader
// per photo on the global thread pool, whose decodes all run to the end and whose stale answers
// are dropped when they arrive. Prints the photos answered, the seconds until the last one was
// shown and the process's peak resident memory.
//
//   bench-pictures-player loader|reader <step-ms> <width>x<height> photo...
#include "media/player/pictures/PlayerPictureLoader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImageReader>
#include <QThreadPool>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>

namespace {

long peakMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

struct Run {
    QStringList photos;
    QSize target;
    int stepMs = 0;
    int answered = 0;
    bool lastShown = false;
    QSize lastSize;
    QElapsedTimer clock;
    qint64 shownMs = 0;

    void shown(const QSize& size) {
        lastShown = true;
        lastSize = size;
        shownMs = clock.elapsed();
    }
};

// Shows photo `index` and schedules the next, `stepMs` later; `show` starts one photo.
void step(Run& run, int index, const std::function<void(int)>& show) {
    if (index >= run.photos.size())
        return;
    show(index);
    QTimer::singleShot(run.stepMs, [&run, index, show] { step(run, index + 1, show); });
}

void withLoader(Run& run) {
    PlayerPictureLoader loader;
    PlayerPictureLoader::Id last = 0;
    QObject::connect(&loader, &PlayerPictureLoader::answered,
                     [&](PlayerPictureLoader::Id id, const PlayerPictureResult& result) {
                         ++run.answered;
                         if (id == last && run.photos.size() > 0) {
                             run.shown(result.ok() ? result.picture->image.size() : QSize());
                             QCoreApplication::quit();
                         }
                     });
    step(run, 0, [&](int index) {
        const QString& photo = run.photos[index];
        loader.setWanted(photo, {});
        const PlayerPictureLoader::Id id = loader.request(photo, run.target);
        if (index == run.photos.size() - 1)
            last = id;
    });
    QCoreApplication::exec();
}

void withReader(Run& run) {
    int current = -1;
    int finished = 0;
    step(run, 0, [&](int index) {
        current = index;
        const QString photo = run.photos[index];
        QThreadPool::globalInstance()->start([&run, &current, &finished, photo, index] {
            QImageReader reader(photo);
            reader.setAutoTransform(true);
            const QImage image = reader.read();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [&run, &current, &finished, image, index] {
                    ++finished;
                    // A stale answer is dropped, as the player drops it; its memory was spent.
                    if (index == current) {
                        ++run.answered;
                        if (index == run.photos.size() - 1)
                            run.shown(image.size());
                    }
                    if (finished == run.photos.size())
                        QCoreApplication::quit();
                },
                Qt::QueuedConnection);
        });
    });
    QCoreApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 4) {
        std::fprintf(stderr,
                     "usage: bench-pictures-player loader|reader <step-ms> <width>x<height> photo...\n");
        return 2;
    }
    Run run;
    run.stepMs = args[1].toInt();
    const QStringList size = args[2].split(QLatin1Char('x'));
    run.target = QSize(size.value(0).toInt(), size.value(1).toInt());
    run.photos = args.mid(3);

    run.clock.start();
    if (args[0] == QLatin1String("loader"))
        withLoader(run);
    else
        withReader(run);
    // The loader's decodes of pictures left wind down as it goes; the reader's run to their end.
    std::printf("%s: %d of %lld photos answered, last %s (%dx%d) after %.2f s, all done after %.2f s, "
                "%ld MB peak\n",
                qPrintable(args[0]), run.answered, qlonglong(run.photos.size()),
                !run.lastShown           ? "not answered"
                : run.lastSize.isEmpty() ? "refused"
                                         : "shown",
                run.lastSize.width(), run.lastSize.height(), run.shownMs / 1000.0,
                run.clock.elapsed() / 1000.0, peakMb());
    return run.lastShown ? 0 : 1;
}
