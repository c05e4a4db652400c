#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// One server program started by a test on 127.0.0.1 (an FTP server on pyftpdlib, rclone's
// WebDAV server, smbd), stopped by the destructor. Used from the test's main thread.
class ServerProcess {
public:
    ServerProcess() = default;
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Starts `program` and waits until 127.0.0.1:`port` accepts connections. False with `error`
    // (the program's own output included) when it does not.
    bool start(const QString& program, const QStringList& arguments, quint16 port, QString* error);
    void stop();
    quint16 port() const { return m_port; }

    // Whether something accepts connections on 127.0.0.1:`port` now.
    static bool accepts(quint16 port);

private:
    QProcess m_process;
    quint16 m_port = 0;
};
