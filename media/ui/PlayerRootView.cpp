/*
 * Lays out a player's content and keeps its stacking order. The bar's position is `m_place`, a
 * horizontal offset from the centre and an offset of the bar's bottom from the view's bottom.
 * `m_barDrop` is added to that while the bar fades. placeBar() reloads the stored fraction,
 * clampBar() keeps the place inside the content, and applyBar() turns it into geometry. While a
 * drag runs, `m_dragStart` holds the starting place, steps are measured from it and placeBar() is
 * ignored. endBarDrag() saves the result.
 */
#include "media/ui/PlayerRootView.h"

#include "common/UserDefaults.h"
#include "media/player/controller/MediaPlayerController.h"
#include "media/settings/MediaPlayerSettings.h"
#include "media/ui/MediaAdjustPanel.h"
#include "media/ui/MediaBar.h"
#include "media/ui/MediaOverlay.h"
#include "media/ui/MediaSideArrow.h"
#include "media/ui/MediaStageView.h"
#include "media/ui/PlayerContextMenu.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>

namespace {
// How far around the bar the pointer still counts as over it.
constexpr int kBarReach = 24;
// Gap between each side arrow and its edge of the view.
constexpr int kArrowInset = 14;
// Hidden, the bar sits this much lower, fully transparent; it comes back quicker than it goes.
constexpr double kBarHiddenDrop = 10;
constexpr int kBarShowMs = 180;
constexpr int kBarHideMs = 300;
} // namespace

PlayerRootView::PlayerRootView(MediaPlayerController& controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(&controller) {
    setObjectName(QStringLiteral("playerRoot"));
    // paintEvent covers the whole rectangle with black, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_stage = new MediaStageView(this);
    m_stage->setController(&controller);
    // The stage reports points in its own coordinates. They are mapped to this view's coordinates
    // because pointerIsOverBar() compares them with the bar's geometry.
    m_stage->setBarHitTest([this](const QPointF& p) { return pointerIsOverBar(m_stage->mapTo(this, p)); });
    // The bar's rectangle is given in global coordinates and is empty while the bar is hidden.
    m_stage->barRect = [this] {
        return m_bar->isVisible() ? QRect(m_bar->mapToGlobal(QPoint(0, 0)), m_bar->size()) : QRect();
    };
    m_stage->contextMenuBuilder = [this](QMenu* menu) {
        if (m_controller)
            PlayerContextMenu::fill(menu, *m_controller, *m_stage);
    };
    m_overlay = new MediaOverlay(*controller.model(), this);
    m_previous = new MediaSideArrow(controller, false, this);
    m_next = new MediaSideArrow(controller, true, this);
    m_bar = new MediaBar(controller, this);
    // A wheel turned over the bar scrolls the stage.
    m_bar->passScroll = [this](QWheelEvent* event) { m_stage->scroll(event); };
    connect(m_bar, &MediaBar::dragged, this, &PlayerRootView::dragBar);
    connect(m_bar, &MediaBar::dragEnded, this, &PlayerRootView::endBarDrag);
    connect(m_bar, &MediaBar::resetRequested, this, &PlayerRootView::resetBar);
    m_adjust = new MediaAdjustPanel(controller, this);

    const MediaPlayerModel* model = controller.model();
    connect(model, &MediaPlayerModel::controlsVisibleChanged, this,
            [this, model] { fadeBar(model->controlsVisible()); });
    connect(model, &MediaPlayerModel::fullScreenChanged, this, &PlayerRootView::placeBar);
    connect(model, &MediaPlayerModel::kindChanged, this, [this] {
        // The bar's controls change with the kind, and so does its size.
        QTimer::singleShot(0, this, &PlayerRootView::placeBar);
    });
    connect(model, &MediaPlayerModel::showAdjustChanged, this, &PlayerRootView::showAdjust);
    // The first state follows the controls' visibility without animating. A hidden bar starts
    // invisible, takes no clicks and sits 10 points low.
    m_bar->setVisible(model->controlsVisible());
    m_bar->setAttribute(Qt::WA_TransparentForMouseEvents, !model->controlsVisible());
    m_barDrop = model->controlsVisible() ? 0 : kBarHiddenDrop;
}

void PlayerRootView::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), Qt::black);
}

void PlayerRootView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutChildren();
    placeBar();
}

void PlayerRootView::layoutChildren() {
    m_stage->setGeometry(rect());
    m_overlay->setGeometry(rect());
    // The arrows are centred vertically: a height of 600 with an arrow 44 high gives y = 278.
    const int arrowY = (height() - m_previous->height()) / 2;
    m_previous->move(kArrowInset, arrowY);
    m_next->move(width() - kArrowInset - m_next->width(), arrowY);
    // The raise order sets the stacking: overlay over the stage, then the arrows, then the bar on
    // top.
    m_overlay->raise();
    m_previous->raise();
    m_next->raise();
    m_bar->raise();
}

void PlayerRootView::showAdjust() {
    if (!m_controller)
        return;
    const MediaPlayerModel* model = m_controller->model();
    // The panel opens only for video or audio while this view is visible; in every other case it
    // is hidden.
    if (model->showAdjust() && model->kind() != PlayerMediaKind::image && isVisible())
        m_adjust->popUp(m_bar->adjustButton());
    else
        m_adjust->hide();
}

// --- The bar's place

void PlayerRootView::placeBar() {
    // Mid-drag the stored place is stale and would pull the bar back to it.
    if (m_dragStart)
        return;
    const auto stored =
        BarGeometry::parseStored(UserDefaults::media().numbers(MediaPlayerSettings::Keys::barPosition));
    // With no stored place, or one that does not parse, the default Place{} is used.
    m_place = stored ? BarGeometry::fromFraction(*stored, size()) : BarGeometry::Place{};
    clampBar();
}

void PlayerRootView::clampBar() {
    const bool fullScreen = m_controller && m_controller->model()->fullScreen();
    const QSizeF content = size();
    // The clamp uses the width the bar will be given, not its current width.
    const QSizeF barSize(barWidth(), m_bar->sizeHint().height());
    m_place = BarGeometry::clamp(m_place, content, barSize, fullScreen);
    applyBar();
}

double PlayerRootView::barWidth() const {
    // Video and audio bars carry the position slider, which takes whatever width there is.
    const bool picture = m_controller && m_controller->model()->kind() == PlayerMediaKind::image;
    // The bar's width comes from the view's width and the bar's minimum width. The cap is the
    // bar's preferred width for pictures and BarGeometry::maxWidth for everything else.
    return BarGeometry::barWidth(width(), m_bar->minimumSizeHint().width(),
                                 picture ? m_bar->sizeHint().width() : BarGeometry::maxWidth);
}

void PlayerRootView::fadeBar(bool shown) {
    // A running fade is stopped and deleted, so two animations never drive the opacity at once.
    if (m_barFade) {
        m_barFade->stop();
        delete m_barFade;
    }
    // Hidden controls take no clicks from the moment they start to go.
    m_bar->setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    // The opacity effect draws the bar through a picture of its own: it only lives while the
    // bar fades, so that video frames under a shown bar cost nothing extra.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_bar->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(m_bar);
        // A new effect starts at what is on screen: fully opaque if the bar is visible,
        // transparent if it is hidden.
        effect->setOpacity(m_bar->isVisible() ? 1 : 0);
        m_bar->setGraphicsEffect(effect);
    }
    if (shown) {
        // The bar is shown and placed before the fade starts, so it fades in at its stored place.
        m_bar->show();
        placeBar();
    }
    m_barFade = new QVariantAnimation(this);
    m_barFade->setDuration(shown ? kBarShowMs : kBarHideMs);
    // Starting from the current opacity lets a reversal continue smoothly. A bar hidden halfway,
    // at 0.5, fades from 0.5 to 1 over 180 ms.
    m_barFade->setStartValue(effect->opacity());
    m_barFade->setEndValue(shown ? 1.0 : 0.0);
    m_barFade->setEasingCurve(shown ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
    connect(m_barFade, &QVariantAnimation::valueChanged, this, [this, effect](const QVariant& value) {
        effect->setOpacity(value.toDouble());
        // The drop follows the opacity: at 0.4 the bar sits 6 points low.
        m_barDrop = (1 - value.toDouble()) * kBarHiddenDrop;
        applyBar();
    });
    // When the fade ends, a shown bar loses the effect and is drawn directly again. A hidden bar
    // is hidden, which also takes it out of pointerIsOverBar().
    connect(m_barFade, &QVariantAnimation::finished, this, [this, shown] {
        m_barDrop = shown ? 0 : kBarHiddenDrop;
        if (shown)
            m_bar->setGraphicsEffect(nullptr);
        else
            m_bar->hide();
        applyBar();
    });
    m_barFade->start();
}

void PlayerRootView::applyBar() {
    const double w = barWidth();
    const double h = m_bar->sizeHint().height();
    // With a view 1000 wide, place.x of 50 and a bar 600 wide: x = 500 + 50 − 300 = 250.
    const double x = width() / 2.0 + m_place.x - w / 2;
    // The bar's bottom edge sits `bottom` from the view's bottom. With height 800, bottom −20, a
    // bar 60 high and no drop: y = 720.
    const double y = height() + m_place.bottom - h + m_barDrop;
    m_bar->setGeometry(qRound(x), qRound(y), qRound(w), qRound(h));
}

void PlayerRootView::dragBar(const QPointF& translation) {
    // The first step records the starting place, and every translation counts from it rather than
    // adding up step by step.
    if (!m_dragStart)
        m_dragStart = m_place;
    m_place = {m_dragStart->x + translation.x(), m_dragStart->bottom + translation.y()};
    clampBar();
}

void PlayerRootView::endBarDrag() {
    m_dragStart.reset();
    // The place is saved only if it converts to a fraction of the current size.
    if (const auto fraction = BarGeometry::toFraction(m_place, size()))
        UserDefaults::media().setNumbers(MediaPlayerSettings::Keys::barPosition,
                                         BarGeometry::storedValue(*fraction));
    // Focus is handed back through the controller once the drag ends.
    if (m_controller)
        m_controller->refocus();
}

void PlayerRootView::resetBar() {
    // With the key removed, placeBar() falls back to the default Place{}.
    UserDefaults::media().remove(MediaPlayerSettings::Keys::barPosition);
    m_dragStart.reset();
    placeBar();
    if (m_controller)
        m_controller->refocus();
}

bool PlayerRootView::pointerIsOverBar(const QPointF& point) const {
    // A hidden bar never counts. A visible one counts anywhere within 24 pixels of its frame.
    return m_bar->isVisible() &&
           QRectF(m_bar->geometry()).adjusted(-kBarReach, -kBarReach, kBarReach, kBarReach).contains(point);
}
