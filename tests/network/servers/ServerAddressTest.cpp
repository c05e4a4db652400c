#include "network/servers/NetworkServers.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

struct Parsed {
    const char* text;
    NetworkServerKind::Value kind;
    const char* host;
    int port; // -1 = none
    const char* path;
    const char* user;
};

class ServerAddressParseTest : public ::testing::TestWithParam<Parsed> {};

TEST_P(ServerAddressParseTest, ReadsTheRecord) {
    const Parsed& expected = GetParam();
    const auto server = NetworkServers::parse(QString::fromUtf8(expected.text));
    ASSERT_TRUE(server.has_value()) << expected.text;
    EXPECT_EQ(server->kind, NetworkServerKind(expected.kind));
    EXPECT_EQ(server->host, QString::fromUtf8(expected.host));
    EXPECT_EQ(server->name, QString::fromUtf8(expected.host));
    EXPECT_EQ(server->port, expected.port < 0 ? std::nullopt : std::optional<int>(expected.port));
    EXPECT_EQ(server->path, QString::fromUtf8(expected.path));
    EXPECT_EQ(server->user, QString::fromUtf8(expected.user));
    EXPECT_FALSE(server->reconnect);
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
            .match(server->id)
            .hasMatch());
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, ServerAddressParseTest,
    ::testing::Values(
        // Windows UNC paths keep the host as written.
        Parsed{"\\\\PC\\Share\\Movies", NetworkServerKind::smb, "PC", -1, "/Share/Movies", ""},
        Parsed{"  \\\\nas\\Media \n", NetworkServerKind::smb, "nas", -1, "/Media", ""},
        Parsed{"\\\\PC\\My Share", NetworkServerKind::smb, "PC", -1, "/My Share", ""},
        Parsed{"smb://alice@nas:1445/Media", NetworkServerKind::smb, "nas", 1445, "/Media", "alice"},
        Parsed{"SMB://NAS.local/Media", NetworkServerKind::smb, "NAS.local", -1, "/Media", ""},
        Parsed{"cifs://nas/x", NetworkServerKind::smb, "nas", -1, "/x", ""},
        Parsed{"afp://capsule/Data", NetworkServerKind::afp, "capsule", -1, "/Data", ""},
        Parsed{"nfs://nas/volume1/media", NetworkServerKind::nfs, "nas", -1, "/volume1/media", ""},
        Parsed{"http://files/dav", NetworkServerKind::webdav, "files", -1, "/dav", ""},
        Parsed{"webdav://files", NetworkServerKind::webdav, "files", -1, "", ""},
        Parsed{"dav://files", NetworkServerKind::webdav, "files", -1, "", ""},
        Parsed{"https://files/", NetworkServerKind::webdavs, "files", -1, "", ""},
        Parsed{"webdavs://files///", NetworkServerKind::webdavs, "files", -1, "", ""},
        Parsed{"davs://files:8443/remote.php/dav", NetworkServerKind::webdavs, "files", 8443,
               "/remote.php/dav", ""},
        Parsed{"ftp://anon@ftp.example/pub", NetworkServerKind::ftp, "ftp.example", -1, "/pub", "anon"},
        Parsed{"sftp://bob:secret@host:2222/home/bob", NetworkServerKind::sftp, "host", 2222, "/home/bob",
               "bob"},
        Parsed{"ssh://files", NetworkServerKind::sftp, "files", -1, "", ""},
        // Percent-encoded paths and users are decoded; a path that does not decode stays raw.
        Parsed{"smb://nas/My%20Movies", NetworkServerKind::smb, "nas", -1, "/My Movies", ""},
        Parsed{"smb://nas/100%", NetworkServerKind::smb, "nas", -1, "/100%", ""},
        Parsed{"sftp://j%C3%BCrgen@host/", NetworkServerKind::sftp, "host", -1, "", "jürgen"},
        // IPv6 hosts lose their brackets; bracketed() puts them back on command lines.
        Parsed{"sftp://[fe80::1]:2222/srv", NetworkServerKind::sftp, "fe80::1", 2222, "/srv", ""},
        Parsed{"smb://[::1]/x", NetworkServerKind::smb, "::1", -1, "/x", ""},
        Parsed{"smb://192.168.1.20/Media", NetworkServerKind::smb, "192.168.1.20", -1, "/Media", ""},
        Parsed{"smb://nas:65535/", NetworkServerKind::smb, "nas", 65535, "", ""}));

class ServerAddressRefusedTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ServerAddressRefusedTest, GivesNone) {
    EXPECT_FALSE(NetworkServers::parse(QString::fromUtf8(GetParam())).has_value()) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Addresses, ServerAddressRefusedTest,
                         ::testing::Values(
                             // Not an address, or an unknown scheme.
                             "", "   ", "nas", "nas.local/Media", "gopher://files", "file:///etc/passwd",
                             "://nas", "smb:///Media", "smb://", "\\\\", "\\\\\\Share",
                             // Hosts and users that would read as options or break a command line.
                             "sftp://-oSomething/", "sftp://-oProxyCommand=touch%20x/",
                             "sftp://-oProxyCommand=x@host/", "sftp://a%20b@host/", "sftp://a%09b@host/",
                             "sftp://a%0Ab@host/", "sftp://%E2%80%8Bbob@host/", "sftp://-l@host/",
                             "sftp://ho%0Ast/", "sftp://bob%C2%A0x@host/",
                             // Ports: negative, zero, past 65535, not a number.
                             "smb://nas:-5/Media", "smb://nas:0/Media", "smb://nas:65536/",
                             "smb://nas:99999999999/", "smb://nas:abc/", "smb://nas:1x/"));

TEST(ServerAddressTest, Bracketed) {
    const struct {
        const char* host;
        const char* expected;
    } cases[] = {{"fe80::1", "[fe80::1]"},
                 {"[fe80::1]", "[fe80::1]"},
                 {"nas", "nas"},
                 {"", ""},
                 {"192.168.1.20", "192.168.1.20"},
                 {"::1", "[::1]"}};
    for (const auto& c : cases)
        EXPECT_EQ(NetworkServers::bracketed(QString::fromUtf8(c.host)), QString::fromUtf8(c.expected))
            << c.host;
}

NetworkServer server(NetworkServerKind kind, const char* host, std::optional<int> port, const char* path) {
    NetworkServer record;
    record.kind = kind;
    record.host = QString::fromUtf8(host);
    record.port = port;
    record.path = QString::fromUtf8(path);
    record.user = QStringLiteral("alice");
    return record;
}

TEST(ServerAddressTest, MountAddress) {
    const struct {
        NetworkServer server;
        const char* expected;
    } cases[] = {
        {server(NetworkServerKind::smb, "nas", std::nullopt, "Media/Movies"), "smb://nas/Media/Movies"},
        {server(NetworkServerKind::webdavs, "files", 8443, ""), "https://files:8443"},
        {server(NetworkServerKind::webdavs, "files", 443, ""), "https://files"},
        {server(NetworkServerKind::nfs, "nas", 2049, " \t/volume1/media\t "), "nfs://nas/volume1/media"},
        {server(NetworkServerKind::webdav, "files", 80, "/remote.php/dav/files/me"),
         "http://files/remote.php/dav/files/me"},
        {server(NetworkServerKind::ftp, "ftp.example", 2121, "pub"), "ftp://ftp.example:2121/pub"},
        {server(NetworkServerKind::smb, "nas", std::nullopt, "My Movies"), "smb://nas/My%20Movies"},
        {server(NetworkServerKind::smb, "nas", std::nullopt, "a?b#c"), "smb://nas/a%3Fb%23c"},
        {server(NetworkServerKind::smb, "fe80::1", 1445, "x"), "smb://[fe80::1]:1445/x"},
        {server(NetworkServerKind::afp, "capsule", std::nullopt, "   "), "afp://capsule"},
    };
    for (const auto& c : cases) {
        const auto url = NetworkServers::url(c.server);
        ASSERT_TRUE(url.has_value()) << c.expected;
        EXPECT_EQ(url->toString(QUrl::FullyEncoded), QString::fromUtf8(c.expected));
        EXPECT_TRUE(url->userName().isEmpty());
        EXPECT_TRUE(url->password().isEmpty());
    }
}

TEST(ServerAddressTest, MountAddressRefusesBadPortsAndHosts) {
    const NetworkServer cases[] = {
        server(NetworkServerKind::smb, "nas", -1, "x"),
        server(NetworkServerKind::smb, "nas", 0, "x"),
        server(NetworkServerKind::smb, "nas", 65536, "x"),
        server(NetworkServerKind::smb, "nas", std::numeric_limits<int>::min(), "x"),
        server(NetworkServerKind::smb, "", std::nullopt, "x"),
        server(NetworkServerKind::smb, "bad host", std::nullopt, "x"),
    };
    for (const auto& c : cases)
        EXPECT_FALSE(NetworkServers::url(c).has_value()) << c.host.toStdString() << ":" << c.port.value_or(0);
}

TEST(ServerAddressTest, ParsedAddressRoundTripsToTheMountAddress) {
    const auto server = NetworkServers::parse(QStringLiteral("smb://alice:pw@nas:1445/Media/My%20Movies"));
    ASSERT_TRUE(server.has_value());
    EXPECT_EQ(NetworkServers::url(*server)->toString(), QStringLiteral("smb://nas:1445/Media/My Movies"));
}

} // namespace
