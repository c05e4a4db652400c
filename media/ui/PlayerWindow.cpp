/*
 * A top-level window that the controller drives through the MediaPlayerWindow interface. The
 * constructor sizes the window from the primary screen, centres it and fills it with a
 * PlayerRootView. It also watches the stage's mouse moves so that a hidden pointer comes back.
 * Window state changes are passed on as full-screen changes, and a close is reported to the
 * controller at most once.
 */
#include "media/ui/PlayerWindow.h"

#include "media/player/controller/MediaPlayerController.h"
#include "media/ui/MediaStageView.h"
#include "media/ui/PlayerAccessibility.h"
#include "media/ui/PlayerRootView.h"
#include "media/ui/PlayerWindowSize.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

PlayerWindow::PlayerWindow(MediaPlayerController& controller)
    : QWidget(nullptr, Qt::Window)
    , m_controller(&controller) {
    // install() runs its body only once, so constructing further windows is harmless.
    PlayerAccessibility::install();
    setObjectName(QStringLiteral("playerWindow"));
    // Closing deletes the window; the controller is held in a QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(PlayerWindowSize::minimumWidth, PlayerWindowSize::minimumHeight);
    const QScreen* display = QGuiApplication::primaryScreen();
    const QRect area = PlayerWindowSize::orDefault(display ? display->availableGeometry() : QRect());
    resize(PlayerWindowSize::start(area));
    // The window is centred by subtracting half its size from the area's centre.
    move(area.center() - QPoint(width() / 2, height() / 2));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_root = new PlayerRootView(controller, this);
    layout->addWidget(m_root);
    // The filter sees the stage's mouse moves before the stage does.
    m_root->stage()->installEventFilter(this);
}

PlayerWindow::~PlayerWindow() = default;

MediaStageView* PlayerWindow::stage() const {
    return m_root->stage();
}

void PlayerWindow::setTitles(const QString& title, const QString& subtitle) {
    // "Clip" and "3 of 12" make "Clip — 3 of 12". An empty subtitle leaves the title as it is.
    setWindowTitle(subtitle.isEmpty() ? title : title + QStringLiteral(" — ") + subtitle);
    // The stage holds the keys: a screen reader names it after what it shows.
    stage()->setAccessibleName(title);
}

void PlayerWindow::setRepresentedFile(const QUrl& file) {
    // A URL that is not a local file clears the represented path.
    setWindowFilePath(file.isLocalFile() ? file.toLocalFile() : QString());
}

void PlayerWindow::fitToMedia(const QSize& mediaSize) {
    // An empty media size, or full screen, leaves the window as it is.
    if (mediaSize.isEmpty() || isFullScreen())
        return;
    // screen() can be null, so the primary screen is used next. With no screen at all, the default
    // area sets the size but the window is not moved.
    const QScreen* display = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect area = PlayerWindowSize::orDefault(display ? display->availableGeometry() : QRect());
    const QSize fitted = PlayerWindowSize::fitted(mediaSize, area);
    resize(fitted);
    if (display)
        move(area.center() - QPoint(fitted.width() / 2, fitted.height() / 2));
}

bool PlayerWindow::isFullScreen() const {
    return QWidget::isFullScreen();
}

void PlayerWindow::setFullScreen(bool on) {
    // Asking for the current state does nothing.
    if (on == isFullScreen())
        return;
    if (on)
        showFullScreen();
    else
        showNormal();
}

void PlayerWindow::hidePointerUntilMoved() {
    m_pointerHidden = true;
    stage()->setCursor(Qt::BlankCursor);
}

void PlayerWindow::showPointer() {
    // The flag means an ordinary mouse move does not unset the cursor again and again.
    if (!m_pointerHidden)
        return;
    m_pointerHidden = false;
    stage()->unsetCursor();
}

void PlayerWindow::focusStage() {
    QPointer<MediaStageView> target(stage());
    // Focus is set on the next event-loop turn. If the stage is destroyed before then, the
    // QPointer is null and nothing happens.
    QTimer::singleShot(0, this, [target] {
        if (target)
            target->setFocus(Qt::OtherFocusReason);
    });
}

void PlayerWindow::present() {
    show();
    raise();
    activateWindow();
}

void PlayerWindow::close() {
    QWidget::close();
}

void PlayerWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // `m_closed` keeps a second close event from reporting to the controller again.
    if (m_closed)
        return;
    m_closed = true;
    if (m_controller)
        m_controller->windowClosed();
}

void PlayerWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Every window state change reports the current full-screen state, including changes that do
    // not touch full screen.
    if (event->type() == QEvent::WindowStateChange && m_controller)
        m_controller->fullScreenChanged(isFullScreen());
}

bool PlayerWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == stage() && event->type() == QEvent::MouseMove)
        showPointer();
    // The event is not consumed, so the stage still receives the mouse move.
    return QWidget::eventFilter(watched, event);
}
