#pragma once

#include "media/player/stage/MediaStage.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class MediaPlayerController;
class QMenu;
class QVariantAnimation;

// The surface that shows the picture, the song's artwork or the video's newest frame, drawn with
// the content transform (rotation, zoom, pan), and that turns mouse, trackpad, wheel and key
// input into controller calls. Keeps only the transform and gesture bookkeeping. Main thread.
class MediaStageView : public QWidget, public MediaStage {
    Q_OBJECT

public:
    explicit MediaStageView(QWidget* parent = nullptr);
    ~MediaStageView() override;

    void setController(MediaPlayerController* controller);
    MediaPlayerController* controller() const;
    // Whether a point (stage coordinates) is over or near the control bar; set by the window.
    void setBarHitTest(std::function<bool(const QPointF&)> test) { m_barHitTest = std::move(test); }
    // Builds the context menu into `menu` for the entry in view (the window adds what the stage
    // cannot do itself: revealing and converting the file).
    std::function<void(QMenu* menu)> contextMenuBuilder;
    // Where the control bar is (global coordinates), for the menu the keyboard opens; none
    // opens it in the middle of the stage.
    std::function<QRect()> barRect;

    // MediaStage
    void showVideo() override;
    void presentFrame(const MediaVideoFrame& frame) override;
    void showImage(const QImage& image, bool isArtwork) override;
    void resetZoom(bool animated) override;
    void setRotation(int degrees, bool animated) override;
    void zoomBy(double factor, std::optional<QPointF> around = std::nullopt) override;
    bool pointerOverControls() const override { return m_pointerOverControls; }
    void showDetail(const QImage& detail, const QRectF& region) override;

    double zoom() const { return m_zoom; }
    QPointF offset() const { return m_offset; }
    int turned() const { return m_turned; }
    bool clickPending() const { return m_clickWork.isActive(); }
    // Tests: the full-detail part drawn over a zoomed picture, and which part it is.
    QImage detail() const { return m_detail; }
    QRectF detailRegion() const { return m_detailRegion; }

    // Benchmarks: frames handed over, distinct frames drawn, and the time each drawing took.
    quint64 framesPresented() const { return m_framesPresented; }
    quint64 framesDrawn() const { return m_framesDrawn; }
    std::function<void(qint64 nanoseconds)> drawObserver;

    // The wheel and trackpad handling, also used for scrolls over the bar on a picture.
    void scroll(QWheelEvent* event);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void reportZoom();
    // The zoom or the pan changed: the detail drawn no longer fits, and a new one is asked for
    // once the view has settled.
    void viewChanged();
    void askForDetail();
    void stopAnimation();
    void showContextMenu(const QPoint& globalPos);
    // The menu from the Menu key or Shift+F10: above the control bar, or below it without room.
    void showKeyboardMenu();
    // Milliseconds on the clock the scroll events are measured by.
    quint64 scrollClock(const QWheelEvent* event);

    QPointer<MediaPlayerController> m_controller;
    std::function<bool(const QPointF&)> m_barHitTest;

    QImage m_picture;
    bool m_isArtwork = false;
    // No picture for a song: the music symbol is drawn instead.
    bool m_note = false;
    bool m_video = false;
    MediaVideoFrame m_frame;

    double m_zoom = 1;
    QPointF m_offset;
    double m_swipe = 0;
    bool m_swipeDone = false;
    // When the last trackpad scroll event came, to find where unphased gestures end.
    std::optional<quint64> m_lastPreciseScroll;
    QElapsedTimer m_scrollClock;
    int m_turned = 0;
    // The angle on screen, which trails `m_turned` while a rotation animates.
    double m_shownTurn = 0;
    QTimer m_clickWork;
    QImage m_detail;
    QRectF m_detailRegion;
    QTimer m_detailWork;
    std::optional<std::pair<QPointF, QPointF>> m_dragStart;
    bool m_pointerOverControls = false;
    QVariantAnimation* m_animation = nullptr;

    quint64 m_framesPresented = 0;
    quint64 m_framesDrawn = 0;
    quint64 m_lastDrawn = 0; // the m_framesPresented count of the frame drawn last
};
