/*
 * Shows the player's current media and turns input into controller calls. The MediaStage calls set
 * what paintEvent draws. The transform calls change the zoom, offset and turn, then report the
 * zoom and restart the detail timer through viewChanged. Once a zoomed still picture rests,
 * askForDetail asks the controller for a sharper crop, which comes back through showDetail and is
 * drawn over the fitted picture. Mouse, wheel, gesture and key events either pan and zoom here or
 * call the controller.
 */
#include "media/ui/MediaStageView.h"

#include "media/player/controller/MediaPlayerController.h"
#include "media/ui/MediaStyle.h"
#include "media/ui/StageGeometry.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleHints>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <cmath>

namespace {

// A press that moves further than this is a drag, not a click.
constexpr double kDragSlop = 4;
// Horizontal trackpad travel that steps to the next or previous file.
constexpr double kSwipeDistance = 90;
// Without scroll phases (X11 delivers trackpad scrolling as bare pixel deltas), a pause this long
// between two scroll events ends one gesture and starts the next.
constexpr quint64 kGesturePauseMs = 300;
constexpr int kZoomResetMs = 220;
constexpr int kRotateMs = 250;

} // namespace

MediaStageView::MediaStageView(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("mediaStage"));
    // Strong focus lets key presses reach keyPressEvent, and showEvent takes focus as soon as the
    // stage appears.
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // Every paint starts by filling the whole rectangle with black, so Qt need not clear the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_AcceptTouchEvents, false);
    // Full detail is asked for once a zoom or a pan has rested this long.
    m_detailWork.setSingleShot(true);
    m_detailWork.setInterval(150);
    connect(&m_detailWork, &QTimer::timeout, this, &MediaStageView::askForDetail);
    m_clickWork.setSingleShot(true);
    // Fires only if no double click stopped it within the double-click interval that
    // mousePressEvent starts it with.
    connect(&m_clickWork, &QTimer::timeout, this, [this] {
        if (m_controller)
            m_controller->togglePlay();
    });
}

MediaStageView::~MediaStageView() {
    stopAnimation();
}

MediaPlayerController* MediaStageView::controller() const {
    return m_controller;
}

void MediaStageView::setController(MediaPlayerController* controller) {
    m_controller = controller;
}

void MediaStageView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Taking focus on show lets keys work without a click on the stage first.
    setFocus(Qt::OtherFocusReason);
}

// --- What is shown

void MediaStageView::showVideo() {
    // Drops the still picture and any old frame, so the stage stays black until the first
    // presentFrame.
    m_picture = QImage();
    m_detail = QImage();
    m_isArtwork = false;
    m_note = false;
    m_video = true;
    m_frame = {};
    update();
}

void MediaStageView::presentFrame(const MediaVideoFrame& frame) {
    m_video = true;
    m_frame = frame;
    // The running count lets paintEvent tell a new frame from a repaint of the same one.
    ++m_framesPresented;
    update();
}

void MediaStageView::showImage(const QImage& image, bool isArtwork) {
    m_video = false;
    m_detail = QImage();
    m_frame = {};
    m_picture = image;
    // A non-null image with isArtwork is drawn as a square cover. A null one with isArtwork gives
    // the music note. Without isArtwork the image is a plain picture, fitted and zoomable.
    m_isArtwork = isArtwork && !image.isNull();
    // A song without a cover (or a stream) shows the music symbol, never a black window.
    m_note = isArtwork && image.isNull();
    update();
}

// --- Transform

void MediaStageView::stopAnimation() {
    // Deleting the animation, not only stopping it, drops its connections, so an interrupted zoom
    // reset's finished handler can never run later.
    if (m_animation) {
        m_animation->stop();
        delete m_animation;
        m_animation = nullptr;
    }
}

void MediaStageView::reportZoom() {
    if (m_controller)
        m_controller->zoomChanged(m_zoom);
    viewChanged();
}

void MediaStageView::viewChanged() {
    // The old crop matches the previous zoom and pan, so it is dropped at once, and the plain
    // picture is drawn until a new crop arrives.
    m_detail = QImage();
    // Detail is wanted only for a still, non-artwork picture zoomed past the snap level.
    // Restarting the single-shot timer on each change delays the request until 150 ms pass without
    // one.
    if (m_zoom > StageGeometry::snapZoom && !m_video && !m_picture.isNull() && !m_isArtwork)
        m_detailWork.start();
    else
        m_detailWork.stop();
}

void MediaStageView::askForDetail() {
    // Rechecks the same conditions, since the content or the zoom may have changed while the timer
    // ran.
    if (!m_controller || m_video || m_picture.isNull() || m_isArtwork || m_zoom <= StageGeometry::snapZoom)
        return;
    // The part of the picture in view, in the picture's own proportions, and the pixels it
    // covers on screen.
    const QSizeF view = size();
    const QSizeF content = StageGeometry::contentSize(view, m_turned);
    const QRectF box(-content.width() / 2, -content.height() / 2, content.width(), content.height());
    const QRectF picture = StageGeometry::fitted(m_picture.size(), box);
    const QTransform shown = StageGeometry::contentTransform(view, m_zoom, m_offset, m_turned);
    // Maps the widget's rectangle back into content coordinates and keeps only the part that lies
    // on the picture.
    const QRectF visible = shown.inverted().mapRect(QRectF(QPointF(), view)).intersected(picture);
    if (visible.isEmpty() || picture.isEmpty())
        return;
    // The region is expressed as fractions of the picture. For a picture 1000 wide starting at x
    // −500, a visible span from −100 to 150 gives x 0.4 and width 0.25.
    const QRectF region((visible.x() - picture.x()) / picture.width(),
                        (visible.y() - picture.y()) / picture.height(), visible.width() / picture.width(),
                        visible.height() / picture.height());
    // On-screen size times the device pixel ratio, so the crop is rendered for physical pixels on
    // dense screens.
    const QSizeF pixels = shown.mapRect(visible).size() * devicePixelRatioF();
    m_controller->pictureDetailWanted(region, pixels.toSize());
}

void MediaStageView::showDetail(const QImage& detail, const QRectF& region) {
    // A reply that arrives after switching to video, clearing the picture or zooming back out is
    // dropped.
    if (m_video || m_picture.isNull() || m_zoom <= StageGeometry::snapZoom)
        return;
    m_detail = detail;
    m_detailRegion = region;
    update();
}

void MediaStageView::resetZoom(bool animated) {
    stopAnimation();
    const double fromZoom = m_zoom;
    const QPointF fromOffset = m_offset;
    m_zoom = 1;
    m_offset = {};
    // Animates only when there is something to undo; at zoom 1 with no pan it just repaints and
    // reports.
    if (animated && (fromZoom != 1 || !fromOffset.isNull())) {
        // The animation only draws the way back; the values are already final.
        m_animation = new QVariantAnimation(this);
        m_animation->setDuration(kZoomResetMs);
        m_animation->setStartValue(0.0);
        m_animation->setEndValue(1.0);
        m_animation->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_animation, &QVariantAnimation::valueChanged, this,
                [this, fromZoom, fromOffset](const QVariant& v) {
                    const double t = v.toDouble();
                    // t runs from 0 to 1: starting at zoom 3, t 0.5 draws zoom 2 and half the old
                    // pan.
                    m_zoom = fromZoom + (1 - fromZoom) * t;
                    m_offset = fromOffset * (1 - t);
                    update();
                });
        // Sets the exact end values, since the last interpolated step may not land on exactly 1 in
        // floating point.
        connect(m_animation, &QVariantAnimation::finished, this, [this] {
            m_zoom = 1;
            m_offset = {};
            update();
        });
        m_animation->start();
    }
    update();
    reportZoom();
}

void MediaStageView::setRotation(int degrees, bool animated) {
    stopAnimation();
    const double from = m_shownTurn;
    // m_turned accumulates the step returned by StageGeometry::shortestTurn instead of being set
    // to degrees, so the animation runs between the old and the new totals.
    m_turned += StageGeometry::shortestTurn(m_turned, degrees);
    // Any rotation also ends the zoom and pan.
    m_zoom = 1;
    m_offset = {};
    m_shownTurn = m_turned;
    if (animated && from != m_turned) {
        // The drawn angle starts where the screen currently is, even in the middle of an earlier
        // rotation, and animates to the new total.
        m_shownTurn = from;
        m_animation = new QVariantAnimation(this);
        m_animation->setDuration(kRotateMs);
        m_animation->setStartValue(from);
        m_animation->setEndValue(double(m_turned));
        m_animation->setEasingCurve(QEasingCurve::InOutQuad);
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_shownTurn = v.toDouble();
            update();
        });
        m_animation->start();
    }
    update();
    reportZoom();
}

void MediaStageView::zoomBy(double factor, std::optional<QPointF> around) {
    stopAnimation();
    // An interrupted rotation would otherwise stay drawn partway round, so the drawn angle snaps
    // to the target.
    m_shownTurn = m_turned;
    const StageGeometry::Zoom next = StageGeometry::zoomBy(m_zoom, m_offset, factor, around, size());
    // When nothing changes, for example at a zoom limit, the view and the controller are left
    // untouched.
    if (!next.changed)
        return;
    m_zoom = next.zoom;
    m_offset = next.offset;
    update();
    reportZoom();
}

// --- Drawing

void MediaStageView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A different window size allows a different pan at the same zoom, so the offset is clamped
    // again.
    m_offset = StageGeometry::clampOffset(m_offset, size(), m_zoom);
    viewChanged();
}

void MediaStageView::paintEvent(QPaintEvent*) {
    QElapsedTimer timer;
    // Timing runs only while a benchmark observer is set.
    if (drawObserver)
        timer.start();
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const QSizeF view = size();
    // The box uses m_turned while the transform uses m_shownTurn, so during a rotation the box
    // already has its final proportions.
    const QSizeF content = StageGeometry::contentSize(view, m_turned);
    const QRectF box(-content.width() / 2, -content.height() / 2, content.width(), content.height());
    painter.setTransform(StageGeometry::contentTransform(view, m_zoom, m_offset, m_shownTurn));

    if (m_video) {
        if (!m_frame.isNull()) {
            // Frames come thirty times a second: a plain scale keeps each drawing within a few
            // milliseconds, and moving pictures hide its edges.
            const bool still = m_zoom > 1.001;
            // Smoothing is on only past zoom 1.001, where scaled-up pixels would show; at fit size
            // the faster scale is used.
            painter.setRenderHint(QPainter::SmoothPixmapTransform, still);
            painter.drawImage(StageGeometry::fitted(m_frame.displaySize(), box), m_frame.image);
            // Each frame counts once: drawing the same one again (an expose, the bar fading over
            // it) must not hide a frame that was replaced before it was drawn.
            if (m_lastDrawn != m_framesPresented) {
                m_lastDrawn = m_framesPresented;
                ++m_framesDrawn;
            }
        }
    } else if (!m_picture.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (m_isArtwork) {
            // Artwork fits a square of 55% of the shorter side. In an 800 × 600 view s is 330, and
            // a 600 × 300 cover becomes 330 × 165 inside it. max(…, 1) guards against a zero
            // width.
            const double s = std::min(view.width(), view.height()) * 0.55;
            const QSizeF art(s, m_picture.height() * s / std::max(m_picture.width(), 1));
            const QRectF square(-s / 2, -s / 2, s, s);
            painter.drawImage(StageGeometry::fitted(art, square), m_picture);
        } else {
            const QRectF picture = StageGeometry::fitted(m_picture.size(), box);
            painter.drawImage(picture, m_picture);
            if (!m_detail.isNull()) {
                // Maps the fractional region back onto the fitted picture, the reverse of the
                // computation in askForDetail.
                const QRectF part(picture.x() + m_detailRegion.x() * picture.width(),
                                  picture.y() + m_detailRegion.y() * picture.height(),
                                  m_detailRegion.width() * picture.width(),
                                  m_detailRegion.height() * picture.height());
                painter.drawImage(part, m_detail);
            }
        }
    } else if (m_note) {
        // In steps of 16 pixels, so that resizing the window renders only a few sizes.
        const int side = std::max(16, int(std::min(view.width(), view.height()) * 0.3) / 16 * 16);
        const QPixmap note = MediaStyle::symbol(QStringLiteral("music.note"), side, MediaStyle::secondary(),
                                                devicePixelRatioF());
        // Centres the symbol on the content origin, just as the box is centred.
        painter.drawPixmap(QPointF(-side / 2.0, -side / 2.0), note);
    }
    painter.end();
    if (drawObserver)
        drawObserver(timer.nsecsElapsed());
}

// --- Mouse

void MediaStageView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        showContextMenu(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // Records the press point and the pan at that moment; a drag sets the offset relative to both.
    m_dragStart = std::make_pair(event->position(), m_offset);
    // Play or pause only once the second click of a double click can no longer come.
    m_clickWork.start(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

void MediaStageView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    m_clickWork.stop();
    // The second press records a drag start too, so dragging after a double click pans as well.
    m_dragStart = std::make_pair(event->position(), m_offset);
    if (m_controller)
        m_controller->toggleFullScreen();
}

void MediaStageView::mouseMoveEvent(QMouseEvent* event) {
    // Without a left-button drag in progress, movement only updates whether the pointer is over
    // the bar and brings the controls back.
    if (!(event->buttons() & Qt::LeftButton) || !m_dragStart) {
        m_pointerOverControls = m_barHitTest && m_barHitTest(event->position());
        if (m_controller)
            m_controller->showControls();
        return;
    }
    const QPointF moved = event->position() - m_dragStart->first;
    // Moving more than 4 px cancels the pending play or pause, so a drag never also counts as a
    // click.
    if (std::hypot(moved.x(), moved.y()) > kDragSlop)
        m_clickWork.stop();
    // At zoom 1 or below there is nothing to pan, and the drag only cancels the click.
    if (m_zoom > 1) {
        m_offset = StageGeometry::clampOffset(m_dragStart->second + moved, size(), m_zoom);
        setCursor(Qt::ClosedHandCursor);
        viewChanged();
        update();
    }
}

void MediaStageView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    m_dragStart.reset();
    // Drops the closed-hand cursor a pan may have set.
    unsetCursor();
}

void MediaStageView::showContextMenu(const QPoint& globalPos) {
    if (!contextMenuBuilder)
        return;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("stageContextMenu"));
    // The menu deletes itself once closed, so each right click builds a fresh one through
    // contextMenuBuilder.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    contextMenuBuilder(menu);
    menu->popup(globalPos);
}

void MediaStageView::showKeyboardMenu() {
    const QRect bar = barRect ? barRect() : QRect();
    if (bar.isEmpty() || !contextMenuBuilder) {
        showContextMenu(mapToGlobal(rect().center()));
        return;
    }
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("stageContextMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    contextMenuBuilder(menu);
    const int height = menu->sizeHint().height();
    const QRect area = screen() ? screen()->availableGeometry() : QRect();
    // Places the menu's bottom edge on the bar's top edge. If that would rise above the screen's
    // available area, the menu opens just below the bar instead.
    QPoint at(bar.left(), bar.top() - height);
    if (!area.isEmpty() && at.y() < area.top())
        at.setY(bar.bottom() + 1);
    menu->popup(at);
}

// --- Scrolling and gestures

void MediaStageView::wheelEvent(QWheelEvent* event) {
    scroll(event);
    event->accept();
}

void MediaStageView::scroll(QWheelEvent* event) {
    if (!m_controller)
        return;
    MediaPlayerController& controller = *m_controller;
    controller.showControls();
    const MediaPlayerModel& model = *controller.model();
    const bool picture = model.kind() == PlayerMediaKind::image;

    // Trackpads report phases (also on events that carry no distance) and pixel deltas.
    const QPoint pixels = event->pixelDelta();
    if (!pixels.isNull() || event->phase() != Qt::NoScrollPhase) {
        const quint64 now = scrollClock(event);
        // A gesture counts as new when there is no earlier stamp, when 300 ms or more have passed,
        // or when the stamp is earlier than the last one.
        const bool paused = !m_lastPreciseScroll || now - *m_lastPreciseScroll >= kGesturePauseMs ||
                            now < *m_lastPreciseScroll;
        m_lastPreciseScroll = now;
        // While zoomed in, trackpad motion pans by its pixel delta and never swipes.
        if (m_zoom > 1) {
            m_offset = StageGeometry::clampOffset(m_offset + QPointF(pixels), size(), m_zoom);
            viewChanged();
            update();
            return;
        }
        if (event->phase() == Qt::ScrollBegin || (event->phase() == Qt::NoScrollPhase && paused)) {
            m_swipe = 0;
            m_swipeDone = false;
        }
        // Momentum scrolling after the fingers lift, and every event after a completed swipe, are
        // ignored, so one gesture steps at most once.
        if (event->phase() == Qt::ScrollMomentum || m_swipeDone)
            return;
        m_swipe += pixels.x();
        // Only an event that itself moves sideways completes a swipe: the gesture's closing
        // event (no distance at all) must not turn a vertical scroll into a step.
        if (std::abs(m_swipe) > kSwipeDistance && pixels.x() != 0 &&
            std::abs(pixels.x()) >= std::abs(pixels.y())) {
            m_swipeDone = true;
            // A leftward travel beyond 90 px, for example −95, steps forward, and a rightward one
            // steps back.
            controller.step(m_swipe < 0 ? 1 : -1);
        }
        return;
    }

    // A classic wheel: one notch is 120 eighths of a degree.
    const QPointF notches = QPointF(event->angleDelta()) / 120.0;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Over video or audio, Shift or a mostly sideways wheel seeks instead of changing the volume.
    if (!picture && (modifiers & Qt::ShiftModifier || std::abs(notches.x()) > std::abs(notches.y()))) {
        controller.scrollSeek({notches, false, event->inverted()});
        return;
    }
    if (modifiers & (Qt::ControlModifier | Qt::MetaModifier)) {
        // Ctrl or Meta zooms by 15% per notch around the pointer.
        if (notches.y() != 0)
            zoomBy(notches.y() > 0 ? 1.15 : 1 / 1.15, event->position());
        return;
    }
    if (!picture) {
        // Each vertical notch changes the volume by 0.05. On a picture, a wheel turned down steps
        // to the next file.
        controller.setVolume(model.volume() + notches.y() * 0.05, true);
    } else if (notches.y() != 0) {
        controller.step(notches.y() < 0 ? 1 : -1);
    }
}

quint64 MediaStageView::scrollClock(const QWheelEvent* event) {
    // The windowing system stamps its events in milliseconds; events made inside the program
    // carry no stamp, and then the time they arrive is what counts.
    if (event->timestamp() != 0)
        return event->timestamp();
    // The internal clock starts on first use, so unstamped events are measured from then on.
    if (!m_scrollClock.isValid())
        m_scrollClock.start();
    return quint64(m_scrollClock.elapsed());
}

bool MediaStageView::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The pinch value is a relative change, so 0.1 zooms by a factor of 1.1.
            zoomBy(1 + gesture->value(), gesture->position());
            return true;
        }
        if (gesture->gestureType() == Qt::SmartZoomNativeGesture) {
            // Smart zoom toggles: back to fit when zoomed in, otherwise 2× around the gesture
            // point.
            if (m_zoom > 1)
                resetZoom(true);
            else
                zoomBy(2, gesture->position());
            return true;
        }
    }
    return QWidget::event(event);
}

// --- Keys

void MediaStageView::keyPressEvent(QKeyEvent* event) {
    // The menu a right click opens, from the keyboard: the Menu key or Shift+F10.
    if (event->key() == Qt::Key_Menu ||
        (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
        showKeyboardMenu();
        event->accept();
        return;
    }
    // Any other key brings the controls back, and keys the controller does not handle fall through
    // to QWidget.
    if (m_controller) {
        m_controller->showControls();
        if (m_controller->handleKey(event->key(), event->modifiers(), event->text())) {
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}
