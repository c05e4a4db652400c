#include "app/ConverterAppDelegate.h"
#include "common/MediaApp.h"
#include "common/QuitSignals.h"
#include "common/ui/FocusRingStyle.h"
#include "converter/queue/ConversionJournal.h"
#include "converter/queue/ConverterPools.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QThreadPool>

int main(int argc, char* argv[]) {
    MediaApp::declare(QStringLiteral("org.halcyrin.QuorvaneConverter"), QStringLiteral("QuorvaneConverter"),
                      QStringLiteral(QC_VERSION), QStringLiteral(QC_BUILD_NUMBER));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QuorvaneConverter"));
    QApplication::setOrganizationName(QStringLiteral("Halcyrin"));
    QApplication::setApplicationVersion(QStringLiteral(QC_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("org.halcyrin.QuorvaneConverter"));
    // Without a desktop session (a bare X server, a minimal window manager) the theme may be
    // unset: Adwaita still gives file icons.
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    // The keyboard's place ringed in the suite's violet on every control.
    FocusRingStyle::install(QColor(0x6D, 0x4A, 0xE8), QColor(0xA7, 0x8B, 0xFA));
    // The converter lives on without a window; a later launch brings the window back.
    QApplication::setQuitOnLastWindowClosed(false);

    const QStringList arguments = QApplication::arguments().mid(1);
    if (ConverterAppDelegate::handOverToRunningInstance(arguments, QDir::currentPath()))
        return 0;

    ConverterAppDelegate::shared().didFinishLaunching(arguments, QDir::currentPath());
    QuitSignals::install(&app, [](int) { ConverterAppDelegate::shared().terminate(); });
    const int status = app.exec();
    // A size measurement was told to stop when the application began to quit, stopped pictures
    // end at their next step, and outputs being named or removed finish; what is still
    // unfinished after that is removed now, not left for a later start.
    ConverterPools::measurements()->waitForDone(5000);
    ConverterPools::pictures()->waitForDone(5000);
    ConverterPools::files()->waitForDone(10000);
    ConversionJournal::shared().discardUnfinished();
    return status;
}
