// What the server list says about a server in each state, and the record made for a found one.
#include "network/servers/ServerRowText.h"

#include <gtest/gtest.h>

namespace {

using Action = ServerRowText::Action;

// Builds a record named "Nas" with the given kind, host, path and user; the port is left unset.
NetworkServer record(NetworkServerKind kind, const QString& host, const QString& path = {},
                     const QString& user = {}) {
    NetworkServer server;
    server.name = QStringLiteral("Nas");
    server.kind = kind;
    server.host = host;
    server.path = path;
    server.user = user;
    return server;
}

// Turns a local path into the file URL a connected state uses for its mount folder.
QUrl folder(const QString& path) {
    return QUrl::fromLocalFile(path);
}

// Idle shows the kind label, then user@host followed by the path; the leading "//" of the path is
// shown as a single slash. Connecting prefixes "Connecting…". A failure shows only its message.
// Connected shows the folder, then the kind, with the home folder written as ~; with no folder it
// shows just "Connected" and the kind.
TEST(ServerRowTextTest, SubtitlesFollowTheState) {
    const QString home = QStringLiteral("/home/alice");
    const NetworkServer smb = record(NetworkServerKind::smb, QStringLiteral("nas"),
                                     QStringLiteral("//Media/Films"), QStringLiteral("alice"));
    const NetworkServer sftp = record(NetworkServerKind::sftp, QStringLiteral("10.0.0.4"));
    const struct {
        NetworkServer server;
        NetworkServerState state;
        const char* subtitle;
    } cases[] = {
        {smb, NetworkServerState::makeIdle(), "SMB · alice@nas/Media/Films"},
        {sftp, NetworkServerState::makeIdle(), "SFTP · 10.0.0.4"},
        {smb, NetworkServerState::makeConnecting(), "Connecting… · SMB · alice@nas/Media/Films"},
        {smb, NetworkServerState::makeFailed(QStringLiteral("The password was refused.")),
         "The password was refused."},
        {smb, NetworkServerState::makeConnected(folder(QStringLiteral("/home/alice/.gvfs/smb-share"))),
         "Connected · ~/.gvfs/smb-share · SMB"},
        // Only the home folder itself is abbreviated, not a folder whose name begins like it.
        {smb, NetworkServerState::makeConnected(folder(QStringLiteral("/home/alicexyz/share"))),
         "Connected · /home/alicexyz/share · SMB"},
        {smb,
         NetworkServerState::makeConnected(folder(QStringLiteral("/run/user/0/gvfs/smb-share:server=nas"))),
         "Connected · /run/user/0/gvfs/smb-share:server=nas · SMB"},
        {sftp, NetworkServerState::makeConnected(std::nullopt), "Connected · SFTP"},
    };
    // Each case passes the same home folder, /home/alice, which the ~ cases rely on.
    for (const auto& c : cases)
        EXPECT_EQ(ServerRowText::subtitle(c.server, c.state, home), QString::fromUtf8(c.subtitle));
}

// Idle and failed both offer connect, and connecting shows only a spinner. A connected smb server
// with a folder offers open, library and disconnect. A connected sftp server without a folder
// offers browse and disconnect.
TEST(ServerRowTextTest, ActionsFollowTheStateAndKind) {
    const NetworkServer smb = record(NetworkServerKind::smb, QStringLiteral("nas"), QStringLiteral("Media"));
    const NetworkServer sftp = record(NetworkServerKind::sftp, QStringLiteral("nas"));
    const NetworkServerState connected = NetworkServerState::makeConnected(folder(QStringLiteral("/mnt/x")));
    EXPECT_EQ(ServerRowText::actions(smb, NetworkServerState::makeIdle()), QList<Action>{Action::connect});
    EXPECT_EQ(ServerRowText::actions(smb, NetworkServerState::makeFailed(QStringLiteral("No."))),
              QList<Action>{Action::connect});
    EXPECT_EQ(ServerRowText::actions(smb, NetworkServerState::makeConnecting()),
              QList<Action>{Action::spinner});
    EXPECT_EQ(ServerRowText::actions(smb, connected),
              (QList<Action>{Action::open, Action::library, Action::disconnect}));
    EXPECT_EQ(ServerRowText::actions(sftp, NetworkServerState::makeConnected(std::nullopt)),
              (QList<Action>{Action::browse, Action::disconnect}));
}

// FoundServer is filled in the order name, kind, host, port. Port 445, the usual SMB port, is
// dropped to no port, while webdav on 8080 keeps its port.
TEST(ServerRowTextTest, AFoundServerBecomesANewRecordWithItsPortOnlyWhenNotTheDefault) {
    const FoundServer nas{QStringLiteral("Nas"), NetworkServerKind::smb, QStringLiteral("10.0.0.5"), 445};
    EXPECT_EQ(ServerRowText::foundCaption(nas), QStringLiteral("Found on your network · SMB · 10.0.0.5"));
    const NetworkServer plain = ServerRowText::recordFor(nas);
    EXPECT_EQ(plain.name, QStringLiteral("Nas"));
    EXPECT_EQ(plain.kind, NetworkServerKind::smb);
    EXPECT_EQ(plain.host, QStringLiteral("10.0.0.5"));
    EXPECT_EQ(plain.port, std::nullopt);
    EXPECT_TRUE(plain.path.isEmpty());
    EXPECT_TRUE(plain.user.isEmpty());
    const FoundServer webdav{QStringLiteral("Den"), NetworkServerKind::webdav, QStringLiteral("10.0.0.7"),
                             8080};
    EXPECT_EQ(ServerRowText::recordFor(webdav).port, 8080);
}

} // namespace
