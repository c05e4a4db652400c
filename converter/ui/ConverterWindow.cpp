/*
 * Keeps one converter window for the process: `show` adds any local files to the shared model,
 * makes the window on its first call, and brings it forward, out of minimised. The window sits
 * behind a guarded pointer and is not deleted on close, so a close saves its frame and only hides
 * it. A menu installer set before the window is made runs in its constructor. The frame is stored
 * as saved geometry and restored bounded to the current screen, or falls back to a default size
 * centred on the primary screen.
 */
#include "converter/ui/ConverterWindow.h"

#include "common/UserDefaults.h"
#include "converter/queue/ConverterModel.h"
#include "converter/ui/ConverterView.h"
#include "converter/ui/FileChooser.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

namespace {

// The window's saved frame, under its autosave name.
const QString kFrameKey = QStringLiteral("fx.windowFrame.HalcyrinConverter");

QPointer<ConverterWindow>& live() {
    // A QPointer, so it turns null if the window is ever destroyed and `show` then makes a new
    // one.
    static QPointer<ConverterWindow> window;
    return window;
}

std::function<void(QMainWindow*)>& menuInstaller() {
    static std::function<void(QMainWindow*)> install;
    return install;
}

} // namespace

ConverterWindow::ConverterWindow() {
    setObjectName(QStringLiteral("converterWindow"));
    setWindowTitle(QStringLiteral("Converter"));
    setMinimumSize(600, 420);
    // Closing hides instead of deleting, so `live()` keeps pointing at the same window.
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_view = new ConverterView(ConverterModel::shared(), this);
    setCentralWidget(m_view);
    if (menuInstaller())
        menuInstaller()(this);
    restoreFrame();
}

ConverterWindow* ConverterWindow::current() {
    return live().data();
}

void ConverterWindow::show(const QList<QUrl>& adding) {
    QStringList paths;
    for (const QUrl& url : adding) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths.append(url.toLocalFile());
    }
    if (!paths.isEmpty())
        ConverterModel::shared().add(paths);
    if (!live())
        live() = new ConverterWindow;
    ConverterWindow* window = live();
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    // Qualified because this class's static `show` hides the base one.
    window->QMainWindow::show();
    window->m_view->refresh();
    window->raise();
    window->activateWindow();
}

void ConverterWindow::chooseAndShow() {
    // Parented to the window when one exists, otherwise to nothing.
    auto* chooser = new FileChooser(FileChooser::Mode::filesAndFolders, choosePanelMessage, live());
    // The chooser is the receiver, so the connection ends with it.
    QObject::connect(chooser, &FileChooser::chosen, chooser, [](const QStringList& paths) {
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls.append(QUrl::fromLocalFile(path));
        show(urls);
    });
    chooser->open();
    chooser->raise();
    chooser->activateWindow();
}

void ConverterWindow::setMenuInstaller(std::function<void(QMainWindow*)> install) {
    menuInstaller() = std::move(install);
}

void ConverterWindow::closeEvent(QCloseEvent* event) {
    saveFrame();
    ConverterModel::shared().clearFinished();
    // Hidden, not destroyed: the same window comes back at the same place.
    event->accept();
}

void ConverterWindow::saveFrame() {
    UserDefaults::media().setData(kFrameKey, saveGeometry());
}

void ConverterWindow::restoreFrame() {
    const QByteArray frame = UserDefaults::media().data(kFrameKey);
    // A stored frame that fails to restore falls through to the default size and centring.
    if (!frame.isEmpty() && restoreGeometry(frame)) {
        // Saved on a larger screen, or at a smaller scale: never larger than the screen now.
        if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
            resize(size().boundedTo(screen->availableGeometry().size()));
        return;
    }
    // 800 by 720 first, then shrunk to the primary screen's available area and centred on it.
    resize(800, 720);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // At 200 % a 720-point window is taller than many screens: it opens as tall as there is.
        resize(size().boundedTo(area.size()));
        QRect frameRect(QPoint(0, 0), size());
        frameRect.moveCenter(area.center());
        move(frameRect.topLeft());
    }
}
