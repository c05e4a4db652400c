#include "media/ui/MediaPlayerViews.h"

#include "media/player/MediaPlayer.h"
#include "media/player/controller/MediaPlayerController.h"
#include "media/ui/MediaStageView.h"
#include "media/ui/PlayerWindow.h"

#include <QApplication>
#include <QFileDialog>
#include <QStandardPaths>

namespace MediaPlayerViews {

void install() {
    MediaPlayer& registry = MediaPlayer::shared();
    registry.setWindowFactory([](MediaPlayerController& controller) {
        auto* window = new PlayerWindow(controller);
        controller.attach(window->stage(), window);
    });
    registry.setFileChooser([](const QString& message, const QStringList& nameFilters) {
        const QString start = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
        return QFileDialog::getOpenFileUrl(QApplication::activeWindow(), message, QUrl::fromLocalFile(start),
                                           nameFilters.join(QStringLiteral(";;")));
    });
}

} // namespace MediaPlayerViews
