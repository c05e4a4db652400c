/*
 * Brings up a private D-Bus bus, an unlocked gnome-keyring and gvfsd in that order, then waits
 * until gvfsd's FUSE mount shows in /proc/self/mounts. The destructor stops gvfsd first, makes
 * sure the FUSE folder is gone, and then stops the keyring. environment() gives commands a test
 * runs the private bus address.
 */
#include "support/GvfsSession.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString kGvfsd = QStringLiteral("/usr/libexec/gvfsd");
const QString kFuseHelper = QStringLiteral("/usr/libexec/gvfsd-fuse");

// Asks the process to end, and kills it only after five seconds; the second wait collects the
// killed process.
void stopProcess(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// The spaces around the folder match it only as a whole field of a mounts line, so a longer path
// that merely begins with the same folder does not count.
bool fuseMounted(const QString& folder) {
    return QString::fromUtf8(TestSupport::readFile(QStringLiteral("/proc/self/mounts")))
        .contains(QLatin1Char(' ') + folder + QLatin1Char(' '));
}

} // namespace

GvfsSession::GvfsSession() = default;

GvfsSession::~GvfsSession() {
    stopProcess(m_gvfsd);
    // The FUSE helper unmounts its folder itself when gvfsd goes; only a stuck one is helped.
    if (!TestSupport::waitFor([&] { return !fuseMounted(fuseFolder()); }, 3000)) {
        QProcess::execute(QStringLiteral("fusermount3"),
                          {QStringLiteral("-u"), QStringLiteral("-z"), fuseFolder()});
    }
    stopProcess(m_keyring);
}

QString GvfsSession::fuseFolder() const {
    // Reads XDG_RUNTIME_DIR on every call, so it must not change between start and the destructor;
    // an unset variable gives "/gvfs".
    return qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/gvfs");
}

QString GvfsSession::busAddress() const {
    return m_bus.address();
}

QProcessEnvironment GvfsSession::environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress());
    return environment;
}

// Each failure writes *why and returns false, so `why` must not be null; processes already started
// by then are still stopped by the destructor.
bool GvfsSession::start(QString* why) {
    const QString bus = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    const QString keyring = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (bus.isEmpty() || keyring.isEmpty() || !QFileInfo::exists(kGvfsd) || !QFileInfo::exists(kFuseHelper)) {
        *why = QStringLiteral("dbus, gnome-keyring, gvfs and gvfs-fuse are needed");
        return false;
    }
    // Checked before any process starts, so a machine without FUSE fails at once instead of after
    // the 20-second mount wait.
    if (!QFileInfo(QStringLiteral("/dev/fuse")).isWritable()) {
        *why = QStringLiteral("/dev/fuse is not usable here, so GVfs can't give mounts a local folder");
        return false;
    }
    if (!m_bus.start(why))
        return false;
    // The removable-media monitors are not part of this session; GIO need not look for them.
    qputenv("GVFS_REMOTE_VOLUME_MONITOR_IGNORE", "1");
    m_keyring.start(keyring, {QStringLiteral("--unlock"), QStringLiteral("--foreground"),
                              QStringLiteral("--components=secrets")});
    if (!m_keyring.waitForStarted(10000)) {
        *why = QStringLiteral("gnome-keyring-daemon did not start");
        return false;
    }
    // With --unlock the daemon reads the password from standard input; closing the write channel
    // marks its end.
    m_keyring.write("test-keyring-password");
    m_keyring.closeWriteChannel();
    // gvfsd's error output goes to this process's stderr, so its complaints appear in the test
    // log.
    m_gvfsd.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_gvfsd.start(kGvfsd, {});
    if (!m_gvfsd.waitForStarted(10000) ||
        !TestSupport::waitFor([&] { return fuseMounted(fuseFolder()); }, 20000)) {
        *why = QStringLiteral("gvfsd or its FUSE helper did not start (FUSE mounts may not be allowed here)");
        return false;
    }
    return true;
}
