/*
 * Provides polling, file and helper-process utilities for tests. waitFor() keeps the event loop
 * turning while it polls. startHelperTest() reruns this executable with a gtest filter and passes
 * XDG_CONFIG_HOME in QC_TEST_PARENT_CONFIG. The helper then calls joinParentSettings() to adopt
 * that folder.
 */
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>

namespace TestSupport {

bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        // The condition is checked once more after the deadline, so a condition that became true
        // during the last round still counts.
        if (deadline.hasExpired())
            return condition();
        // Events run for up to 20 ms, then a 2 ms sleep, so polling never spins without pausing.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

QString writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed open is ignored, and the path is returned either way.
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

namespace {
const char* const kParentSettings = "QC_TEST_PARENT_CONFIG";
} // namespace

void startHelperTest(QProcess& helper, const QString& test, const QProcessEnvironment& extra) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kParentSettings), qEnvironmentVariable("XDG_CONFIG_HOME"));
    // The extra entries are inserted last, so they can override anything, including the
    // parent-settings variable.
    for (const QString& key : extra.keys())
        environment.insert(key, extra.value(key));
    helper.setProcessEnvironment(environment);
    helper.setProcessChannelMode(QProcess::ForwardedChannels);
    // The helper inherits this process's environment, including DBUS_SESSION_BUS_ADDRESS and
    // QC_TEST_OWN_SESSION_BUS, so its main() joins this bus instead of starting one.
    helper.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + test});
}

int runHelperTest(const QString& test, const QProcessEnvironment& extra, int timeoutMs) {
    QProcess helper;
    startHelperTest(helper, test, extra);
    // The event loop keeps running so that this process can answer the helper meanwhile.
    if (!waitFor([&] { return helper.state() == QProcess::NotRunning; }, timeoutMs)) {
        helper.kill();
        helper.waitForFinished();
        return -1;
    }
    // A crash gives -1, the same value as a timeout.
    return helper.exitStatus() == QProcess::NormalExit ? helper.exitCode() : -1;
}

bool joinParentSettings() {
    const QByteArray parent = qgetenv(kParentSettings);
    // An empty variable means a normal run rather than a helper.
    if (parent.isEmpty())
        return false;
    qputenv("XDG_CONFIG_HOME", parent);
    return true;
}

QString touch(const QString& path, qint64 seconds) {
    writeFile(path, "x");
    // Zero keeps the time the write set. For example, 86400 sets both access and modification
    // times to 86400 seconds after the epoch.
    if (seconds) {
        const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
    }
    return path;
}

} // namespace TestSupport
