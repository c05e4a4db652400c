#pragma once

#include "media/ui/BarGeometry.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class MediaAdjustPanel;
class MediaBar;
class MediaOverlay;
class MediaPlayerController;
class MediaSideArrow;
class MediaStageView;
class QVariantAnimation;

// A player window's content, bottom to top: the stage filling it, the overlay, the two side
// arrows 14 points inside the edges, and the control bar, which the user can drag anywhere and
// which is kept inside after every resize, full-screen change and drag step. The bar's place is
// remembered as fractions of the content size under "fx.player.barPosition". Main thread.
class PlayerRootView : public QWidget {
    Q_OBJECT

public:
    PlayerRootView(MediaPlayerController& controller, QWidget* parent = nullptr);

    MediaStageView* stage() const { return m_stage; }
    MediaBar* bar() const { return m_bar; }
    MediaAdjustPanel* adjustPanel() const { return m_adjust; }
    BarGeometry::Place barPlace() const { return m_place; }

    // Bar placement.
    void placeBar();
    void clampBar();
    void dragBar(const QPointF& translation);
    void endBarDrag();
    void resetBar();
    bool pointerIsOverBar(const QPointF& point) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void layoutChildren();
    void applyBar();
    // Fades the bar in or out with the controls, sliding it 10 points up or down.
    void fadeBar(bool shown);
    double barWidth() const;
    void showAdjust();

    QPointer<MediaPlayerController> m_controller;
    MediaStageView* m_stage = nullptr;
    MediaOverlay* m_overlay = nullptr;
    MediaSideArrow* m_previous = nullptr;
    MediaSideArrow* m_next = nullptr;
    MediaBar* m_bar = nullptr;
    MediaAdjustPanel* m_adjust = nullptr;
    BarGeometry::Place m_place;
    std::optional<BarGeometry::Place> m_dragStart;
    QPointer<QVariantAnimation> m_barFade;
    // How far below its place the bar is drawn while it fades out.
    double m_barDrop = 0;
};
