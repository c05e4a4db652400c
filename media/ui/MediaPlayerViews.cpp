#include "media/ui/MediaPlayerViews.h"

#include "library/history/MediaRecents.h"
#include "library/marks/MediaMarks.h"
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
    // Leaving a video or a song writes the watch history (hidden and private items are left out
    // there).
    registry.setHistoryWriter([](const MediaEntry& entry, double seconds, double duration) {
        MediaRecents::note(entry, seconds, duration);
    });
    // Hidden files and those in private folders leave no trace in the desktop's recent documents.
    registry.setDiscretion([](const MediaEntry& entry) {
        const MediaMarks& marks = MediaMarks::shared();
        return !marks.isHidden(entry.key) && !marks.isPrivate(entry.key);
    });
    registry.setFileChooser([](const QString& message, const QStringList& nameFilters) {
        const QString start = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
        return QFileDialog::getOpenFileUrl(QApplication::activeWindow(), message, QUrl::fromLocalFile(start),
                                           nameFilters.join(QStringLiteral(";;")));
    });
}

} // namespace MediaPlayerViews
