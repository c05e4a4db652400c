/*
 * Runs a dbus-daemon child as the test process's own session bus and stops it when the object is
 * destroyed. The constructor fixes the folder, either the one given or a temporary folder the
 * object owns, and address() derives the socket path from it. start() builds the daemon's
 * arguments, launches it, waits for the socket file, and only then exports
 * DBUS_SESSION_BUS_ADDRESS. keepUntilExit() drops the QProcess pointer so that the destructor
 * leaves the daemon running.
 */
#include "support/PrivateSessionBus.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

#include <csignal>
#include <sys/prctl.h>

PrivateSessionBus::PrivateSessionBus(Activation activation, const QString& folder)
    : m_activation(activation)
    , m_folder(folder)
    , m_daemon(new QProcess) {
    // With no folder given, the object makes and owns a temporary folder; if that folder could not
    // be made, start() reports it.
    if (m_folder.isEmpty()) {
        m_temporary.emplace(QDir::tempPath() + QStringLiteral("/qc-bus-XXXXXX"));
        m_folder = m_temporary->path();
    }
}

PrivateSessionBus::~PrivateSessionBus() {
    // The pointer is null after keepUntilExit(), so the daemon and its QProcess outlive this
    // object.
    if (!m_daemon)
        return;
    if (m_daemon->state() != QProcess::NotRunning) {
        m_daemon->terminate();
        // SIGTERM first; only a daemon still running after 5 s is killed.
        if (!m_daemon->waitForFinished(5000)) {
            m_daemon->kill();
            m_daemon->waitForFinished(5000);
        }
    }
    delete m_daemon;
}

QString PrivateSessionBus::address() const {
    // For example, the folder /tmp/qc-bus-ab12 gives unix:path=/tmp/qc-bus-ab12/bus, which is the
    // same file start() waits for.
    return QStringLiteral("unix:path=") + m_folder + QStringLiteral("/bus");
}

void PrivateSessionBus::keepUntilExit() {
    // Its QProcess is left alive on purpose: deleting it would kill the daemon.
    m_daemon = nullptr;
}

bool PrivateSessionBus::start(QString* why) {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) {
        *why = QStringLiteral("dbus-daemon is not installed");
        return false;
    }
    if (m_temporary && !m_temporary->isValid()) {
        *why = QStringLiteral("no temporary folder for the bus");
        return false;
    }
    QStringList arguments{QStringLiteral("--nofork"), QStringLiteral("--nopidfile")};
    if (m_activation == Activation::Standard) {
        // --address overrides the listen address of the standard session configuration and keeps
        // its service folders, so services can still be activated.
        arguments << QStringLiteral("--session") << QStringLiteral("--address=") + address();
    } else {
        QFile standard(QStringLiteral("/usr/share/dbus-1/session.conf"));
        if (!standard.open(QIODevice::ReadOnly)) {
            *why = QStringLiteral("no D-Bus session configuration");
            return false;
        }
        // The system's session configuration without its service folders or included parts.
        const QByteArray config =
            QString::fromUtf8(standard.readAll())
                .replace(QStringLiteral("<standard_session_servicedirs />"), QString())
                .replace(QRegularExpression(QStringLiteral("<(include|includedir)[^>]*>[^<]*</\\1>")),
                         QString())
                .replace(QRegularExpression(QStringLiteral("<listen>[^<]*</listen>")),
                         QStringLiteral("<listen>") + address() + QStringLiteral("</listen>"))
                .toUtf8();
        // writeFile returns the path even when writing fails; the daemon then cannot start, and
        // the socket wait below reports the failure.
        arguments << QStringLiteral("--config-file=") +
                         TestSupport::writeFile(m_folder + QStringLiteral("/bus.conf"), config);
    }
    // A test that crashes must not leave its daemon behind.
    m_daemon->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // Its notes on each service it starts would only crowd the tests' own output.
    m_daemon->setStandardOutputFile(QProcess::nullDevice());
    m_daemon->setStandardErrorFile(QProcess::nullDevice());
    m_daemon->start(daemon, arguments);
    const QString socket = m_folder + QStringLiteral("/bus");
    // A started process is not enough, because clients can connect only once the daemon has
    // created its socket file.
    if (!m_daemon->waitForStarted(10000) ||
        !TestSupport::waitFor([&] { return QFile::exists(socket); }, 10000)) {
        *why = QStringLiteral("the private D-Bus session did not start");
        return false;
    }
    // This is set only after success, so a failed start leaves the process's bus address
    // unchanged.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address().toUtf8());
    return true;
}
