/*
 * Fills the stage's context menu from a snapshot of the model taken when the menu is built. Labels
 * and the optional items are chosen by the playing, slideshow, zoom, rotation and full-screen
 * state at that moment. Each action holds guarded pointers to the controller and the stage, so an
 * action triggered after either is destroyed does nothing. Entries for local files get a further
 * section for file actions.
 */
#include "media/ui/PlayerContextMenu.h"

#include "media/player/controller/MediaPlayerController.h"
#include "media/ui/ConverterHandOff.h"
#include "media/ui/MediaStageView.h"

#include <QMenu>
#include <QPointer>

namespace PlayerContextMenu {

void fill(QMenu* menu, MediaPlayerController& controller, MediaStageView& stage) {
    const MediaPlayerModel& model = *controller.model();
    const bool picture = model.kind() == PlayerMediaKind::image;
    // QPointer becomes null when its object is destroyed; the actions test it before every call.
    QPointer<MediaPlayerController> c(&controller);
    QPointer<MediaStageView> s(&stage);
    // An ampersand in a title is doubled: Qt would take a single one for a mnemonic.
    auto add = [menu](const QString& title, auto action) {
        // Passing `menu` as the context object ends the connection when the menu goes away.
        menu->addAction(QString(title).replace(QLatin1Char('&'), QStringLiteral("&&")), menu, action);
    };

    if (!picture)
        add(model.playing() ? QStringLiteral("Pause") : QStringLiteral("Play"), [c] {
            if (c)
                c->togglePlay();
        });
    else
        add(model.slideshow() ? QStringLiteral("Stop Slideshow") : QStringLiteral("Start Slideshow"), [c] {
            if (c)
                c->toggleSlideshow();
        });
    add(QStringLiteral("Next File"), [c] {
        if (c)
            c->step(1);
    });
    add(QStringLiteral("Previous File"), [c] {
        if (c)
            c->step(-1);
    });
    menu->addSeparator();
    // Resetting the zoom is offered only while the view is zoomed in past 1.
    if (model.zoom() > 1)
        add(QStringLiteral("Actual Fit (Reset Zoom)"), [s] {
            if (s)
                s->resetZoom(true);
        });
    // The rotation is captured when the menu is built. At 90, Rotate Right sets 180 and Rotate
    // Left sets 0; from 0, Rotate Left passes -90, with no wrapping here.
    const int rotation = model.rotation();
    add(QStringLiteral("Rotate Right (R)"), [c, rotation] {
        if (c)
            c->setRotation(rotation + 90);
    });
    add(QStringLiteral("Rotate Left (⇧R)"), [c, rotation] {
        if (c)
            c->setRotation(rotation - 90);
    });
    if (rotation != 0)
        add(QStringLiteral("Original Orientation"), [c] {
            if (c)
                c->setRotation(0);
        });
    if (!picture) {
        // Only video and audio get this item. It sets the adjust flag and shows the controls,
        // since the root view pops the panel up from the bar's adjust button.
        add(QStringLiteral("Speed, Volume & Equalizer…"), [c] {
            if (!c)
                return;
            c->setShowAdjust(true);
            c->showControls();
        });
    }
    add(model.fullScreen() ? QStringLiteral("Exit Full Screen") : QStringLiteral("Enter Full Screen"), [c] {
        if (c)
            c->toggleFullScreen();
    });
    const auto entry = model.entry();
    // The file section needs an entry that exists and is local.
    if (entry && entry->local) {
        menu->addSeparator();
        add(QStringLiteral("Show in Folder"), [c] {
            if (c)
                c->revealInFinder();
        });
        // The URL is copied into the action, so Convert… acts on the file that was in view when
        // the menu opened, even if the entry changes afterwards.
        const QUrl file = entry->url;
        add(QStringLiteral("Convert…"), [c, file] {
            // convert() returns a message only when it refuses. That message is shown as a toast
            // if the controller still exists.
            if (const auto refused = ConverterHandOff::convert(file); refused && c)
                c->showToast(*refused);
        });
        add(QStringLiteral("Move to Trash"), [c] {
            if (c)
                c->trashCurrent();
        });
    }
}

} // namespace PlayerContextMenu
