#include "support/GvfsSession.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

const QString kGvfsd = QStringLiteral("/usr/libexec/gvfsd");
const QString kFuseHelper = QStringLiteral("/usr/libexec/gvfsd-fuse");

void stopProcess(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

bool fuseMounted(const QString& folder) {
    return QString::fromUtf8(TestSupport::readFile(QStringLiteral("/proc/self/mounts")))
        .contains(QLatin1Char(' ') + folder + QLatin1Char(' '));
}

} // namespace

GvfsSession::GvfsSession()
    : m_folder(QDir::tempPath() + QStringLiteral("/qc-gvfs-XXXXXX")) {}

GvfsSession::~GvfsSession() {
    stopProcess(m_gvfsd);
    // The FUSE helper unmounts its folder itself when gvfsd goes; only a stuck one is helped.
    if (!TestSupport::waitFor([&] { return !fuseMounted(fuseFolder()); }, 3000)) {
        QProcess::execute(QStringLiteral("fusermount3"),
                          {QStringLiteral("-u"), QStringLiteral("-z"), fuseFolder()});
    }
    stopProcess(m_keyring);
    stopProcess(m_bus);
}

QString GvfsSession::fuseFolder() const {
    return qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/gvfs");
}

QString GvfsSession::busAddress() const {
    return QStringLiteral("unix:path=") + m_folder.path() + QStringLiteral("/bus");
}

QProcessEnvironment GvfsSession::environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress());
    return environment;
}

bool GvfsSession::start(QString* why) {
    const QString bus = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    const QString keyring = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (bus.isEmpty() || keyring.isEmpty() || !QFileInfo::exists(kGvfsd) || !QFileInfo::exists(kFuseHelper)) {
        *why = QStringLiteral("dbus, gnome-keyring, gvfs and gvfs-fuse are needed");
        return false;
    }
    if (!QFileInfo(QStringLiteral("/dev/fuse")).isWritable()) {
        *why = QStringLiteral("/dev/fuse is not usable here, so GVfs can't give mounts a local folder");
        return false;
    }
    QFile standard(QStringLiteral("/usr/share/dbus-1/session.conf"));
    if (!standard.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("no D-Bus session configuration");
        return false;
    }
    // Without service folders nothing but the daemons started here answers on this bus.
    const QString config = TestSupport::writeFile(
        m_folder.path() + QStringLiteral("/bus.conf"),
        QString::fromUtf8(standard.readAll())
            .replace(QStringLiteral("<standard_session_servicedirs />"), QString())
            .replace(QRegularExpression(QStringLiteral("<(include|includedir)[^>]*>[^<]*</\\1>")), QString())
            .replace(QRegularExpression(QStringLiteral("<listen>[^<]*</listen>")),
                     QStringLiteral("<listen>") + busAddress() + QStringLiteral("</listen>"))
            .toUtf8());
    m_bus.start(bus, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                      QStringLiteral("--nopidfile")});
    if (!m_bus.waitForStarted(10000) ||
        !TestSupport::waitFor([&] { return QFile::exists(m_folder.path() + QStringLiteral("/bus")); })) {
        *why = QStringLiteral("the private D-Bus session did not start");
        return false;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", busAddress().toUtf8());
    // The removable-media monitors are not part of this session; GIO need not look for them.
    qputenv("GVFS_REMOTE_VOLUME_MONITOR_IGNORE", "1");
    m_keyring.start(keyring, {QStringLiteral("--unlock"), QStringLiteral("--foreground"),
                              QStringLiteral("--components=secrets")});
    if (!m_keyring.waitForStarted(10000)) {
        *why = QStringLiteral("gnome-keyring-daemon did not start");
        return false;
    }
    m_keyring.write("test-keyring-password");
    m_keyring.closeWriteChannel();
    m_gvfsd.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_gvfsd.start(kGvfsd, {});
    if (!m_gvfsd.waitForStarted(10000) ||
        !TestSupport::waitFor([&] { return fuseMounted(fuseFolder()); }, 20000)) {
        *why = QStringLiteral("gvfsd or its FUSE helper did not start (FUSE mounts may not be allowed here)");
        return false;
    }
    return true;
}
