#include "app/SingleInstance.h"
#include "app/halcyrin/HalcyrinAppDelegate.h"
#include "common/MediaApp.h"
#include "common/QuitSignals.h"
#include "common/ui/FocusRingStyle.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>

#include <cstdlib>

#include <unistd.h>

int main(int argc, char* argv[]) {
    HalcyrinAppDelegate::findOwnDesktopEntry();
    MediaApp::declare(MediaApp::halcyrinID, QStringLiteral("Halcyrin"), QStringLiteral(QC_VERSION),
                      QStringLiteral(QC_BUILD_NUMBER));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Halcyrin"));
    QApplication::setOrganizationName(QStringLiteral("Halcyrin"));
    QApplication::setApplicationVersion(QStringLiteral(QC_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("org.halcyrin.Halcyrin"));
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    // The keyboard's place ringed in the suite's violet on every control.
    FocusRingStyle::install(QColor(0x6D, 0x4A, 0xE8), QColor(0xA7, 0x8B, 0xFA));

    // From argv's bytes (Qt has taken its own options out): a file name that does not decode as
    // text still names its file.
    QList<QByteArray> given;
    for (int i = 1; i < argc; ++i)
        given.append(QByteArray(argv[i]));
    QByteArray workingFolder = QFile::encodeName(QDir::currentPath());
    if (char* folder = ::getcwd(nullptr, 0)) {
        workingFolder = folder;
        std::free(folder);
    }
    const QStringList arguments = SingleInstance::argumentsFromBytes(given, workingFolder);
    if (HalcyrinAppDelegate::handOverToRunningInstance(arguments, QDir::currentPath()))
        return 0;

    HalcyrinAppDelegate::shared().didFinishLaunching(arguments, QDir::currentPath());
    QuitSignals::install(&app, [](int) { HalcyrinAppDelegate::shared().quit(); });
    return app.exec();
}
