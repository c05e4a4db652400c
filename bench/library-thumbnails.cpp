// Library thumbnails for a folder of files, for bench/library-thumbnails.sh:
//   bench-library-thumbnails <folder> <tools folder>
// asks LibraryThumbnails for the small picture of every file in the folder at once, as a grid
// scrolled into view does, and waits until every picture has arrived (or nothing arrived for
// 60 s). `ffmpeg` and `ffprobe` are taken from <tools folder> (stand-ins that count their runs).
// Prints "<arrived> <asked> <ms> <renders> <peak rss MiB> <rss MiB> <held MiB> <written ms>".
#include "converter/ffmpeg/FFmpeg.h"
#include "library/thumbnails/LibraryThumbnails.h"
#include "library/thumbnails/ThumbnailService.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QSet>
#include <QTimer>

#include <cstdio>

namespace {

double statusMiB(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench-library-thumbnails <folder> <tools folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    FFmpeg::setFolderForTesting(QString::fromLocal8Bit(argv[2]));
    LibraryThumbnails& thumbnails = LibraryThumbnails::shared();
    // Nothing here is private; the marks are not consulted.
    thumbnails.setPrivacyTest([](const QString&) { return false; });

    QList<QUrl> urls;
    for (const QFileInfo& file : folder.entryInfoList(QDir::Files, QDir::Name))
        urls.append(QUrl::fromLocalFile(file.absoluteFilePath()));
    QSet<QUrl> arrived;
    QElapsedTimer timer, quiet;
    QEventLoop loop;
    QObject::connect(&thumbnails, &LibraryThumbnails::changed, &loop, [&](const QUrl& url, bool large) {
        if (large)
            return;
        arrived.insert(url);
        quiet.restart();
        if (arrived.size() == urls.size())
            loop.quit();
    });
    QTimer giveUp;
    QObject::connect(&giveUp, &QTimer::timeout, &loop, [&] {
        if (quiet.elapsed() > 60000)
            loop.quit();
    });
    giveUp.start(500);
    timer.start();
    quiet.start();
    for (const QUrl& url : urls)
        thumbnails.request(url);
    if (!urls.isEmpty())
        loop.exec();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    // The shared cache is written after the pictures are shown; say when that was done too.
    ThumbnailService::shared().waitForWrites();
    const double written = double(timer.nsecsElapsed()) / 1e6;
    std::printf("%lld %lld %.0f %d %.0f %.0f %.0f %.0f\n", static_cast<long long>(arrived.size()),
                static_cast<long long>(urls.size()), ms, ThumbnailService::shared().renderCount(),
                statusMiB("VmHWM:"), statusMiB("VmRSS:"), double(thumbnails.memoryUsed()) / 1048576.0, written);
    return 0;
}
