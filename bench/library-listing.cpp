// Listing a big library folder, for bench/library-listing.sh:
//   bench-library-listing <folder> <runs>
// lists the folder `runs` times on its own (the background work) and `runs` times through the
// library model (open to applied), while a zero-time timer watches the main thread: the longest
// gap between two of its turns is the longest the main thread was blocked. Prints
// "<items> <list median ms> <open median ms> <longest main-thread block ms>".
#include "library/model/LibraryListing.h"
#include "library/model/MediaLibraryModel.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench-library-listing <folder> <runs>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int runs = std::max(1, atoi(argv[2]));

    QList<double> listed;
    qsizetype items = 0;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        items = LibraryListing::list(folder, QString()).items.size();
        listed.append(double(timer.nsecsElapsed()) / 1e6);
    }

    MediaLibraryModel model;
    QList<double> opened;
    qint64 longest = 0;
    for (int i = 0; i < runs; ++i) {
        // Away and back, so every run lists and applies the whole folder.
        model.open(MediaLibraryModel::Source::home(), QString());
        QEventLoop loop;
        QElapsedTimer gap, timer;
        QTimer watch;
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
            longest = std::max(longest, gap.nsecsElapsed());
            gap.restart();
            if (!model.loading() && model.items().size() == items)
                loop.quit();
        });
        timer.start();
        gap.start();
        watch.start();
        model.open(MediaLibraryModel::Source::folder(QUrl::fromLocalFile(folder)), QString());
        loop.exec();
        opened.append(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("%lld %.1f %.1f %.1f\n", static_cast<long long>(items), median(listed), median(opened),
                double(longest) / 1e6);
    return 0;
}
