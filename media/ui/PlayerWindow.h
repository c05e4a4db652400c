#pragma once

#include "media/player/stage/MediaPlayerWindow.h"

#include <QPointer>
#include <QWidget>

class MediaPlayerController;
class MediaStageView;
class PlayerRootView;

// A player window: a top-level window around the player's views, which the controller drives
// through the MediaPlayerWindow interface (titles, fitting, full screen, the pointer, focus).
// Deleted when closed; the controller hears about it once through windowClosed().
class PlayerWindow : public QWidget, public MediaPlayerWindow {
    Q_OBJECT

public:
    explicit PlayerWindow(MediaPlayerController& controller);
    ~PlayerWindow() override;

    PlayerRootView* root() const { return m_root; }
    MediaStageView* stage() const;

    // MediaPlayerWindow
    void setTitles(const QString& title, const QString& subtitle) override;
    void setRepresentedFile(const QUrl& file) override;
    void fitToMedia(const QSize& mediaSize) override;
    bool isFullScreen() const override;
    void setFullScreen(bool on) override;
    void hidePointerUntilMoved() override;
    void showPointer() override;
    void focusStage() override;
    void present() override;
    void close() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<MediaPlayerController> m_controller;
    PlayerRootView* m_root = nullptr;
    bool m_pointerHidden = false;
    bool m_closed = false;
};
