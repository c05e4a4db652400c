// A screenshot of halcyrin's window "Media" for the README (not a measurement): the media player's
// section above the Network Servers section, with two saved servers at rest and an SFTP server
// whose connection was refused. Saved as the window's own picture.
//
//   bench-media-window-screenshot PNG
// Runs on the display it is given (scripts/screenshot-network.sh starts Xvfb) with the settings
// in the XDG folders the script made; the refused server is a port on 127.0.0.1 nothing listens on.
#include "app/halcyrin/MediaWindow.h"
#include "common/MediaApp.h"
#include "common/UserDefaults.h"
#include "network/servers/NetworkServers.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTcpServer>

#include <cstdio>

namespace {

NetworkServer server(const QString& name, NetworkServerKind kind, const QString& host, const QString& path,
                     const QString& user) {
    NetworkServer record;
    record.name = name;
    record.kind = kind;
    record.host = host;
    record.path = path;
    record.user = user;
    return record;
}

void settle(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

} // namespace

int main(int argc, char** argv) {
    MediaApp::declare(MediaApp::halcyrinID, QStringLiteral("Halcyrin"));
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PNG\n", argv[0]);
        return 2;
    }
    // A port nothing listens on: taken, noted, and given back.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const int closedPort = probe.serverPort();
    probe.close();

    NetworkServer home = server(QStringLiteral("Home server"), NetworkServerKind::sftp,
                                QStringLiteral("127.0.0.1"), {}, QStringLiteral("alice"));
    home.port = closedPort;
    const QList<NetworkServer> saved{
        server(QStringLiteral("Living Room PC"), NetworkServerKind::smb, QStringLiteral("192.168.1.20"),
               QStringLiteral("Media/Movies"), QStringLiteral("alice")),
        server(QStringLiteral("Attic NAS"), NetworkServerKind::nfs, QStringLiteral("nas.local"),
               QStringLiteral("/volume1/media"), {}),
        home,
    };
    UserDefaults::media().setData(QString::fromLatin1(NetworkServers::listKey),
                                  NetworkServer::encodeList(saved));
    NetworkServers::shared().reload();

    MediaWindow window({});
    window.resize(620, 900);
    window.show();
    bool ended = false;
    NetworkServers::shared().connect(home, [&] { ended = true; });
    QElapsedTimer waited;
    waited.start();
    while (!ended && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    settle(500);
    return window.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
