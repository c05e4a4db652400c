/*
 * Runs the converter application's start-up, reopening and quitting on the main thread.
 * didFinishLaunching logs, starts updates, opens the single-instance channel and the D-Bus
 * service, and defers opening the command-line files to the event loop. Files handed over by later
 * launches and D-Bus convert requests both end in ConverterWindow::show. Quit (requestQuit, which
 * asks while busy) and terminate (which does not ask) both set m_quitting and go through
 * quitWhenStopped. It waits for the model to go idle, or for kStopWaitMs, before quitNow flushes
 * the log and calls m_quit.
 */
#include "app/ConverterAppDelegate.h"

#include "app/About.h"
#include "app/ConverterMenus.h"
#include "app/ConverterService.h"
#include "app/ConverterSettingsView.h"
#include "app/ConverterUpdates.h"
#include "app/SingleInstance.h"
#include "common/Log.h"
#include "common/MediaApp.h"
#include "converter/queue/ConverterModel.h"
#include "converter/ui/ConverterWindow.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSysInfo>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// How long Quit waits for stopped tools to exit and their partial outputs to be deleted.
constexpr int kStopWaitMs = 5000;

} // namespace

ConverterAppDelegate& ConverterAppDelegate::shared() {
    // Made once and parented to qApp, so the application object owns it and deletes it when qApp
    // is destroyed.
    static ConverterAppDelegate* instance = new ConverterAppDelegate(qApp);
    return *instance;
}

ConverterAppDelegate::ConverterAppDelegate(QObject* parent)
    : QObject(parent)
    , m_quit([] { QApplication::quit(); }) {}

ConverterAppDelegate::~ConverterAppDelegate() {
    // showSettings makes the dialog without a parent, so nothing else deletes it; the QPointer
    // reads null if the dialog was already destroyed, which skips the delete.
    if (m_settings)
        delete m_settings.data();
}

bool ConverterAppDelegate::handOverToRunningInstance(const QStringList& arguments,
                                                     const QString& workingFolder) {
    return SingleInstance::handOver(SingleInstance::addressesFromArguments(arguments, workingFolder));
}

QString ConverterAppDelegate::launchLine() {
    // An empty version is shown as "?", giving a line such as "Launched <name> ? on <system
    // name>".
    const QString version =
        MediaApp::shortVersion().isEmpty() ? QStringLiteral("?") : MediaApp::shortVersion();
    return QStringLiteral("Launched ") + MediaApp::name() + QLatin1Char(' ') + version +
           QStringLiteral(" on ") + QSysInfo::prettyProductName();
}

void ConverterAppDelegate::didFinishLaunching(const QStringList& arguments, const QString& workingFolder) {
    Log::info(Log::Area::app, launchLine());
    ConverterUpdates::shared().start();

    m_instance = new SingleInstance(this);
    m_instance->listen();
    // Addresses handed over by a later launch go through open, so only local files reach the
    // window, and an empty list still brings the window back.
    connect(m_instance, &SingleInstance::received, this, [this](const QStringList& addresses) {
        QList<QUrl> urls;
        for (const QString& address : addresses)
            urls.append(QUrl(address));
        open(urls);
    });

    ConverterService& service = ConverterService::shared();
    service.registerOnSessionBus();
    connect(&service, &ConverterService::convert, this,
            [](const QList<QUrl>& files) { ConverterWindow::show(files); });

    // Every converter window calls back here for its menu bar, so windows made later, by any path,
    // get the same menus.
    ConverterWindow::setMenuInstaller([this](QMainWindow* window) { installMenus(window); });
    QList<QUrl> urls;
    for (const QString& address : SingleInstance::addressesFromArguments(arguments, workingFolder))
        urls.append(QUrl(address));
    // A zero timer runs open only after didFinishLaunching returns and the event loop turns; urls
    // is captured by value because the local list goes out of scope.
    QTimer::singleShot(0, this, [this, urls] { open(urls); });
}

void ConverterAppDelegate::open(const QList<QUrl>& urls) {
    QList<QUrl> files;
    for (const QUrl& url : urls) {
        // Web addresses and other non-file URLs are dropped here; ConverterWindow::show still runs
        // with an empty list.
        if (url.isLocalFile())
            files.append(url);
    }
    ConverterWindow::show(files);
}

bool ConverterAppDelegate::shouldTerminate() {
    ConverterModel& model = ConverterModel::shared();
    if (!model.isBusy())
        return true;
    // exec runs a modal nested event loop over the current window; Escape maps to Cancel, and Quit
    // is the default for Return.
    QMessageBox alert(ConverterWindow::current());
    alert.setObjectName(QStringLiteral("quitAlert"));
    alert.setIcon(QMessageBox::Warning);
    alert.setWindowTitle(MediaApp::name());
    alert.setText(QStringLiteral("Stop converting and quit?"));
    alert.setInformativeText(
        QStringLiteral("Files that are still converting won't be finished. Your originals aren't changed."));
    QPushButton* quit = alert.addButton(QStringLiteral("Quit"), QMessageBox::AcceptRole);
    quit->setObjectName(QStringLiteral("quitAlertQuit"));
    QPushButton* cancel = alert.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("quitAlertCancel"));
    alert.setDefaultButton(quit);
    alert.setEscapeButton(cancel);
    alert.exec();
    // Closing the alert in any other way than clicking Quit counts as Cancel and keeps the
    // application running.
    if (alert.clickedButton() != quit)
        return false;
    // Cancelled here, so requestQuit's quitWhenStopped only has to wait for the tools to stop.
    model.cancelAll();
    return true;
}

void ConverterAppDelegate::requestQuit() {
    // Once m_quitting is set, a second Quit while waiting returns at once and never shows the
    // alert again.
    if (m_quitting || !shouldTerminate())
        return;
    m_quitting = true;
    quitWhenStopped();
}

void ConverterAppDelegate::terminate() {
    if (m_quitting)
        return;
    m_quitting = true;
    // No question asked: every conversion is cancelled before the wait begins.
    ConverterModel::shared().cancelAll();
    quitWhenStopped();
}

void ConverterAppDelegate::quitWhenStopped() {
    ConverterModel& model = ConverterModel::shared();
    if (!model.isBusy()) {
        quitNow();
        return;
    }
    // Stopped tools report back within moments; their partial outputs are deleted then. A
    // picture or document that cannot be stopped is not waited for beyond the limit.
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, timer] {
        timer->deleteLater();
        quitNow();
    });
    connect(&model, &ConverterModel::busyChanged, timer, [this, timer](bool busy) {
        if (busy)
            return;
        timer->deleteLater();
        quitNow();
    });
    // kStopWaitMs is 5000, so quitting happens at most five seconds after the cancel, even if the
    // model stays busy.
    timer->start(kStopWaitMs);
}

void ConverterAppDelegate::quitNow() {
    // The log is flushed first so the last lines are written before the event loop ends.
    Log::flush();
    if (m_quit)
        m_quit();
}

void ConverterAppDelegate::setQuitForTesting(std::function<void()> quit) {
    m_quit = std::move(quit);
}

void ConverterAppDelegate::showSettings() {
    if (!m_settings) {
        // Built once and reused; later calls only show, raise and activate the same dialog. It has
        // no parent, which is why the destructor deletes it.
        m_settings = new QDialog;
        m_settings->setObjectName(QStringLiteral("settingsWindow"));
        m_settings->setWindowTitle(QStringLiteral("Settings"));
        auto* layout = new QVBoxLayout(m_settings);
        // Zero margins let the settings view fill the whole dialog.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new ConverterSettingsView(ConverterUpdates::shared(), m_settings));
    }
    m_settings->show();
    m_settings->raise();
    m_settings->activateWindow();
}

void ConverterAppDelegate::showAbout() {
    About::show(ConverterWindow::current());
}

void ConverterAppDelegate::installMenus(QMainWindow* window) {
    ConverterMenus::install(window, *this);
}
