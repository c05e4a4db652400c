// The player stepping through a folder, for bench/player-steps.sh:
//   bench-player-steps <folder> <steps>
// opens the folder's first file in a headless MediaPlayerController, steps forward and back
// through the list `steps` times (each entry shown or playing before the next step), and prints
// "<descriptors> <rss MiB>" after a warm-up pass and again at the end, on two lines.
#include "common/WindowsSettings.h"
#include "media/entries/MediaEntry.h"
#include "media/entries/MediaFile.h"
#include "media/player/controller/MediaPlayerController.h"
#include "media/player/engine/PlaybackPipeline.h"
#include "media/player/stage/MediaStage.h"
#include "media/settings/MediaPlayerSettings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

// This version always starts the loop, so even a condition that already holds waits for the first
// 5 ms tick.
void runUntil(const std::function<bool()>& done, int timeoutMs) {
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer timer;
    timer.start();
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || timer.elapsed() >= timeoutMs)
            loop.quit();
    });
    poll.start(5);
    loop.exec();
}

// Counts the process's open file descriptors as the entries of /proc/self/fd.
int descriptors() {
    return int(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

double rssMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

// Keeps what a window's stage keeps: the newest frame or picture.
class BenchStage : public MediaStage {
public:
    // Clearing the picture when video starts leaves shown null unless the current entry is an
    // image.
    void showVideo() override { shown = QImage(); }
    void presentFrame(const MediaVideoFrame& frame) override { latest = frame; }
    void showImage(const QImage& image, bool) override { shown = image; }
    void resetZoom(bool) override {}
    void setRotation(int, bool) override {}
    void zoomBy(double, std::optional<QPointF>) override {}
    bool pointerOverControls() const override { return false; }

    MediaVideoFrame latest;
    QImage shown;
};

void report() {
    // The counts are taken after PlaybackPipeline reports its work done and after 500 ms of
    // events. The flush lets the script read each line as soon as it is printed.
    PlaybackPipeline::waitForWork();
    runUntil([] { return false; }, 500);
    std::printf("%d %.0f\n", descriptors(), rssMiB());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 3)
        return 2;
    WindowsSettings::shared().set(MediaPlayerSettings::Keys::resume, false);
    QList<MediaEntry> entries;
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // Files are taken in name order, and those MediaEntry::file rejects are skipped; fewer than
    // two playable files exits with 2.
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name))
        if (const auto entry = MediaEntry::file(QUrl::fromLocalFile(folder.filePath(name))))
            entries.append(*entry);
    if (entries.size() < 2)
        return 2;
    const int steps = QString::fromLocal8Bit(argv[2]).toInt();

    BenchStage stage;
    MediaPlayerController controller(entries, 0);
    controller.attach(&stage, nullptr);
    controller.start();
    // Settled means loading failed, or an image has reached the stage, or media is playing with
    // the engine position past 0.1 s.
    auto settled = [&] {
        MediaPlayerModel* model = controller.model();
        if (model->failed())
            return true;
        if (model->kind() == PlayerMediaKind::image)
            return !stage.shown.isNull();
        return model->playing() && controller.engine() && controller.engine()->position() > 0.1;
    };
    int direction = 1;
    // Bounces at the ends of the list. With 3 entries at index 2 going forward, 2 + 1 = 3 is out
    // of range, so the direction flips to -1 and the step goes to index 1.
    auto step = [&] {
        if (controller.model()->index() + direction < 0 ||
            controller.model()->index() + direction >= entries.size())
            direction = -direction;
        // Clearing the picture first makes settled wait for the new entry's image rather than
        // accept the previous one.
        stage.shown = QImage();
        controller.step(direction);
        runUntil(settled, 20000);
    };
    runUntil(settled, 20000);
    // The warm-up takes twice as many steps as there are entries, enough to reach the end of the
    // list and come back, before the first report.
    for (qsizetype i = 0; i < 2 * entries.size(); ++i)
        step();
    report();
    for (int i = 0; i < steps; ++i)
        step();
    report();
    controller.windowClosed();
    return 0;
}
