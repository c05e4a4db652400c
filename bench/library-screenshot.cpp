// Screenshots of the media library for the README (not a measurement): shows the library window
// on the display it is given (scripts/screenshot-library.sh starts Xvfb and makes the files) on
// its home page, on a folder and on the hidden items, waits for the pictures, and saves the
// screen each time.
//
//   bench-library-screenshot FILMS PICTURES HOME_PNG FOLDER_PNG HIDDEN_PNG
// FILMS holds the videos the script made; the watch history, a rating and a hidden film are
// written here through the stores.
#include "common/UserDefaults.h"
#include "library/history/MediaRecents.h"
#include "library/marks/MediaMarks.h"
#include "library/model/MediaLibraryModel.h"
#include "library/thumbnails/LibraryThumbnails.h"
#include "library/ui/MediaLibraryWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScreen>

#include <cstdio>
#include <functional>

namespace {

void settle(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

bool shoot(const QString& path) {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen && screen->grabWindow(0).save(path);
}

// Waits until no picture has arrived for a while.
void waitForPictures() {
    QElapsedTimer quiet;
    quiet.start();
    const QMetaObject::Connection arrivals = QObject::connect(
        &LibraryThumbnails::shared(), &LibraryThumbnails::changed, qApp, [&quiet] { quiet.restart(); });
    QElapsedTimer total;
    total.start();
    LibraryThumbnails& thumbnails = LibraryThumbnails::shared();
    while ((quiet.elapsed() < 2500 || thumbnails.runningGrabs() > 0 || thumbnails.waitingGrabs() > 0) &&
           total.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QObject::disconnect(arrivals);
}

MediaRecents::Record record(const QString& path, double seconds, double duration, qint64 ageSeconds) {
    MediaRecents::Record made;
    made.key = path;
    made.name = path.section(QLatin1Char('/'), -1);
    made.kind = QStringLiteral("video");
    made.origin = MediaOrigin::file(path);
    made.seconds = seconds;
    made.duration = duration;
    made.date = QDateTime::currentDateTimeUtc().addSecs(-ageSeconds);
    return made;
}

MediaMarks::Mark mark(const QString& path) {
    MediaMarks::Mark made;
    made.key = path;
    made.name = path.section(QLatin1Char('/'), -1);
    made.kind = QStringLiteral("video");
    made.origin = MediaOrigin::file(path);
    return made;
}

void writeStores(const QString& films, const QString& pictures) {
    QJsonArray history;
    history.append(record(films + QStringLiteral("/Harbour at dusk.mp4"), 760, 1800, 600).toJson());
    history.append(record(films + QStringLiteral("/Test card.mp4"), 1200, 2700, 7200).toJson());
    history.append(record(films + QStringLiteral("/Colour bars.mp4"), 1795, 1800, 90000).toJson());
    history.append(record(films + QStringLiteral("/Game of life.mp4"), 1790, 1800, 300000).toJson());
    UserDefaults::media().setData(MediaRecents::storeKey,
                                  QJsonDocument(history).toJson(QJsonDocument::Compact));
    UserDefaults::media().setStringArray(MediaLibraryModel::foldersKey, {films, pictures});
    MediaMarks::shared().load();
    MediaMarks::shared().rate(mark(films + QStringLiteral("/Northern lights.mp4")), MediaMarks::Rating::love);
    MediaMarks::shared().setHidden(mark(films + QStringLiteral("/Signal.mp4")), true);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 6) {
        std::fprintf(stderr,
                     "usage: bench-library-screenshot FILMS PICTURES HOME_PNG FOLDER_PNG HIDDEN_PNG\n");
        return 2;
    }
    writeStores(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    const QUrl folder = QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1]));
    MediaLibraryWindow& window = MediaLibraryWindow::shared();
    window.move(0, 0);
    MediaLibraryWindow::show(std::nullopt);
    settle(500);
    waitForPictures();
    bool ok = shoot(QString::fromLocal8Bit(argv[3]));
    window.model().open(MediaLibraryModel::Source::folder(folder), QString());
    settle(500);
    waitForPictures();
    ok = shoot(QString::fromLocal8Bit(argv[4])) && ok;
    MediaLibraryWindow::openHidden();
    settle(500);
    waitForPictures();
    ok = shoot(QString::fromLocal8Bit(argv[5])) && ok;
    return ok ? 0 : 1;
}
