// A screenshot of the SFTP browser for the README (not a measurement): a folder on an OpenSSH
// server on 127.0.0.1 that scripts/screenshot-network.sh starts, listed in the browser's window,
// saved as the window's own picture.
//
//   bench-network-sftp-screenshot PNG PORT USER SFTP-PROGRAM FOLDER
// SFTP-PROGRAM is the script's `sftp` wrapper that gives ssh its keys; no password is used.
#include "common/MediaApp.h"
#include "network/sftp/SFTPClient.h"
#include "network/ui/sftp/SFTPBrowserModel.h"
#include "network/ui/sftp/SFTPBrowserWindow.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char** argv) {
    MediaApp::declare(MediaApp::halcyrinID, QStringLiteral("Halcyrin"));
    QApplication app(argc, argv);
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s PNG PORT USER SFTP-PROGRAM FOLDER\n", argv[0]);
        return 2;
    }
    SFTPClient::setProgramForTesting(QString::fromLocal8Bit(argv[4]));
    NetworkServer server;
    server.name = QStringLiteral("Home server");
    server.kind = NetworkServerKind::sftp;
    server.host = QStringLiteral("127.0.0.1");
    server.port = QString::fromLocal8Bit(argv[2]).toInt();
    server.user = QString::fromLocal8Bit(argv[3]);
    server.path = QString::fromLocal8Bit(argv[5]);
    SFTPBrowserWindow* window = SFTPBrowserWindow::show(server);
    QElapsedTimer clock;
    clock.start();
    const auto listed = [window] {
        return !window->model()->loading() && !window->model()->entries().isEmpty();
    };
    while (!listed() && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!listed()) {
        std::fprintf(stderr, "the folder was not listed\n");
        return 1;
    }
    clock.restart();
    while (clock.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return window->grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
