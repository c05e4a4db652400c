/*
 * A floating glass bar of playback controls. Each button and menu action calls the controller and
 * then refocus, so the player's keys work again after a click. Model signals run refresh, which
 * sets visibility by media kind, icons and accessible names. refreshTimes and refreshVolume run on
 * their own for the frequent position and volume changes, and a settings revision reruns
 * refreshSkips. fitControls hides controls in a set order when the bar is too narrow. The bar also
 * handles its own drag through dragged, dragEnded and resetRequested, and sends the wheel over its
 * sliders to seeking, or to passScroll on a picture.
 */
#include "media/ui/MediaBar.h"

#include "common/WindowsSettings.h"
#include "media/audio/PlayerAudioEffects.h"
#include "media/player/controller/MediaPlayerController.h"
#include "media/settings/MediaPlayerSettings.h"
#include "media/ui/MediaStyle.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QSlider>
#include <QToolButton>
#include <QWheelEvent>

#include <cmath>

namespace {

constexpr double kDragSlop = 4;

// The grip at the bar's leading end: a small capsule; the open hand says it can be dragged.
class MediaBarGrip : public QWidget {
public:
    explicit MediaBarGrip(QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("barGrip"));
        // 14 points wide and as tall as the bar's 32-point buttons.
        setFixedSize(14, 32);
        setCursor(Qt::OpenHandCursor);
        setToolTip(QStringLiteral("Drag to move the controls · double-click to put them back"));
        // Presses and drags go on to the bar, which moves itself.
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
    }

protected:
    // Draws a 3×16 rounded capsule centred in the grip, in the secondary colour at 55 % of its
    // alpha.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor color = MediaStyle::secondary();
        color.setAlphaF(color.alphaF() * 0.55);
        QPainterPath capsule;
        capsule.addRoundedRect(QRectF(width() / 2.0 - 1.5, height() / 2.0 - 8, 3, 16), 1.5, 1.5);
        painter.fillPath(capsule, color);
    }
    // Ignored mouse events pass on to the parent bar, whose own handlers record the press and do
    // the dragging.
    void mousePressEvent(QMouseEvent* event) override { event->ignore(); }
    void mouseMoveEvent(QMouseEvent* event) override { event->ignore(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->ignore(); }
};

// The desktop styles page through a slider's track on a left click; the timeline jumps instead.
class JumpingSliderStyle : public QProxyStyle {
public:
    // Owned by the bar, which outlives its slider; drawn like the application's own style.
    explicit JumpingSliderStyle(QObject* owner)
        : QProxyStyle(QApplication::style()->name()) {
        // QWidget::setStyle does not take ownership of the style, so parenting it to the bar is
        // what deletes it.
        setParent(owner);
    }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        // A left click on the track sets the value at the pointer.
        if (hint == SH_Slider_AbsoluteSetButtons)
            return Qt::LeftButton;
        // No button pages through the track, so a click cannot also step the value.
        if (hint == SH_Slider_PageSetButtons)
            return Qt::NoButton;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

QString speedItem(float rate) {
    // Exact comparison: only a rate of exactly 1 is labelled "Normal".
    if (rate == 1.0f)
        return QStringLiteral("Normal");
    // Rates below 1 add " (slow motion)" after the settings label.
    return MediaPlayerSettings::rateLabel(rate) + (rate < 1 ? QStringLiteral(" (slow motion)") : QString());
}

// Takes the font by value and returns the changed copy, leaving the caller's font as it was.
QFont sized(QFont font, double points, QFont::Weight weight) {
    font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}

} // namespace

MediaBar::MediaBar(MediaPlayerController& controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(&controller)
    , m_model(controller.model()) {
    setObjectName(QStringLiteral("mediaBar"));
    MediaStyle::makeDark(this);
    setAttribute(Qt::WA_TranslucentBackground);
    // Children without their own font inherit 11.5-point medium text from the bar.
    setFont(sized(font(), 11.5, QFont::Medium));

    auto* row = new QHBoxLayout(this);
    row->setSpacing(6);
    row->setContentsMargins(5, 4, 10, 4);

    m_grip = new MediaBarGrip(this);
    m_grip->setAccessibleName(QStringLiteral("Move the controls"));
    row->addWidget(m_grip);

    // The skip buttons start with empty help; refreshSkips sets their icons, tooltips and names
    // from the current skip step.
    m_back = button(QStringLiteral("barBack"), 13.5, QString());
    connect(m_back, &QToolButton::clicked, this, [this] {
        // Back uses the same long skip as Forward, negated.
        m_controller->seekBy(-MediaPlayerSettings::longSkip());
        // Gives keyboard focus back to the player after the click.
        m_controller->refocus();
    });
    row->addWidget(m_back);
    m_play = button(QStringLiteral("barPlay"), 17, QStringLiteral("Play / pause (Space, K)"));
    connect(m_play, &QToolButton::clicked, this, [this] {
        m_controller->togglePlay();
        m_controller->refocus();
    });
    row->addWidget(m_play);
    m_forward = button(QStringLiteral("barForward"), 13.5, QString());
    connect(m_forward, &QToolButton::clicked, this, [this] {
        m_controller->seekBy(MediaPlayerSettings::longSkip());
        m_controller->refocus();
    });
    row->addWidget(m_forward);

    // The desktop sans fonts draw digits of equal width by default.
    QFont digits = font();
    // The elapsed and remaining labels both use the bar's font.
    m_elapsed = new QLabel(this);
    m_elapsed->setObjectName(QStringLiteral("barElapsed"));
    m_elapsed->setFont(digits);
    m_elapsed->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(m_elapsed);

    m_position = new QSlider(Qt::Horizontal, this);
    m_position->setObjectName(QStringLiteral("barPosition"));
    m_position->setAccessibleName(QStringLiteral("Position"));
    m_position->setMinimumWidth(70);
    // The timeline never takes focus, so the arrow keys stay with the player.
    m_position->setFocusPolicy(Qt::NoFocus);
    // A click on the track jumps there, as on every player's timeline.
    m_position->setStyle(new JumpingSliderStyle(this));
    // A press on the handle or the track begins a scrub before any movement is reported.
    connect(m_position, &QSlider::sliderPressed, this, [this] { m_controller->beginScrub(); });
    // Every user action (a drag, a click on the track, a key, the wheel) triggers an action; the
    // playback clock only sets the value, which triggers none. A move is part of a scrub that the
    // release ends; any other step is a seek of its own.
    connect(m_position, &QSlider::actionTriggered, this, [this](int action) {
        // The slider works in milliseconds: a position of 90500 seeks to 90.5 seconds.
        const double seconds = m_position->sliderPosition() / 1000.0;
        if (action == QAbstractSlider::SliderMove)
            m_controller->scrubTo(seconds);
        else
            m_controller->seekTo(seconds);
    });
    connect(m_position, &QSlider::sliderReleased, this, [this] {
        // The scrub ends before focus returns to the player.
        m_controller->endScrub();
        m_controller->refocus();
    });
    // Stretch 1 gives the timeline all the width the other controls leave.
    row->addWidget(m_position, 1);

    m_remaining = new QLabel(this);
    m_remaining->setObjectName(QStringLiteral("barRemaining"));
    m_remaining->setFont(digits);
    m_remaining->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(m_remaining);

    m_speed = new QToolButton(this);
    m_speed->setObjectName(QStringLiteral("barSpeed"));
    m_speed->setToolTip(QStringLiteral("Speed (< >)"));
    m_speed->setAutoRaise(true);
    // InstantPopup opens the rate menu on press.
    m_speed->setPopupMode(QToolButton::InstantPopup);
    m_speed->setFont(sized(font(), 11.5, QFont::DemiBold));
    // Without its own text colour in the sheet, the button would take it from the application's
    // style, not from the bar's palette.
    m_speed->setFocusPolicy(Qt::NoFocus);
    // A widget with a style sheet no longer takes its text colour from the bar's dark palette, so
    // the sheet names it; without it "1×" was drawn dark on the dark glass.
    m_speed->setStyleSheet(QStringLiteral("QToolButton { color: %1; } "
                                          "QToolButton::menu-indicator { image: none; width: 0; }")
                               .arg(QColor(Qt::white).name()));
    auto* speeds = new QMenu(m_speed);
    speeds->setObjectName(QStringLiteral("barSpeedMenu"));
    // One menu item per rate in the settings table, each setting that rate and then returning
    // focus.
    for (float rate : MediaPlayerSettings::rates) {
        speeds->addAction(speedItem(rate), this, [this, rate] {
            m_controller->setRate(rate);
            m_controller->refocus();
        });
    }
    m_speed->setMenu(speeds);
    row->addWidget(m_speed);

    // button uses the help text as both tooltip and accessible name; refreshVolume later replaces
    // the accessible name with Mute or Unmute.
    m_mute = button(QStringLiteral("barMute"), 13.5, QStringLiteral("Mute (M) · volume goes up to 200 %"));
    connect(m_mute, &QToolButton::clicked, this, [this] {
        m_controller->toggleMute();
        m_controller->refocus();
    });
    row->addWidget(m_mute);
    m_volume = new QSlider(Qt::Horizontal, this);
    m_volume->setObjectName(QStringLiteral("barVolume"));
    m_volume->setAccessibleName(QStringLiteral("Volume"));
    m_volume->setFixedWidth(66);
    m_volume->setFocusPolicy(Qt::NoFocus);
    // valueChanged also fires for values set in code, so a change is forwarded only during a drag
    // or after a user action has set userMove.
    connect(m_volume, &QSlider::valueChanged, this, [this](int hundredths) {
        if (m_volume->isSliderDown() || m_volume->property("userMove").toBool())
            m_controller->setVolume(hundredths / 100.0, false);
    });
    // actionTriggered comes before the value change it causes, so userMove is already set when
    // valueChanged arrives; refreshVolume clears it again.
    connect(m_volume, &QSlider::actionTriggered, this, [this] { m_volume->setProperty("userMove", true); });
    // Only a drag release returns focus; clicks and steps leave it where it is.
    connect(m_volume, &QSlider::sliderReleased, this, [this] { m_controller->refocus(); });
    row->addWidget(m_volume);
    // Both sliders are filtered so the wheel over them goes to the bar's wheelEvent.
    m_position->installEventFilter(this);
    m_volume->installEventFilter(this);

    m_slideshow = button(QStringLiteral("barSlideshow"), 16, QStringLiteral("Slideshow (Space)"));
    // 16 + 13 + 8 = 37 points, wider than button's usual 16 + 13 = 29.
    m_slideshow->setFixedWidth(16 + 13 + 8);
    connect(m_slideshow, &QToolButton::clicked, this, [this] {
        m_controller->togglePlay();
        m_controller->refocus();
    });
    row->addWidget(m_slideshow);

    m_zoom = new QToolButton(this);
    m_zoom->setObjectName(QStringLiteral("barZoom"));
    // The zoom button shows the current zoom as text and resets it on click; refresh shows it only
    // above 101 %.
    m_zoom->setAccessibleName(QStringLiteral("Reset zoom"));
    m_zoom->setAutoRaise(true);
    m_zoom->setFocusPolicy(Qt::NoFocus);
    m_zoom->setToolTip(QStringLiteral("Reset zoom (0)"));
    QFont zoomFont = sized(font(), 10.5, QFont::DemiBold);
    m_zoom->setFont(zoomFont);
    connect(m_zoom, &QToolButton::clicked, this, [this] {
        m_controller->resetZoom();
        m_controller->refocus();
    });
    row->addWidget(m_zoom);

    m_adjust = button(QStringLiteral("barAdjust"), 13.5,
                      QStringLiteral("Speed, volume boost, equalizer, rotate (A)"));
    // Replaces the accessible name that button set from the help text, dropping the "(A)" key
    // hint.
    m_adjust->setAccessibleName(QStringLiteral("Speed, volume boost, equalizer, rotate"));
    m_adjust->setIcon(MediaStyle::icon(QStringLiteral("slider.horizontal.3"), 14));
    // Only flips the model's showAdjust flag, without a refocus; the panel is shown while that
    // flag is set.
    connect(m_adjust, &QToolButton::clicked, this,
            [this] { m_controller->setShowAdjust(!m_model->showAdjust()); });
    row->addWidget(m_adjust);
    m_rotate = button(QStringLiteral("barRotate"), 13.5, QStringLiteral("Rotate (R, ⇧R)"));
    m_rotate->setIcon(MediaStyle::icon(QStringLiteral("rotate.right"), 14));
    connect(m_rotate, &QToolButton::clicked, this, [this] {
        // Each click adds 90 degrees to the model's rotation; nothing wraps the angle here.
        m_controller->setRotation(m_model->rotation() + 90);
        m_controller->refocus();
    });
    row->addWidget(m_rotate);
    m_fullScreen =
        button(QStringLiteral("barFullScreen"), 13.5, QStringLiteral("Full screen (F, double-click)"));
    connect(m_fullScreen, &QToolButton::clicked, this, [this] {
        m_controller->toggleFullScreen();
        m_controller->refocus();
    });
    row->addWidget(m_fullScreen);

    // The model signals are connected through a const pointer, as they only read.
    const MediaPlayerModel* model = m_model;
    // These signals rerun the whole refresh, including fitControls.
    for (auto signal : {&MediaPlayerModel::kindChanged, &MediaPlayerModel::playingChanged,
                        &MediaPlayerModel::slideshowChanged, &MediaPlayerModel::rateChanged,
                        &MediaPlayerModel::zoomChanged, &MediaPlayerModel::fullScreenChanged,
                        &MediaPlayerModel::effectsAvailableChanged, &MediaPlayerModel::indexChanged})
        connect(model, signal, this, &MediaBar::refresh);
    // Position and duration changes refresh only the times and the timeline.
    connect(model, &MediaPlayerModel::currentChanged, this, &MediaBar::refreshTimes);
    connect(model, &MediaPlayerModel::durationChanged, this, &MediaBar::refreshTimes);
    // Volume and mute changes refresh only the speaker button and the volume slider.
    connect(model, &MediaPlayerModel::volumeChanged, this, &MediaBar::refreshVolume);
    connect(model, &MediaPlayerModel::mutedChanged, this, &MediaBar::refreshVolume);
    // The skip step can change in the window "Media" while a player is open.
    connect(&WindowsSettings::shared(), &WindowsSettings::revisionChanged, this, &MediaBar::refreshSkips);
    // Fills every control once from the model's current state.
    refresh();
}

QString MediaBar::volumeSymbol(bool muted, double volume) {
    // A muted player, or a volume of zero or below, shows the crossed-out speaker.
    if (muted || volume <= 0)
        return QStringLiteral("speaker.slash.fill");
    // Above 1.001 (1.5, say) shows three waves for boost; anything else up to 100 % shows two.
    if (volume > 1.001)
        return QStringLiteral("speaker.wave.3.fill");
    return QStringLiteral("speaker.wave.2.fill");
}

QToolButton* MediaBar::button(const QString& name, double size, const QString& help) {
    auto* b = new QToolButton(this);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setToolTip(help);
    b->setAccessibleName(help);
    // The icon is a square of the rounded symbol size: 13.5 gives 14.
    b->setIconSize(QSize(qRound(size), qRound(size)));
    // The button is the symbol size plus 13 and 32 points tall: 13.5 gives qRound(26.5) = 27.
    b->setFixedSize(qRound(size + 13), 32);
    // Stored so refresh can rebuild the play icon at the same size.
    b->setProperty("symbolSize", size);
    return b;
}

void MediaBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Each resize re-runs fitControls, so controls hide or come back as the width changes.
    fitControls();
}

void MediaBar::fitControls() {
    // Every control dropped last time is shown again before measuring, so a wider bar gets them
    // back.
    for (QWidget* dropped : std::exchange(m_dropped, {}))
        dropped->show();
    // Controls are dropped in this order: volume first, then speed, the skip buttons and elapsed
    // time last.
    for (QWidget* control :
         std::initializer_list<QWidget*>{m_volume, m_speed, m_back, m_forward, m_elapsed}) {
        // Stops as soon as the layout's minimum width fits the bar.
        if (layout()->minimumSize().width() <= width())
            break;
        // A control already hidden by kind (on a picture) is not recorded, so the next fit does
        // not show it.
        if (!control->isHidden()) {
            control->hide();
            m_dropped.append(control);
        }
    }
}

void MediaBar::refresh() {
    // Cleared without showing anything, since the lines below set each control's visibility by
    // kind and fitControls runs again at the end.
    m_dropped.clear();
    const PlayerMediaKind kind = m_model->kind();
    // Every kind other than image counts as playable media.
    const bool media = kind != PlayerMediaKind::image;
    for (QWidget* w : std::initializer_list<QWidget*>{m_back, m_play, m_forward, m_elapsed, m_position,
                                                      m_remaining, m_speed, m_mute, m_volume, m_adjust})
        w->setVisible(media);
    // The slideshow and rotate buttons replace the playback controls on a picture.
    m_slideshow->setVisible(!media);
    m_rotate->setVisible(!media);

    // The play icon is redrawn at the symbolSize stored by button, 17 points.
    const int play = qRound(m_play->property("symbolSize").toDouble());
    m_play->setIcon(MediaStyle::icon(
        m_model->playing() ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"), play));
    // The icon's name is also stored as a property on the button.
    m_play->setProperty("symbol",
                        m_model->playing() ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"));
    m_slideshow->setIcon(MediaStyle::icon(
        m_model->slideshow() ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"), 16));
    // The names say what a press does now, so a screen reader hears the state too.
    m_play->setAccessibleName(m_model->playing() ? QStringLiteral("Pause") : QStringLiteral("Play"));
    m_slideshow->setAccessibleName(m_model->slideshow() ? QStringLiteral("Stop slideshow")
                                                        : QStringLiteral("Start slideshow"));
    m_fullScreen->setAccessibleName(m_model->fullScreen() ? QStringLiteral("Exit full screen")
                                                          : QStringLiteral("Full screen"));
    // The speed button's text and accessible name both come from the settings' rate label.
    m_speed->setAccessibleName(QStringLiteral("Speed ") + MediaPlayerSettings::rateLabel(m_model->rate()));
    m_speed->setText(MediaPlayerSettings::rateLabel(m_model->rate()));
    // The zoom readout shows only above 101 %: a zoom of 1.5 reads "150 %".
    m_zoom->setVisible(m_model->zoom() > 1.01);
    m_zoom->setText(QString::number(qRound(m_model->zoom() * 100)) + QStringLiteral(" %"));
    m_fullScreen->setIcon(MediaStyle::icon(m_model->fullScreen()
                                               ? QStringLiteral("arrow.down.right.and.arrow.up.left")
                                               : QStringLiteral("arrow.up.left.and.arrow.down.right"),
                                           14));
    // The dependent parts are refreshed first, and fitControls runs last because changed texts and
    // visibility change the minimum width.
    refreshSkips();
    refreshTimes();
    refreshVolume();
    fitControls();
}

void MediaBar::refreshSkips() {
    // The same step text goes into both skip buttons' tooltips and accessible names.
    const QString help = MediaPlayerSettings::skipHelp();
    m_back->setIcon(MediaStyle::icon(MediaPlayerSettings::skipSymbol(false), 14));
    m_back->setToolTip(QStringLiteral("Back ") + help + QStringLiteral(" (J, ⇧←)"));
    m_back->setAccessibleName(QStringLiteral("Back ") + help);
    m_forward->setIcon(MediaStyle::icon(MediaPlayerSettings::skipSymbol(true), 14));
    m_forward->setToolTip(QStringLiteral("Forward ") + help + QStringLiteral(" (L, ⇧→)"));
    m_forward->setAccessibleName(QStringLiteral("Forward ") + help);
}

void MediaBar::refreshTimes() {
    const double duration = m_model->duration();
    const double current = m_model->current();
    m_elapsed->setText(MediaPlayerController::clock(current));
    // The remaining time is clamped at zero, so a position past the duration reads "−" followed by
    // the clock for zero.
    m_remaining->setText(QStringLiteral("\u2212") +
                         MediaPlayerController::clock(std::max(duration - current, 0.0)));
    // The range and value are left alone while the user holds the handle, so playback does not
    // pull it from the pointer.
    if (!m_position->isSliderDown()) {
        // The range is in milliseconds, at least 0–1000, so a zero or unknown duration still gives
        // the slider a range.
        m_position->setRange(0, int(std::max(duration, 1.0) * 1000));
        m_position->setValue(int(current * 1000));
    }
    // The slider's value is in milliseconds; a screen reader reads the time instead.
    m_position->setAccessibleDescription(MediaPlayerController::clock(current) + QStringLiteral(" of ") +
                                         MediaPlayerController::clock(duration));
}

void MediaBar::refreshVolume() {
    const bool muted = m_model->muted();
    const double volume = m_model->volume();
    // Without effects, the slider stops at 100 %.
    const double ceiling = m_model->effectsAvailable() ? PlayerAudioEffects::maxBoost : 1.0;
    const QString symbol = volumeSymbol(muted, volume);
    m_mute->setIcon(MediaStyle::icon(symbol, 14));
    m_mute->setProperty("symbol", symbol);
    if (!m_volume->isSliderDown()) {
        // userMove is cleared and signals are blocked, so setting range and value here does not
        // send a volume back to the controller.
        m_volume->setProperty("userMove", false);
        const QSignalBlocker blocker(m_volume);
        // The range is set before the value because setValue clamps: 1.5 with effects needs
        // 0–maxBoost×100 before 150 is set.
        m_volume->setRange(0, qRound(ceiling * 100));
        // A muted player shows the slider at 0 while the model keeps its volume.
        m_volume->setValue(muted ? 0 : qRound(volume * 100));
    }
    // The tooltip shows the stored volume even while muted.
    m_volume->setToolTip(QStringLiteral("Volume ") + QString::number(qRound(volume * 100)) +
                         QStringLiteral(" %"));
    m_volume->setAccessibleDescription(
        muted ? QStringLiteral("muted")
              : QStringLiteral("volume ") + QString::number(qRound(volume * 100)) + QStringLiteral(" %"));
    m_mute->setAccessibleName(muted ? QStringLiteral("Unmute") : QStringLiteral("Mute"));
}

void MediaBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The same glass as the adjust panel, with a 16-point corner radius.
    MediaStyle::paintGlass(painter, rect(), 16);
}

// --- Moving the bar: the drag starts after 4 points, measured in window coordinates.

void MediaBar::mousePressEvent(QMouseEvent* event) {
    // Only the left button starts a possible drag; other buttons leave the recorded press
    // unchanged.
    if (event->button() != Qt::LeftButton)
        return;
    // Window coordinates stay fixed while the bar moves, so offsets measured from this point are
    // not thrown off by the bar's own movement.
    m_pressAt = event->scenePosition();
    m_dragging = false;
}

void MediaBar::mouseMoveEvent(QMouseEvent* event) {
    // Moves count only after a left press on the bar, or one passed on from the grip, and while
    // the button is still held.
    if (!m_pressAt || !(event->buttons() & Qt::LeftButton))
        return;
    const QPointF moved = event->scenePosition() - *m_pressAt;
    // Once dragging, every move is reported, even one that comes back within the slop.
    if (!m_dragging && std::hypot(moved.x(), moved.y()) <= kDragSlop)
        return;
    m_dragging = true;
    // The offset is the total from the press, not the step since the last move.
    Q_EMIT dragged(moved);
}

void MediaBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // Clearing the press means later moves without a new press are ignored.
    m_pressAt.reset();
    if (m_dragging) {
        m_dragging = false;
        // dragEnded is emitted only when the slop was exceeded; a plain click emits nothing.
        Q_EMIT dragEnded();
    }
}

void MediaBar::mouseDoubleClickEvent(QMouseEvent* event) {
    // Only a double click on the grip asks to reset the bar's position; both positions are in the
    // bar's coordinates.
    if (event->button() == Qt::LeftButton && m_grip->geometry().contains(event->position().toPoint()))
        Q_EMIT resetRequested();
}

bool MediaBar::eventFilter(QObject* watched, QEvent* event) {
    // The sliders would take the wheel for themselves; over the bar it seeks (or, on a picture,
    // goes to the stage) wherever the pointer is.
    if (event->type() == QEvent::Wheel && (watched == m_position || watched == m_volume)) {
        // The wheel goes to the bar's own handler, and true stops the slider from receiving it.
        wheelEvent(static_cast<QWheelEvent*>(event));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MediaBar::wheelEvent(QWheelEvent* event) {
    event->accept();
    if (m_model->kind() == PlayerMediaKind::image) {
        // On a picture the wheel goes to passScroll when one is set, and otherwise is dropped.
        if (passScroll)
            passScroll(event);
        return;
    }
    // A non-zero pixel delta means precise (touchpad) scrolling; otherwise the angle is scaled so
    // one notch of 120 becomes 1.0, and 240 becomes 2.
    const QPoint pixels = event->pixelDelta();
    const bool precise = !pixels.isNull();
    const QPointF delta = precise ? QPointF(pixels) : QPointF(event->angleDelta()) / 120.0;
    // The inverted flag tells the controller whether the system reverses the scroll direction.
    m_controller->scrollSeek({delta, precise, event->inverted()});
}
