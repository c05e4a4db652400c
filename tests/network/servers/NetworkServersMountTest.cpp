// Connecting shares for real: FTP (pyftpdlib), WebDAV (rclone) and SMB (samba) servers on
// 127.0.0.1, mounted through GVfs with its FUSE helper inside a private D-Bus session that also
// runs an unlocked gnome-keyring for the passwords.
#include "network/servers/NetworkServers.h"

#include "common/Log.h"
#include "common/UserDefaults.h"
#include "support/GvfsSession.h"
#include "support/ServerProcess.h"
#include "support/SshServer.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <unistd.h>

#include <gtest/gtest.h>

// Readable states in failure messages.
inline void PrintTo(const NetworkServerState& state, std::ostream* out) {
    static const char* const names[] = {"idle", "connecting", "connected", "failed"};
    *out << names[state.value];
    if (state.mountPoint)
        *out << "(" << state.mountPoint->toString().toStdString() << ")";
    if (!state.message.isEmpty())
        *out << "(\"" << state.message.toStdString() << "\")";
}

namespace {

const char* const kRefusedLogin = "The server didn't accept the user name or password.";

const char* const kFtpServer = R"(import sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
port, root, user, password = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
authorizer = DummyAuthorizer()
if user:
    authorizer.add_user(user, password, root)
else:
    authorizer.add_anonymous(root)
FTPHandler.authorizer = authorizer
FTPServer(("127.0.0.1", port), FTPHandler).serve_forever()
)";

// One session per process: GIO and libsecret keep the first session bus they meet.
class GvfsEnvironment : public ::testing::Environment {
public:
    // Runs once before every test. A failed session or a silent keyring leaves its reason in skip,
    // which each fixture's SetUp turns into a skip.
    void SetUp() override {
        session = new GvfsSession;
        QString why;
        if (!session->start(&why)) {
            skip = why.toStdString();
            return;
        }
        // The keyring answers once it has made its login collection.
        const KeychainStore probe(QStringLiteral("Probe"));
        // Writes again on every try, since the keyring may not store anything until its collection
        // exists; gives up after 20000 ms.
        const bool ready = TestSupport::waitFor(
            [&] {
                probe.set(QStringLiteral("ready"), QStringLiteral("probe"));
                return probe.get(QStringLiteral("probe")) == QStringLiteral("ready");
            },
            20000);
        if (!ready)
            skip = "the private keyring did not answer";
    }
    // Deleting the session ends it after the last test.
    void TearDown() override {
        delete session;
        session = nullptr;
    }

    static inline GvfsSession* session = nullptr;
    static inline std::string skip;
};

// Googletest takes ownership of the environment; keeping the return value in a constant makes the
// registration run at static initialisation.
[[maybe_unused]] const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new GvfsEnvironment);

class NetworkServersMountTest : public ::testing::Test {
protected:
    // Each test gets its own settings file inside its temporary folder and a NetworkServers whose
    // passwords go to the "Mount Test" service in the session's keyring.
    void SetUp() override {
        if (!GvfsEnvironment::skip.empty())
            GTEST_SKIP() << GvfsEnvironment::skip;
        m_defaults = std::make_unique<UserDefaults>(m_folder.path() + QStringLiteral("/settings.conf"));
        m_servers =
            std::make_unique<NetworkServers>(*m_defaults, KeychainStore(QStringLiteral("Mount Test")));
    }

    // The two entries, "Movies" and "readme.txt", are what checkConnectedShare expects to list,
    // and readme's text names the share it was served from.
    QString shareFolder(const QString& name) {
        const QString folder = m_folder.path() + QLatin1Char('/') + name;
        TestSupport::writeFile(folder + QStringLiteral("/Movies/trailer.txt"), "a trailer");
        TestSupport::writeFile(folder + QStringLiteral("/readme.txt"), "served from " + name.toUtf8());
        return folder;
    }

    // The script is rewritten to the same path on each call; its port is picked before the server
    // starts and handed to both the script and ServerProcess.
    bool startFtp(ServerProcess& server, const QString& user, const QString& password, QString* error) {
        const QString python = QStringLiteral("/usr/bin/python3");
        const QString script =
            TestSupport::writeFile(m_folder.path() + QStringLiteral("/ftp.py"), kFtpServer);
        const quint16 port = SshServer::freePort();
        return server.start(
            python, {script, QString::number(port), shareFolder(QStringLiteral("ftp")), user, password}, port,
            error);
    }

    // A missing rclone is returned as an error that the tests assert on, so it fails rather than
    // skips.
    bool startWebdav(ServerProcess& server, const QString& user, const QString& password, QString* error) {
        const QString rclone = QStandardPaths::findExecutable(QStringLiteral("rclone"));
        if (rclone.isEmpty()) {
            *error = QStringLiteral("rclone is not installed");
            return false;
        }
        const quint16 port = SshServer::freePort();
        // --config names a file in the test folder instead of rclone's usual one.
        QStringList arguments{
            QStringLiteral("serve"),           QStringLiteral("webdav"),
            QStringLiteral("--addr"),          QStringLiteral("127.0.0.1:") + QString::number(port),
            QStringLiteral("--config"),        m_folder.path() + QStringLiteral("/rclone.conf"),
            shareFolder(QStringLiteral("dav"))};
        // Without a user no credentials are set, so the share is open to anyone.
        if (!user.isEmpty())
            arguments << QStringLiteral("--user") << user << QStringLiteral("--pass") << password;
        return server.start(rclone, arguments, port, error);
    }

    // smbd with its whole state in the test's folder, one share "Media" for the samba account
    // "root" (an existing Unix account, which samba requires), no guest access.
    bool startSamba(ServerProcess& server, QString* error) {
        // smbd is looked for at a fixed path, smbpasswd on the PATH; either missing is reported as
        // an error.
        const QString smbd = QStringLiteral("/usr/sbin/smbd");
        const QString smbpasswd = QStandardPaths::findExecutable(QStringLiteral("smbpasswd"));
        if (!QFileInfo::exists(smbd) || smbpasswd.isEmpty()) {
            *error = QStringLiteral("samba is not installed");
            return false;
        }
        const QString root = m_folder.path() + QStringLiteral("/samba");
        // Every folder named in smb.conf below the test's samba root is made first.
        for (const char* folder : {"lock", "state", "cache", "private", "run", "ncalrpc"})
            QDir().mkpath(root + QLatin1Char('/') + QLatin1String(folder));
        const quint16 port = SshServer::freePort();
        // %1 is the port, %2 the samba root and %3 the share folder; arg(root, shareFolder) fills
        // %2 and %3 in one call. Guests are mapped to no one and refused, so an empty user name
        // cannot connect.
        const QString config =
            TestSupport::writeFile(root + QStringLiteral("/smb.conf"),
                                   QStringLiteral("[global]\n"
                                                  "smb ports = %1\n"
                                                  "interfaces = 127.0.0.1\n"
                                                  "bind interfaces only = yes\n"
                                                  "lock directory = %2/lock\n"
                                                  "state directory = %2/state\n"
                                                  "cache directory = %2/cache\n"
                                                  "private dir = %2/private\n"
                                                  "pid directory = %2/run\n"
                                                  "ncalrpc dir = %2/ncalrpc\n"
                                                  "log file = %2/log.%m\n"
                                                  "passdb backend = tdbsam:%2/private/passdb.tdb\n"
                                                  "server role = standalone server\n"
                                                  "map to guest = Never\n"
                                                  "restrict anonymous = 2\n"
                                                  "disable netbios = yes\n"
                                                  "load printers = no\n"
                                                  "printcap name = /dev/null\n"
                                                  "disable spoolss = yes\n"
                                                  "server min protocol = SMB2\n"
                                                  "[Media]\n"
                                                  "path = %3\n"
                                                  "read only = yes\n"
                                                  "guest ok = no\n")
                                       .arg(port)
                                       .arg(root, shareFolder(QStringLiteral("smb")))
                                       .toUtf8());
        // -s reads the password twice from standard input and -a adds "root" to the passdb named
        // in the config; merged channels put all its output into one error text.
        QProcess account;
        account.setProcessChannelMode(QProcess::MergedChannels);
        account.start(smbpasswd, {QStringLiteral("-c"), config, QStringLiteral("-s"), QStringLiteral("-a"),
                                  QStringLiteral("root")});
        account.write("smb-secret\nsmb-secret\n");
        account.closeWriteChannel();
        // A timeout after 20 s or a nonzero exit fails with the tool's output.
        if (!account.waitForFinished(20000) || account.exitCode() != 0) {
            *error = QStringLiteral("smbpasswd: ") + QString::fromUtf8(account.readAll());
            return false;
        }
        // --foreground keeps smbd a child process that ServerProcess can stop.
        return server.start(smbd, {QStringLiteral("--foreground"), QStringLiteral("--configfile=") + config},
                            port, error);
    }

    NetworkServer record(NetworkServerKind kind, quint16 port, const QString& user,
                         const QString& path = {}) {
        NetworkServer server;
        server.name = QStringLiteral("Test ") + kind.shortName();
        server.kind = kind;
        server.host = QStringLiteral("127.0.0.1");
        server.port = port;
        server.user = user;
        server.path = path;
        return server;
    }

    // Connects and waits for the attempt to end.
    NetworkServerState connectNow(const NetworkServer& server) {
        // connect() returns at once with the state connecting; the callback ends the wait, for up
        // to 60 s. EXPECT is used because ASSERT cannot return from a function with a value.
        bool ended = false;
        m_servers->connect(server, [&] { ended = true; });
        EXPECT_EQ(m_servers->state(server).value, NetworkServerState::connecting);
        EXPECT_TRUE(TestSupport::waitFor([&] { return ended; }, 60000));
        return m_servers->state(server);
    }

    // `gio mount -u` in the session: another program unmounts the share.
    bool unmountElsewhere(const QString& uri) {
        // gio runs with the session's environment, so it talks to the same GVfs daemons as the
        // test.
        QProcess gio;
        gio.setProcessEnvironment(GvfsEnvironment::session->environment());
        gio.setProcessChannelMode(QProcess::ForwardedChannels);
        gio.start(QStringLiteral("gio"), {QStringLiteral("mount"), QStringLiteral("-u"), uri});
        return gio.waitForFinished(20000) && gio.exitCode() == 0;
    }

    // A connected share: its files are there through the FUSE folder, mounting it again gives the
    // same folder, and when another program unmounts it the state turns idle.
    void checkConnectedShare(const NetworkServer& server, const QString& mountedUri) {
        // Checks in order: state and mount point, the listing, a second mount, then an unmount
        // from outside.
        const NetworkServerState state = m_servers->state(server);
        ASSERT_EQ(state.value, NetworkServerState::connected) << state.message.toStdString();
        ASSERT_TRUE(state.mountPoint.has_value());
        const QString folder = state.mountPoint->toLocalFile();
        // The mount folder must lie inside the session's FUSE folder.
        EXPECT_TRUE(folder.startsWith(GvfsEnvironment::session->fuseFolder() + QLatin1Char('/')))
            << folder.toStdString();
        EXPECT_EQ(m_servers->mountPoint(server), state.mountPoint);
        // Under load GVfs's FUSE helper may take a moment to serve a mount it has just learnt of.
        const QStringList expected{QStringLiteral("Movies"), QStringLiteral("readme.txt")};
        QStringList names;
        // Retries the listing for up to 10 s; names keeps the last result so the EXPECT below
        // shows what was seen.
        TestSupport::waitFor(
            [&] {
                names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
                return names == expected;
            },
            10000);
        EXPECT_EQ(names, expected);
        EXPECT_TRUE(TestSupport::readFile(folder + QStringLiteral("/readme.txt")).startsWith("served from"));

        const auto address = NetworkServers::url(server);
        ASSERT_TRUE(address.has_value());
        // The mount already made must be found again from the share's address.
        EXPECT_EQ(NetworkServers::existingMount(*address), state.mountPoint);
        std::optional<MountResult> again;
        // Mounting an already mounted share with the stored password must succeed and give the
        // same folder.
        NetworkServers::mount(*address, server.user, m_servers->keychain().get(server.id), m_servers.get(),
                              [&](const MountResult& result) { again = result; });
        ASSERT_TRUE(TestSupport::waitFor([&] { return again.has_value(); }, 30000));
        ASSERT_TRUE(again->ok()) << again->error.description().toStdString();
        EXPECT_EQ(QUrl::fromLocalFile(*again->mountPoint), *state.mountPoint);

        // NetworkServers must notice an unmount it did not make and turn the state idle within 20
        // s.
        ASSERT_TRUE(unmountElsewhere(mountedUri));
        EXPECT_TRUE(TestSupport::waitFor(
            [&] { return m_servers->state(server).value == NetworkServerState::idle; }, 20000));
        EXPECT_FALSE(m_servers->mountPoint(server).has_value());
    }

    // Declared first so it is destroyed last, after the settings and servers that use files inside
    // it.
    QTemporaryDir m_folder;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<NetworkServers> m_servers;
};

struct Login {
    const char* user;
    const char* password;
};

std::string loginName(const ::testing::TestParamInfo<Login>& info) {
    // An empty user names the instance "Anonymous".
    return *info.param.user ? "WithPassword" : "Anonymous";
}

class FtpMountTest : public NetworkServersMountTest, public ::testing::WithParamInterface<Login> {};

TEST_P(FtpMountTest, MountsListsRemountsAndNoticesTheUnmount) {
    const QString user = QString::fromUtf8(GetParam().user);
    const QString password = QString::fromUtf8(GetParam().password);
    ServerProcess ftp;
    QString error;
    ASSERT_TRUE(startFtp(ftp, user, password, &error)) << error.toStdString();
    const NetworkServer server = record(NetworkServerKind::ftp, ftp.port(), user);
    m_servers->save(server, password);
    connectNow(server);
    const QString userPart = user.isEmpty() ? QString() : user + QLatin1Char('@');
    checkConnectedShare(server, QStringLiteral("ftp://") + userPart + QStringLiteral("127.0.0.1:") +
                                    QString::number(ftp.port()) + QLatin1Char('/'));
}

INSTANTIATE_TEST_SUITE_P(Logins, FtpMountTest, ::testing::Values(Login{"", ""}, Login{"alice", "ftp-secret"}),
                         loginName);

class WebdavMountTest : public NetworkServersMountTest, public ::testing::WithParamInterface<Login> {};

TEST_P(WebdavMountTest, MountsListsRemountsAndNoticesTheUnmount) {
    const QString user = QString::fromUtf8(GetParam().user);
    const QString password = QString::fromUtf8(GetParam().password);
    ServerProcess dav;
    QString error;
    ASSERT_TRUE(startWebdav(dav, user, password, &error)) << error.toStdString();
    const NetworkServer server = record(NetworkServerKind::webdav, dav.port(), user);
    m_servers->save(server, password);
    connectNow(server);
    const QString userPart = user.isEmpty() ? QString() : user + QLatin1Char('@');
    checkConnectedShare(server, QStringLiteral("dav://") + userPart + QStringLiteral("127.0.0.1:") +
                                    QString::number(dav.port()) + QLatin1Char('/'));
}

INSTANTIATE_TEST_SUITE_P(Logins, WebdavMountTest,
                         ::testing::Values(Login{"", ""}, Login{"alice", "dav-secret"}), loginName);

// The whole state is compared, so the attempt must end failed with the refused-login sentence and
// nothing else.
TEST_F(NetworkServersMountTest, AWrongPasswordIsRefusedWithoutAskingAgain) {
    ServerProcess ftp;
    QString error;
    ASSERT_TRUE(startFtp(ftp, QStringLiteral("alice"), QStringLiteral("right"), &error))
        << error.toStdString();
    const NetworkServer server = record(NetworkServerKind::ftp, ftp.port(), QStringLiteral("alice"));
    m_servers->save(server, QStringLiteral("wrong"));
    EXPECT_EQ(connectNow(server), NetworkServerState::makeFailed(QString::fromUtf8(kRefusedLogin)));
}

// A freshly free port has no listener, yet the probe says reachable because a refusal is an
// answer; the connect then fails with the refused-port sentence, even with no user name.
TEST_F(NetworkServersMountTest, AClosedPortIsReachedAndItsRefusalReported) {
    const quint16 port = SshServer::freePort();
    std::optional<bool> reachable;
    NetworkServers::reachable(QStringLiteral("127.0.0.1"), port, m_servers.get(),
                              [&](bool answered) { reachable = answered; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return reachable.has_value(); }));
    EXPECT_TRUE(*reachable);
    const NetworkServer server = record(NetworkServerKind::ftp, port, QString());
    m_servers->save(server);
    EXPECT_EQ(connectNow(server),
              NetworkServerState::makeFailed(QStringLiteral(
                  "The server refused the connection. Is file sharing turned on, and is the port right?")));
}

// With path "Movies" the mount point opens at that folder, so trailer.txt lies directly inside it.
TEST_F(NetworkServersMountTest, DisconnectUnmountsTheShare) {
    ServerProcess ftp;
    QString error;
    ASSERT_TRUE(startFtp(ftp, QString(), QString(), &error)) << error.toStdString();
    const NetworkServer server =
        record(NetworkServerKind::ftp, ftp.port(), QString(), QStringLiteral("Movies"));
    m_servers->save(server);
    const NetworkServerState state = connectNow(server);
    ASSERT_EQ(state.value, NetworkServerState::connected) << state.message.toStdString();
    // A folder below the share is where the share opens.
    EXPECT_TRUE(QFileInfo::exists(state.mountPoint->toLocalFile() + QStringLiteral("/trailer.txt")));
    m_servers->disconnect(server);
    EXPECT_TRUE(TestSupport::waitFor(
        [&] { return m_servers->state(server).value == NetworkServerState::idle; }, 20000));
    // After disconnect no mount is found for the share's address.
    EXPECT_FALSE(NetworkServers::existingMount(*NetworkServers::url(server)).has_value());
}

// The password goes with the record: an empty one erases it, removing the record forgets it.
TEST_F(NetworkServersMountTest, PasswordsFollowSaveAndRemove) {
    // Port 2121 is never contacted; only the keyring is used. storedIs polls for up to 10 s
    // instead of reading once.
    const NetworkServer server = record(NetworkServerKind::ftp, 2121, QStringLiteral("alice"));
    const KeychainStore& keychain = m_servers->keychain();
    const auto storedIs = [&](const std::optional<QString>& expected) {
        return TestSupport::waitFor([&] { return keychain.get(server.id) == expected; }, 10000);
    };
    m_servers->save(server, QStringLiteral("first"));
    EXPECT_TRUE(storedIs(QStringLiteral("first")));
    m_servers->save(server); // no password given: the stored one stays
    EXPECT_TRUE(storedIs(QStringLiteral("first")));
    m_servers->save(server, QString());
    EXPECT_TRUE(storedIs(std::nullopt));
    m_servers->save(server, QStringLiteral("second"));
    EXPECT_TRUE(storedIs(QStringLiteral("second")));
    m_servers->remove(server);
    EXPECT_TRUE(storedIs(std::nullopt));
    // Removing the only record leaves the saved list empty.
    EXPECT_TRUE(m_servers->saved().isEmpty());
}

// Only the servers marked to reconnect are connected, side by side, each with its log line; an
// SFTP server is connected by listing it and has no folder of its own.
TEST_F(NetworkServersMountTest, ReconnectSavedConnectsTheMarkedServersAndLogsEach) {
    // "marked" and "unmarked" use the same FTP server; "refused" points at a free port but is
    // marked too, so one marked attempt succeeds and one fails.
    ServerProcess ftp;
    QString error;
    ASSERT_TRUE(startFtp(ftp, QString(), QString(), &error)) << error.toStdString();
    NetworkServer marked = record(NetworkServerKind::ftp, ftp.port(), QString());
    marked.reconnect = true;
    NetworkServer unmarked = record(NetworkServerKind::ftp, ftp.port(), QString(), QStringLiteral("Movies"));
    unmarked.name = QStringLiteral("Not marked");
    const NetworkServer refused = [&] {
        NetworkServer server = record(NetworkServerKind::ftp, SshServer::freePort(), QString());
        server.name = QStringLiteral("Closed port");
        server.reconnect = true;
        return server;
    }();
    m_servers->save(marked);
    m_servers->save(unmarked);
    m_servers->save(refused);
    m_servers->reconnectSaved();
    // Straight after reconnectSaved both marked servers are connecting at once, while the unmarked
    // one is never started.
    EXPECT_EQ(m_servers->state(marked).value, NetworkServerState::connecting);
    EXPECT_EQ(m_servers->state(refused).value, NetworkServerState::connecting);
    EXPECT_EQ(m_servers->state(unmarked).value, NetworkServerState::idle);
    ASSERT_TRUE(TestSupport::waitFor(
        [&] {
            return m_servers->state(marked).value != NetworkServerState::connecting &&
                   m_servers->state(refused).value != NetworkServerState::connecting;
        },
        60000));
    EXPECT_EQ(m_servers->state(marked).value, NetworkServerState::connected)
        << m_servers->state(marked).message.toStdString();
    EXPECT_EQ(m_servers->state(refused).value, NetworkServerState::failed);
    EXPECT_EQ(m_servers->state(unmarked).value, NetworkServerState::idle);

    // Flushed so the lines just written are in the tail that is read back.
    Log::flush();
    const QString log = Log::tail(40).join(QLatin1Char('\n'));
    EXPECT_TRUE(log.contains(QStringLiteral("[app] Network server: connected a FTP server")))
        << log.toStdString();
    // The log keeps the error's own sentence, not the one shown for a missing user name.
    EXPECT_TRUE(
        log.contains(QStringLiteral("[app] Network server: FTP connect failed (The server refused the "
                                    "connection. Is file sharing turned on, and is the port right?)")))
        << log.toStdString();
    // Disconnected so its mount ends before the fixture does.
    m_servers->disconnect(marked);
    EXPECT_TRUE(TestSupport::waitFor(
        [&] { return m_servers->state(marked).value == NetworkServerState::idle; }, 20000));
}

class SmbMountTest : public NetworkServersMountTest {
protected:
    // The base SetUp may already have skipped, and then nothing more runs; without root the test
    // is skipped, while a samba that fails to start fails it.
    void SetUp() override {
        NetworkServersMountTest::SetUp();
        if (IsSkipped())
            return;
        if (::geteuid() != 0)
            GTEST_SKIP() << "samba's test server needs root to run as a standalone server on its own state";
        QString error;
        ASSERT_TRUE(startSamba(m_smb, &error)) << error.toStdString();
    }

    ServerProcess m_smb;
};

// "root" with the password smbpasswd set; the mount opens at the share, so Movies/trailer.txt is
// inside it.
TEST_F(SmbMountTest, MountsWithTheAccountAndListsTheShare) {
    const NetworkServer server =
        record(NetworkServerKind::smb, m_smb.port(), QStringLiteral("root"), QStringLiteral("Media"));
    m_servers->save(server, QStringLiteral("smb-secret"));
    const NetworkServerState state = connectNow(server);
    ASSERT_EQ(state.value, NetworkServerState::connected) << state.message.toStdString();
    EXPECT_TRUE(QFileInfo::exists(state.mountPoint->toLocalFile() + QStringLiteral("/Movies/trailer.txt")));
    m_servers->disconnect(server);
    EXPECT_TRUE(TestSupport::waitFor(
        [&] { return m_servers->state(server).value == NetworkServerState::idle; }, 20000));
}

// No user name gives the Windows sentence, a wrong password the refused-login sentence, and right
// credentials for a share not in smb.conf the missing-share sentence.
TEST_F(SmbMountTest, RefusalsEndInTheirSentences) {
    const struct {
        const char* user;
        const char* password;
        const char* share;
        const char* text;
    } cases[] = {
        {"", "", "Media",
         "This share needs a user name and password. For a Windows PC, use its Windows account (the name and "
         "password you sign in to the PC with)."},
        {"root", "wrong", "Media", kRefusedLogin},
        {"root", "smb-secret", "Missing", "That share or folder doesn't exist on the server."},
    };
    for (const auto& c : cases) {
        const NetworkServer server = record(NetworkServerKind::smb, m_smb.port(), QString::fromUtf8(c.user),
                                            QString::fromUtf8(c.share));
        m_servers->save(server, QString::fromUtf8(c.password));
        EXPECT_EQ(connectNow(server), NetworkServerState::makeFailed(QString::fromUtf8(c.text)))
            << c.user << " " << c.share;
    }
}

} // namespace
