/*
 * Tests the static helpers of SFTPCommand without starting any process. They cover the argument
 * list passed to sftp, the askpass environment, the checks on host, user, port and batch commands,
 * the escaping in the listing command, and how sftp's error text maps to user messages. The server
 * helper builds the records, and kCommon holds the options that both argument lists must carry in
 * the same place. Each table test loops over its cases and streams the input, so a failure names
 * the case that broke.
 */
#include "network/sftp/SFTPCommand.h"

#include "common/MediaApp.h"

#include <gtest/gtest.h>

namespace {

// Only kind, host, user and port are set; every other field of the record keeps its default, so
// the results depend on these four alone.
NetworkServer server(const char* host, const char* user, std::optional<int> port) {
    NetworkServer record;
    record.kind = NetworkServerKind::sftp;
    record.host = QString::fromUtf8(host);
    record.user = QString::fromUtf8(user);
    record.port = port;
    return record;
}

// Four -o pairs that both argument tests expect right after the port flag and before any
// password-only option, in exactly this order, so reordering them in SFTPCommand fails both tests.
const QStringList kCommon{QStringLiteral("-o"), QStringLiteral("StrictHostKeyChecking=accept-new"),
                          QStringLiteral("-o"), QStringLiteral("ConnectTimeout=10"),
                          QStringLiteral("-o"), QStringLiteral("ServerAliveInterval=15"),
                          QStringLiteral("-o"), QStringLiteral("NumberOfPasswordPrompts=1")};

// With no password there is no BatchMode=no and no PreferredAuthentications. A nullopt port
// becomes "22", and the IPv6 host is put in brackets after "alice@". The "--" comes before the
// target, so a target can never be taken as an option.
TEST(SFTPCommandTest, ArgumentsWithoutPassword) {
    QStringList expected{QStringLiteral("-b"), QStringLiteral("-"), QStringLiteral("-P"),
                         QStringLiteral("22")};
    expected << kCommon << QStringLiteral("--") << QStringLiteral("alice@[fe80::1]");
    EXPECT_EQ(SFTPCommand::arguments(server("fe80::1", "alice", std::nullopt), false), expected);
}

// With a password, BatchMode=no comes before "-b -", and the authentication order is added after
// the common options. An empty user gives the bare host with no "@".
TEST(SFTPCommandTest, ArgumentsWithPassword) {
    QStringList expected{QStringLiteral("-o"), QStringLiteral("BatchMode=no"), QStringLiteral("-b"),
                         QStringLiteral("-"),  QStringLiteral("-P"),           QStringLiteral("2222")};
    expected << kCommon << QStringLiteral("-o")
             << QStringLiteral("PreferredAuthentications=password,keyboard-interactive,publickey")
             << QStringLiteral("--") << QStringLiteral("nas.local");
    EXPECT_EQ(SFTPCommand::arguments(server("nas.local", "", 2222), true), expected);
}

// An empty password leaves the environment equal to the base. A non-empty one keeps PATH, adds the
// askpass program with SSH_ASKPASS_REQUIRE=force and passes the password in HALCYRIN_ASKPASS. The
// non-ASCII password checks that it arrives unchanged.
TEST(SFTPCommandTest, AskpassEnvironmentOnlyWithAPassword) {
    QProcessEnvironment base;
    base.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin"));
    const QProcessEnvironment without =
        SFTPCommand::environment(base, QString(), QStringLiteral("/x/askpass"));
    EXPECT_EQ(without, base);
    const QProcessEnvironment with =
        SFTPCommand::environment(base, QStringLiteral("pässword"), QStringLiteral("/x/askpass"));
    EXPECT_EQ(with.value(QStringLiteral("PATH")), QStringLiteral("/usr/bin"));
    EXPECT_EQ(with.value(QStringLiteral("SSH_ASKPASS")), QStringLiteral("/x/askpass"));
    EXPECT_EQ(with.value(QStringLiteral("SSH_ASKPASS_REQUIRE")), QStringLiteral("force"));
    EXPECT_EQ(with.value(QStringLiteral("HALCYRIN_ASKPASS")), QStringLiteral("pässword"));
}

// The valid ports in the table are 22 and 65535, and 0, -22 and 70000 are refused. An empty host,
// a host or user that starts with "-", a space and a newline are all refused. Every refusal uses
// the same message.
TEST(SFTPCommandTest, TargetChecks) {
    const struct {
        NetworkServer server;
        bool valid;
    } cases[] = {
        {server("nas", "", std::nullopt), true},
        {server("nas", "alice", 22), true},
        {server("fe80::1", "", 65535), true},
        {server("", "alice", std::nullopt), false},
        {server("-oProxyCommand=x", "", std::nullopt), false},
        {server("nas", "-alice", std::nullopt), false},
        {server("nas", "al ice", std::nullopt), false},
        {server("na\ns", "", std::nullopt), false},
        {server("nas", "", 0), false},
        {server("nas", "", -22), false},
        {server("nas", "", 70000), false},
    };
    for (const auto& c : cases) {
        const auto refusal = SFTPCommand::checkTarget(c.server);
        EXPECT_EQ(!refusal.has_value(), c.valid)
            << c.server.host.toStdString() << " " << c.server.user.toStdString();
        if (refusal) {
            EXPECT_EQ(*refusal, QStringLiteral("This server's address or user name isn't valid."));
        }
    }
}

TEST(SFTPCommandTest, CommandChecksAndBatch) {
    // The first call shows that quoted names with escaped quotes and backslashes pass. In the
    // second, a newline inside a quoted name is refused even though the command before it is fine.
    EXPECT_FALSE(SFTPCommand::checkCommands({QStringLiteral("ls -la \"a \\\"b\\\\\"")}).has_value());
    EXPECT_EQ(SFTPCommand::checkCommands({QStringLiteral("ls"), QStringLiteral("get \"a\nrm x\"")}),
              QStringLiteral("That file name has characters SFTP can't handle."));
    // The batch is UTF-8, so é becomes two bytes, and every command ends with a newline, the last
    // one included.
    EXPECT_EQ(SFTPCommand::batch({QStringLiteral("ls -la \"é\"")}), QByteArray("ls -la \"\xc3\xa9\"\n"));
    EXPECT_EQ(SFTPCommand::batch({QStringLiteral("a"), QStringLiteral("b")}), QByteArray("a\nb\n"));
}

// Each path is wrapped as ls -la "…". The quote and backslash are escaped as inside any quoted
// string, and of the glob characters only { and } get a backslash, while [ ] , and * pass as they
// are. For example, q"\{ becomes q\"\\\{.
TEST(SFTPCommandTest, TheListingCommandEscapesBracesOnly) {
    const struct {
        const char* path;
        const char* command;
    } cases[] = {
        {".", R"(ls -la ".")"},
        {"/srv/a {b}", R"(ls -la "/srv/a \{b\}")"},
        {"{x,y}/[z]*", R"(ls -la "\{x,y\}/[z]*")"},
        {"q\"\\{", R"(ls -la "q\"\\\{")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SFTPCommand::listCommand(QString::fromUtf8(c.path)), QString::fromUtf8(c.command))
            << c.path;
}

// Matching ignores case, as the upper-case CONNECTION REFUSED shows. A bare "Connection closed"
// reads as denied. Text that matches no known reason gives its last non-blank line, and empty or
// whitespace-only text gives "SFTP failed."
TEST(SFTPCommandTest, Messages) {
    const QString denied = QStringLiteral("The server didn't accept the user name, password or SSH key.");
    // The app's name is built in at run time, so the expected text follows MediaApp::name() rather
    // than a fixed string.
    const QString identity =
        QStringLiteral("The server's identity changed since last time, so ") + MediaApp::name() +
        QStringLiteral(" didn't connect (this can mean someone is impersonating it). If the server "
                       "was reinstalled, remove its old key with: ssh-keygen -R <address>");
    const QString refused =
        QStringLiteral("The server refused the connection. Is SSH turned on, and is the port right?");
    const QString unreachable = QStringLiteral(
        "Couldn't reach the server. Check the address and that it's on the same network (or VPN).");
    const struct {
        const char* error;
        QString message;
    } cases[] = {
        {"alice@127.0.0.1: Permission denied (publickey,password).\r\nConnection closed\r\n", denied},
        {"Connection closed\r\n", denied},
        // sftp's closing "Connection closed" never hides the reason ssh gave before it.
        {"ssh: connect to host 127.0.0.1 port 9: Connection refused\r\nConnection closed\r\n", refused},
        {"ssh: Could not resolve hostname a.invalid: Name or service not known\r\nConnection closed\r\n",
         QStringLiteral("That server name couldn't be found.")},
        {"Host key verification failed.\r\nConnection closed\r\n", identity},
        {"Received disconnect: Too many authentication failures\n", denied},
        {"@@@ WARNING: REMOTE HOST IDENTIFICATION HAS CHANGED! @@@\nHost key verification failed.\n",
         identity},
        {"ssh: Could not resolve hostname nas.invalid: Name or service not known\n",
         QStringLiteral("That server name couldn't be found.")},
        {"ssh: connect to host 10.0.0.1 port 22: Connection timed out\n", unreachable},
        {"ssh: connect to host 10.0.0.1 port 22: No route to host\n", unreachable},
        {"ssh: connect to host 10.0.0.1 port 22: Network is unreachable\n", unreachable},
        {"ssh: connect to host 127.0.0.1 port 9: CONNECTION REFUSED", refused},
        {"remote open(\"/x\"): No such file or directory\n",
         QStringLiteral("That folder or file doesn't exist on the server.")},
        {"File \"/x\" not found.\n", QStringLiteral("That folder or file doesn't exist on the server.")},
        {"first line\nSomething Odd Happened: Code 7\n\n  \n",
         QStringLiteral("Something Odd Happened: Code 7")},
        {"", QStringLiteral("SFTP failed.")},
        {"\n \n", QStringLiteral("SFTP failed.")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SFTPCommand::message(QString::fromUtf8(c.error)), c.message) << c.error;
}

} // namespace
