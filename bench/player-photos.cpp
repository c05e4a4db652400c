// The player stepping through phone photos, for bench/player-photos.sh:
//   bench-player-photos <folder> <pause ms>
// opens the folder's first photo in a headless MediaPlayerController (screen 1920 × 1080), then
// steps to each next one as a person would, `pause` milliseconds after the last was shown, and
// prints the time from the step to the picture handed to the stage: "<median ms> <worst ms>
// <peak MiB>".
#include "media/entries/MediaEntry.h"
#include "media/player/controller/MediaPlayerController.h"
#include "media/player/stage/MediaStage.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Runs a local event loop, polling `done` every millisecond, until it returns true or `timeoutMs`
// have passed; with a `done` that is always false it is a pause during which events still run.
void runUntil(const std::function<bool()>& done, int timeoutMs) {
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer timer;
    timer.start();
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || timer.elapsed() >= timeoutMs)
            loop.quit();
    });
    poll.start(1);
    loop.exec();
}

// Reads VmHWM (peak resident memory, in kB) from /proc/self/status and converts it to MiB, e.g.
// "VmHWM:  204800 kB" gives 200; it returns 0 if the file cannot be opened or has no such line.
double peakMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

// Stage that ignores video, zoom and rotation and only records images: `at` holds the clock's
// nanoseconds at the first non-null image, and 0 means none has arrived yet.
class BenchStage : public MediaStage {
public:
    void showVideo() override {}
    void presentFrame(const MediaVideoFrame&) override {}
    void showImage(const QImage& image, bool) override {
        shown = image;
        // Only the first non-null image after `at` is cleared counts, so later images for the same
        // step do not move the time.
        if (!image.isNull() && !at)
            at = clock.nsecsElapsed();
    }
    void resetZoom(bool) override {}
    void setRotation(int, bool) override {}
    void zoomBy(double, std::optional<QPointF>) override {}
    bool pointerOverControls() const override { return false; }

    QImage shown;
    QElapsedTimer clock;
    qint64 at = 0;
};

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 3)
        return 2;
    QList<MediaEntry> entries;
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name))
        if (const auto entry = MediaEntry::file(QUrl::fromLocalFile(folder.filePath(name))))
            entries.append(*entry);
    // With fewer than two photos there is no step to time.
    if (entries.size() < 2)
        return 2;
    const int pause = QString::fromLocal8Bit(argv[2]).toInt();

    BenchStage stage;
    MediaPlayerController controller(entries, 0);
    controller.attach(&stage, nullptr);
    stage.clock.start();
    controller.start();
    // The first photo is not timed; this only waits, up to 20 s, until it is shown or the model
    // has failed.
    runUntil([&] { return !stage.shown.isNull() || controller.model()->failed(); }, 20000);
    std::vector<double> times;
    for (qsizetype i = 1; i < entries.size(); ++i) {
        runUntil([] { return false; }, pause);
        // Cleared before each step so the wait below ends only on this step's picture.
        stage.at = 0;
        const qint64 start = stage.clock.nsecsElapsed();
        controller.step(1);
        runUntil([&] { return stage.at != 0 || controller.model()->failed(); }, 20000);
        // A step that failed or timed out leaves `at` at 0 and is left out of the figures.
        if (stage.at)
            times.push_back(double(stage.at - start) / 1e6);
    }
    controller.windowClosed();
    if (times.empty())
        return 1;
    std::sort(times.begin(), times.end());
    // For an even count the median is the upper middle value, e.g. index 2 of 4 sorted times.
    std::printf("%.0f %.0f %.0f\n", times[times.size() / 2], times.back(), peakMiB());
    return 0;
}
