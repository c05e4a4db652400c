// The store of network servers without a mount: the saved list and its stored form, states,
// and connecting a host that never answers (inside a network namespace made for the test).
#include "network/servers/NetworkServers.h"

#include "common/UserDefaults.h"
#include "support/NetNamespace.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

const char* const kUnreachable =
    "Couldn't reach the server. Check the address and that it's on the same network (or VPN).";

class NetworkServersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // No keyring here: the passwords' calls fail at once and read as none.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/qc-no-bus");
        // Nor GVfs: GIO's own local file system only.
        qputenv("GIO_USE_VFS", "local");
        qputenv("GVFS_REMOTE_VOLUME_MONITOR_IGNORE", "1");
        m_defaults = std::make_unique<UserDefaults>(m_folder.path() + QStringLiteral("/settings.conf"));
        m_servers = makeStore();
    }

    std::unique_ptr<NetworkServers> makeStore() {
        return std::make_unique<NetworkServers>(*m_defaults, KeychainStore(QStringLiteral("Store Test")));
    }

    static NetworkServer record(const QString& name, NetworkServerKind kind, const QString& host) {
        NetworkServer server;
        server.name = name;
        server.kind = kind;
        server.host = host;
        return server;
    }

    NetworkServerState connectNow(const NetworkServer& server) {
        bool ended = false;
        m_servers->connect(server, [&] { ended = true; });
        EXPECT_TRUE(TestSupport::waitFor([&] { return ended; }, 30000));
        return m_servers->state(server);
    }

    QTemporaryDir m_folder;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<NetworkServers> m_servers;
};

TEST_F(NetworkServersTest, SavesReplacesAndRemovesRecordsInTheStoredList) {
    QSignalSpy changed(m_servers.get(), &NetworkServers::savedChanged);
    NetworkServer nas = record(QStringLiteral("Nas"), NetworkServerKind::smb, QStringLiteral("nas.local"));
    const NetworkServer ftp =
        record(QStringLiteral("Attic"), NetworkServerKind::ftp, QStringLiteral("10.0.0.9"));
    m_servers->save(nas);
    m_servers->save(ftp);
    nas.path = QStringLiteral("Media");
    m_servers->save(nas);
    EXPECT_EQ(m_servers->saved(), (QList<NetworkServer>{nas, ftp}));
    m_servers->setReconnect(ftp, true);
    EXPECT_TRUE(m_servers->saved().at(1).reconnect);
    m_servers->setReconnect(record(QStringLiteral("Unknown"), NetworkServerKind::nfs, QStringLiteral("x")),
                            true);
    EXPECT_EQ(changed.count(), 4);

    // Another tool of the suite reads the same list.
    m_defaults->sync();
    EXPECT_EQ(NetworkServer::decodeList(m_defaults->data(QStringLiteral("fx.networkServers"))),
              m_servers->saved());
    EXPECT_EQ(makeStore()->saved(), m_servers->saved());

    m_servers->remove(nas);
    EXPECT_EQ(m_servers->saved().size(), 1);
    EXPECT_EQ(NetworkServer::decodeList(m_defaults->data(QStringLiteral("fx.networkServers")))->size(), 1);
}

TEST_F(NetworkServersTest, ReloadTakesAnotherToolsListAndIgnoresAnUnreadableOne) {
    const NetworkServer nas =
        record(QStringLiteral("Nas"), NetworkServerKind::smb, QStringLiteral("nas.local"));
    m_servers->save(nas);
    QSignalSpy changed(m_servers.get(), &NetworkServers::savedChanged);
    m_servers->reload();
    EXPECT_EQ(changed.count(), 0);

    const NetworkServer added =
        record(QStringLiteral("Den"), NetworkServerKind::webdav, QStringLiteral("den"));
    m_defaults->setData(QStringLiteral("fx.networkServers"), NetworkServer::encodeList({nas, added}));
    m_servers->reload();
    EXPECT_EQ(m_servers->saved(), (QList<NetworkServer>{nas, added}));
    EXPECT_EQ(changed.count(), 1);

    m_defaults->setData(QStringLiteral("fx.networkServers"), "[{\"id\":1}]");
    m_servers->reload();
    EXPECT_EQ(m_servers->saved(), (QList<NetworkServer>{nas, added}));
}

TEST_F(NetworkServersTest, StatesStartIdleAndDisconnectingAnUnmountedServerIsImmediate) {
    const NetworkServer nas =
        record(QStringLiteral("Nas"), NetworkServerKind::smb, QStringLiteral("nas.local"));
    EXPECT_EQ(m_servers->state(nas), NetworkServerState::makeIdle());
    EXPECT_FALSE(m_servers->mountPoint(nas).has_value());
    m_servers->disconnect(nas);
    EXPECT_EQ(m_servers->state(nas), NetworkServerState::makeIdle());
}

TEST_F(NetworkServersTest, AnAddressThatCantBeFormedFails) {
    NetworkServer bad = record(QStringLiteral("Bad"), NetworkServerKind::smb, QString());
    EXPECT_EQ(connectNow(bad), NetworkServerState::makeFailed(QStringLiteral("The address isn't valid.")));
    bad = record(QStringLiteral("Bad port"), NetworkServerKind::ftp, QStringLiteral("127.0.0.1"));
    bad.port = 70000;
    EXPECT_EQ(connectNow(bad), NetworkServerState::makeFailed(QStringLiteral("The address isn't valid.")));
}

// A host with a dot that never answers fails after the probe's six seconds without a mount: the
// helper has no GVfs (GIO's local file system only), so any mount attempt would end in another
// sentence. A bare computer name skips the probe and goes to the mount straight away.
TEST_F(NetworkServersTest, ASilentHostIsNotReachedAndABareNameGoesToTheMount) {
    QString why;
    const int result =
        NetNamespace::runHelper(QStringLiteral("NetworkServersTest.InNamespaceSilentHost"), &why);
    if (result == -1 && !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    EXPECT_EQ(result, 0);
}

TEST_F(NetworkServersTest, InNamespaceSilentHost) {
    if (!NetNamespace::isHelper())
        GTEST_SKIP() << "runs inside the namespace made by ASilentHostIsNotReachedAndABareNameGoesToTheMount";
    QString error;
    ASSERT_TRUE(NetNamespace::setUp(&error)) << error.toStdString();
    const QString silent = QString::fromLatin1(NetNamespace::silentHost);

    int probeAnswers = 0;
    bool probeReachable = true;
    NetworkServers::reachable(silent, 21, m_servers.get(), [&](bool answer) {
        ++probeAnswers;
        probeReachable = answer;
    });
    const NetworkServer ftp = record(QStringLiteral("Silent"), NetworkServerKind::ftp, silent);
    QElapsedTimer waited;
    waited.start();
    EXPECT_EQ(connectNow(ftp), NetworkServerState::makeFailed(QString::fromUtf8(kUnreachable)));
    // The probe gives up after its six seconds, not at once and not at the mount's own timeout.
    EXPECT_GE(waited.elapsed(), 5500);
    EXPECT_LT(waited.elapsed(), 20000);
    ASSERT_TRUE(TestSupport::waitFor([&] { return probeAnswers > 0; }));
    EXPECT_FALSE(probeReachable);
    EXPECT_EQ(probeAnswers, 1);

    const NetworkServer bare = record(QStringLiteral("Bare"), NetworkServerKind::smb, QStringLiteral("nas"));
    const NetworkServerState state = connectNow(bare);
    EXPECT_EQ(state.value, NetworkServerState::failed);
    EXPECT_NE(state.message, QString::fromUtf8(kUnreachable));
}

} // namespace

namespace {

// The settings file the two processes share, named by the parent.
const char* const kSharedFile = "QC_TEST_SERVERS_FILE";

void saveFifty(NetworkServers& servers, const QString& prefix) {
    for (int i = 0; i < 50; ++i) {
        NetworkServer server;
        server.name = prefix + QString::number(i);
        server.kind = NetworkServerKind::sftp;
        server.host = QStringLiteral("host%1").arg(i);
        servers.save(server);
        QThread::msleep(5); // so that the two processes' saves interleave
    }
}

} // namespace

TEST(NetworkServersHelper, SavesFifty) {
    const QString file = qEnvironmentVariable(kSharedFile);
    if (file.isEmpty())
        GTEST_SKIP() << "runs only as the second process of TwoToolsSavingAtOnceLoseNothing";
    UserDefaults defaults(file);
    NetworkServers servers(defaults, KeychainStore(QStringLiteral("Store Test")));
    saveFifty(servers, QStringLiteral("Theirs "));
}

TEST_F(NetworkServersTest, TwoToolsSavingAtOnceLoseNothing) {
    // Each save is made to the list as stored at that moment, never to a stale copy.
    QProcess other;
    QProcessEnvironment extra;
    extra.insert(QString::fromLatin1(kSharedFile), m_defaults->fileName());
    TestSupport::startHelperTest(other, QStringLiteral("NetworkServersHelper.SavesFifty"), extra);
    ASSERT_TRUE(other.waitForStarted());
    ASSERT_TRUE(TestSupport::waitFor(
        [&] {
            m_servers->reload();
            return !m_servers->saved().isEmpty();
        },
        60000));
    saveFifty(*m_servers, QStringLiteral("Mine "));
    ASSERT_TRUE(other.waitForFinished(120000));
    ASSERT_EQ(other.exitCode(), 0);
    m_servers->reload();
    EXPECT_EQ(m_servers->saved().size(), 100);
}
