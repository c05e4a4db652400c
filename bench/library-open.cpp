// Opening a big folder in the library window, for bench/library-open.sh:
//   bench-library-open <folder> <runs>
// shows the library window (1040x680) on the display it is given, opens the folder from the home
// page `runs` times (home in between), and watches the main thread with a zero-time timer from the
// click until the listing is applied and the first screen of cards has been painted and has asked
// for its pictures (2 s). Prints "<items> <median open ms> <longest main-thread stall ms>".
#include "library/model/MediaLibraryModel.h"
#include "library/ui/MediaLibraryWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench-library-open <folder> <runs>\n");
        return 2;
    }
    const QUrl folder = QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1]));
    const int runs = std::max(1, atoi(argv[2]));
    MediaLibraryWindow& window = MediaLibraryWindow::shared();
    MediaLibraryWindow::show(std::nullopt);
    MediaLibraryModel& model = window.model();

    QList<double> opened;
    qint64 longest = 0;
    for (int i = 0; i < runs; ++i) {
        model.open(MediaLibraryModel::Source::home(), QString());
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

        QEventLoop loop;
        QElapsedTimer gap, timer, after;
        bool applied = false;
        QTimer watch;
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
            longest = std::max(longest, gap.nsecsElapsed());
            gap.restart();
            if (!applied && !model.loading() && !model.items().isEmpty()) {
                applied = true;
                opened.append(double(timer.nsecsElapsed()) / 1e6);
                after.start();
            }
            if (applied && after.elapsed() > 2000)
                loop.quit();
        });
        timer.start();
        gap.start();
        watch.start();
        model.open(MediaLibraryModel::Source::folder(folder), QString());
        loop.exec();
    }
    std::sort(opened.begin(), opened.end());
    std::printf("%lld %.1f %.1f\n", static_cast<long long>(model.items().size()), opened[opened.size() / 2],
                double(longest) / 1e6);
    return 0;
}
