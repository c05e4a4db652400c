#pragma once

#include <QSize>
#include <QString>
#include <QUrl>

// What the player controller needs from its window, besides the stage: titles, fitting to the
// media, full screen, the pointer and closing. The window of the player's views implements it;
// without one (tests, benchmarks) the controller runs headless. Main thread only; the controller
// never owns it. The window reports back through the controller's windowClosed() and
// fullScreenChanged(bool).
class MediaPlayerWindow {
public:
    virtual ~MediaPlayerWindow() = default;

    // The entry's name and the "3 of 12" position (empty for a single entry).
    virtual void setTitles(const QString& title, const QString& subtitle) = 0;
    // The local file the window shows (empty URL for a server stream).
    virtual void setRepresentedFile(const QUrl& file) = 0;
    // Fits the window to media of this size (already swapped for a quarter-turn rotation); the
    // controller calls it at most once per window, never in full screen.
    virtual void fitToMedia(const QSize& mediaSize) = 0;
    virtual bool isFullScreen() const = 0;
    virtual void setFullScreen(bool on) = 0;
    // Hides the mouse pointer over the window until it moves (full screen, controls hidden).
    virtual void hidePointerUntilMoved() = 0;
    virtual void showPointer() = 0;
    // Gives the keyboard back to the stage on the next turn of the event loop.
    virtual void focusStage() = 0;
    // Shows the window and brings it to the front.
    virtual void present() = 0;
    // Closes the window; it then calls the controller's windowClosed().
    virtual void close() = 0;
};
