/*
 * Wraps one QProcess per server. start() launches the program and polls the port until it accepts
 * connections or the process exits. stop() signals the server's process group, then the process
 * itself, and the destructor calls stop().
 */
#include "support/ServerProcess.h"

#include "support/TestSupport.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <csignal>
#include <unistd.h>

ServerProcess::~ServerProcess() {
    stop();
}

bool ServerProcess::accepts(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // Each attempt is bounded by 500 ms, and the socket closes as it leaves scope.
    return socket.waitForConnected(500);
}

bool ServerProcess::start(const QString& program, const QStringList& arguments, quint16 port,
                          QString* error) {
    m_port = port;
    // Merged channels let the failure message below carry stdout and stderr together.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(program, arguments);
    if (!m_process.waitForStarted(10000)) {
        *error = program + QStringLiteral(" did not start: ") + m_process.errorString();
        return false;
    }
    // The wait also ends when the process exits, so a server that dies at startup fails at once
    // instead of after 20 s.
    if (!TestSupport::waitFor([&] { return m_process.state() != QProcess::Running || accepts(port); },
                              20000) ||
        m_process.state() != QProcess::Running) {
        *error = program + QStringLiteral(" did not accept connections: ") +
                 QString::fromUtf8(m_process.readAll());
        stop();
        return false;
    }
    return true;
}

void ServerProcess::stop() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    // A server that made a process group of its own (smbd) takes its forked children along.
    const pid_t pid = pid_t(m_process.processId());
    // getpgid(pid) == pid holds only for a group leader, and a negative pid makes kill signal the
    // whole group.
    if (pid > 0 && ::getpgid(pid) == pid)
        ::kill(-pid, SIGTERM);
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}
