/*
 * Sets up pam_wrapper for child processes. A scope object writes a pam_matrix password file and,
 * optionally, a service file into its temporary folder, then exports the preload and
 * service-folder variables; the destructor removes them. Only processes started while the scope
 * lives pick up the wrapper, since a preload is read when a process starts.
 */
#include "support/PamWrapper.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

// Tries the multiarch folders before the generic ones and returns the first hit; `name` may
// include a subfolder, as pam_matrix's does.
QString PamWrapperScope::findLibrary(const QString& name) {
    for (const QString& folder :
         {QStringLiteral("/usr/lib/x86_64-linux-gnu"), QStringLiteral("/usr/lib/aarch64-linux-gnu"),
          QStringLiteral("/usr/lib64"), QStringLiteral("/usr/lib")}) {
        if (QFile::exists(folder + QLatin1Char('/') + name))
            return folder + QLatin1Char('/') + name;
    }
    return {};
}

QString PamWrapperScope::currentUser() {
    const passwd* entry = getpwuid(getuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

PamWrapperScope::PamWrapperScope(bool withService, const QString& service, const QString& password,
                                 const QString& first) {
    const QString wrapper = findLibrary(QStringLiteral("libpam_wrapper.so"));
    const QString matrix = findLibrary(QStringLiteral("pam_wrapper/pam_matrix.so"));
    // A missing library marks the test failed, but construction goes on with empty paths.
    EXPECT_FALSE(wrapper.isEmpty() || matrix.isEmpty())
        << "libpam-wrapper is missing (scripts/deps/test.txt)";
    const QString services = m_folder.filePath(QStringLiteral("services"));
    QDir().mkpath(services);
    // One line, user:password:service, for pam_matrix's passdb option.
    const QString passwords = TestSupport::writeFile(
        m_folder.filePath(QStringLiteral("passdb")),
        (currentUser() + QLatin1Char(':') + password + QLatin1Char(':') + service + QLatin1Char('\n'))
            .toUtf8());
    if (withService) {
        // One module line serves both the auth and account stacks; `first` goes in front of "auth"
        // as given, so it must end with its own newline.
        const QString line = QStringLiteral(" required %1 passdb=%2\n").arg(matrix, passwords);
        TestSupport::writeFile(
            services + QLatin1Char('/') + service,
            (first + QStringLiteral("auth") + line + QStringLiteral("account") + line).toUtf8());
    }
    qputenv("LD_PRELOAD", wrapper.toUtf8());
    qputenv("PAM_WRAPPER", "1");
    qputenv("PAM_WRAPPER_SERVICE_DIR", services.toUtf8());
}

PamWrapperScope::~PamWrapperScope() {
    qunsetenv("LD_PRELOAD");
    qunsetenv("PAM_WRAPPER");
    qunsetenv("PAM_WRAPPER_SERVICE_DIR");
}
