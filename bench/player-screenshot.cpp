// Screenshots of the player for the README (not a measurement): opens the media tool's player on
// a video, a picture and a song on the display it is given (scripts/screenshot-player.sh starts
// Xvfb), with the control bar and, on the video, the adjust panel showing, and saves the whole
// screen.
//
//   bench-player-screenshot VIDEO PICTURE SONG VIDEO_PNG PICTURE_PNG SONG_PNG
#include "common/MediaApp.h"
#include "media/entries/MediaEntry.h"
#include "media/player/MediaPlayer.h"
#include "media/player/controller/MediaPlayerController.h"
#include "media/player/stage/MediaPlayerWindow.h"
#include "media/ui/MediaPlayerViews.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QIcon>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <functional>

namespace {

// Turns the event loop over in slices of up to 50 ms until the condition holds or ms have passed.
// It then checks once more, so a condition met during the last slice still counts as success.
bool waitFor(const std::function<bool()>& condition, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return condition();
}

// A wait of the full duration with events handled, so repaints and animations can finish.
void settle(int ms) {
    waitFor([] { return false; }, ms);
}

bool shoot(const QString& path) {
    QScreen* screen = QGuiApplication::primaryScreen();
    // grabWindow(0) grabs the whole primary screen. The call fails when there is no screen or the
    // image cannot be saved.
    return screen && screen->grabWindow(0).save(path);
}

} // namespace

int main(int argc, char** argv) {
    MediaApp::declare(MediaApp::halcyrinID, QStringLiteral("Halcyrin"));
    QApplication app(argc, argv);
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    if (argc < 7) {
        std::fprintf(stderr, "usage: %s VIDEO PICTURE SONG VIDEO_PNG PICTURE_PNG SONG_PNG\n", argv[0]);
        return 2;
    }
    MediaPlayerViews::install();
    QList<MediaEntry> entries;
    for (int i = 1; i <= 3; ++i) {
        const auto entry = MediaEntry::file(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i])));
        // Any of the three files that is not accepted as media ends the run with status 1 before
        // the player opens.
        if (!entry) {
            std::fprintf(stderr, "not playable: %s\n", argv[i]);
            return 1;
        }
        entries.append(*entry);
    }
    MediaPlayerController* controller = MediaPlayer::shared().open(entries, 0);
    if (!controller)
        return 1;
    auto* window = dynamic_cast<QWidget*>(controller->window());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    MediaPlayerModel* model = controller->model();
    // Waits up to 30 s for the video to play past 1.5 s, so the shot shows a decoded frame.
    if (!waitFor([&] { return model->playing() && model->current() > 1.5; }, 30000)) {
        std::fprintf(stderr, "the video did not play\n");
        return 1;
    }
    // The window is sized to the whole screen before each shot, so the full-screen grab shows only
    // the player.
    if (window)
        window->setGeometry(screen);
    // Volume above 1, the equaliser with a preset, and the adjust panel change the controls from
    // their defaults before the first shot.
    controller->setVolume(1.3, false);
    controller->setEQ(true);
    controller->applyPreset(QStringLiteral("Rock"));
    controller->showControls();
    controller->setShowAdjust(true);
    settle(1500);
    // The controls are shown a second time after the long settle, so they are showing when the
    // screen is grabbed.
    controller->showControls();
    settle(300);
    if (!shoot(QString::fromLocal8Bit(argv[4])))
        return 1;

    controller->setShowAdjust(false);
    // Steps to the second entry, the picture, and waits until the model reports an image.
    controller->step(1);
    if (!waitFor([&] { return model->kind() == PlayerMediaKind::image; }, 10000))
        return 1;
    settle(1000);
    if (window)
        window->setGeometry(screen);
    controller->showControls();
    settle(500);
    if (!shoot(QString::fromLocal8Bit(argv[5])))
        return 1;

    controller->step(1);
    // The song must be reported as audio and be playing past one second before its shot is taken.
    if (!waitFor([&] { return model->kind() == PlayerMediaKind::audio && model->playing() && model->current() > 1; },
                 10000))
        return 1;
    if (window)
        window->setGeometry(screen);
    controller->showControls();
    settle(500);
    if (!shoot(QString::fromLocal8Bit(argv[6])))
        return 1;
    return 0;
}
