// Discovery through Avahi. For real inside a network namespace made for the test: a private
// system bus, an avahi-daemon on the namespace's own bridge and services published with
// avahi-publish, so no multicast ever leaves the namespace. Without a daemon nothing is found.
#include "network/discovery/ServiceDiscovery.h"

#include "common/UserDefaults.h"
#include "network/servers/NetworkServers.h"
#include "support/NetNamespace.h"
#include "support/TestSupport.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The %1 placeholder becomes the temporary folder, so the bus socket appears there as system_bus;
// the policy lets any user own any name and send or receive every message type, so avahi-daemon
// can claim its bus name without a separate policy file.
const char* const kBusConfig =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=%1/system_bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow send_type="method_call"/>
    <allow send_type="method_return"/>
    <allow send_type="signal"/>
    <allow send_type="error"/>
    <allow receive_sender="*"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="signal"/>
    <allow receive_type="error"/>
  </policy>
</busconfig>
)";

// The daemon uses IPv4 only, listens only on qc0 and talks over D-Bus, which ServiceDiscovery
// needs; host-info and workstation records are turned off.
const char* const kAvahiConfig = R"([server]
use-ipv4=yes
use-ipv6=no
allow-interfaces=qc0
enable-dbus=yes
[publish]
publish-hinfo=no
publish-workstation=no
)";

// Asks the process to end first, kills it after five seconds if it has not, then waits again so
// the process has exited before its QProcess is destroyed.
void stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
    process.waitForFinished(5000);
}

// The system bus points at a socket that does not exist, so no daemon can be reached; the second
// start() checks that starting again does no harm, and the object counts as started while not
// browsing.
TEST(ServiceDiscoveryTest, WithoutADaemonNothingIsFoundAndNothingSaid) {
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/qc-no-system-bus");
    ServiceDiscovery discovery;
    discovery.start();
    discovery.start();
    EXPECT_TRUE(discovery.isStarted());
    EXPECT_FALSE(discovery.isBrowsing());
    // The predicate is never true, so this only lets the event loop run for 200 ms, giving any
    // late callback the chance to add a result.
    TestSupport::waitFor([] { return false; }, 200);
    EXPECT_TRUE(discovery.found().isEmpty());
    // This computer's own names are known even with no daemon to ask.
    EXPECT_FALSE(discovery.ownNames().isEmpty());
}

TEST(ServiceDiscoveryTest, FindsAndResolvesPublishedServices) {
    if (QStandardPaths::findExecutable(QStringLiteral("avahi-daemon"), {QStringLiteral("/usr/sbin")})
            .isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("avahi-publish")).isEmpty())
        GTEST_SKIP() << "avahi-daemon and avahi-utils are not installed";
    QString why;
    // The named test runs as a helper inside a fresh network namespace; -1 together with a reason
    // is taken as the namespace being unavailable and becomes a skip, and any other result must be
    // 0.
    const int result = NetNamespace::runHelper(QStringLiteral("ServiceDiscoveryTest.InNamespaceAvahi"), &why);
    if (result == -1 && !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    EXPECT_EQ(result, 0);
}

TEST(ServiceDiscoveryTest, InNamespaceAvahi) {
    // In an ordinary run this is not the helper, so it skips and does its work only when started
    // by the test above.
    if (!NetNamespace::isHelper())
        GTEST_SKIP() << "runs inside the namespace made by FindsAndResolvesPublishedServices";
    QString error;
    ASSERT_TRUE(NetNamespace::setUp(&error)) << error.toStdString();
    // A system avahi-daemon, where one runs, keeps its pid file and socket here.
    ASSERT_TRUE(NetNamespace::hidePrivately(QStringLiteral("/run/avahi-daemon"), &error))
        << error.toStdString();
    QTemporaryDir folder;
    const QString busConfig =
        TestSupport::writeFile(folder.path() + QStringLiteral("/bus.conf"),
                               QString::fromUtf8(kBusConfig).arg(folder.path()).toUtf8());
    const QString avahiConfig =
        TestSupport::writeFile(folder.path() + QStringLiteral("/avahi.conf"), kAvahiConfig);
    // The bus must be up and its socket file present before any client is pointed at it.
    QProcess bus;
    bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + busConfig,
                                              QStringLiteral("--nofork"), QStringLiteral("--nopidfile")});
    ASSERT_TRUE(bus.waitForStarted());
    ASSERT_TRUE(TestSupport::waitFor(
        [&] { return QFileInfo::exists(folder.path() + QStringLiteral("/system_bus")); }));
    // This address has to match the listen line written into kBusConfig.
    const QByteArray address = "unix:path=" + folder.path().toUtf8() + "/system_bus";
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);
    // No keyring or GVfs in here.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/qc-no-bus");
    qputenv("GIO_USE_VFS", "local");
    qputenv("GVFS_REMOTE_VOLUME_MONITOR_IGNORE", "1");

    QProcess daemon;
    // A lambda, so the daemon can be started again after it is stopped; output is merged and
    // gathered across reads, since the startup message may arrive in pieces, with up to 20 seconds
    // allowed.
    const auto startDaemon = [&] {
        daemon.setProcessChannelMode(QProcess::MergedChannels);
        daemon.start(QStringLiteral("/usr/sbin/avahi-daemon"),
                     {QStringLiteral("-f"), avahiConfig, QStringLiteral("--no-drop-root"),
                      QStringLiteral("--no-chroot"), QStringLiteral("--no-rlimits")});
        QByteArray said;
        return daemon.waitForStarted() && TestSupport::waitFor(
                                              [&] {
                                                  said += daemon.readAll();
                                                  return said.contains("Server startup complete");
                                              },
                                              20000);
    };
    ASSERT_TRUE(startDaemon());

    // A service published under this machine's host name plays the part of this computer's own
    // share, which unsavedFound must leave out.
    const QString ownName = QSysInfo::machineHostName();
    QProcess share;
    share.start(QStringLiteral("avahi-publish"), {QStringLiteral("-s"), QStringLiteral("QC Test Share"),
                                                  QStringLiteral("_smb._tcp"), QStringLiteral("4450")});
    QProcess own;
    own.start(QStringLiteral("avahi-publish"),
              {QStringLiteral("-s"), ownName, QStringLiteral("_webdav._tcp"), QStringLiteral("8080")});
    ASSERT_TRUE(share.waitForStarted() && own.waitForStarted());

    // Settings live in the temporary folder, so nothing outside the test is read or changed.
    UserDefaults defaults(folder.path() + QStringLiteral("/settings.conf"));
    NetworkServers servers(defaults, KeychainStore(QStringLiteral("Discovery Test")));
    servers.startBrowsing();
    // A second startBrowsing while already browsing must not disturb the first.
    servers.startBrowsing();
    const QString shareKey = QStringLiteral("smb:QC Test Share");
    const QString ownKey = QStringLiteral("webdav:") + ownName;
    EXPECT_TRUE(TestSupport::waitFor(
        [&] { return servers.found().contains(shareKey) && servers.found().contains(ownKey); }, 20000));
    // The share resolves to the namespace's own address and the port it was published with.
    const FoundServer expected{QStringLiteral("QC Test Share"), NetworkServerKind::smb,
                               QString::fromLatin1(NetNamespace::ownAddress), 4450};
    EXPECT_EQ(servers.found().value(shareKey), expected);

    // This computer's own shares are not offered, nor a server saved already.
    QList<FoundServer> offered = servers.unsavedFound();
    // Only the test share is offered; the webdav service under the host name is left out.
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(offered.first(), expected);
    NetworkServer saved;
    saved.kind = NetworkServerKind::smb;
    saved.host = QString::fromLatin1(NetNamespace::ownAddress);
    // Once a matching smb server is saved, nothing is offered, yet suggestedHosts still lists the
    // host, so suggestions do not drop saved servers.
    servers.save(saved);
    EXPECT_TRUE(servers.unsavedFound().isEmpty());
    EXPECT_FALSE(servers.suggestedHosts().isEmpty());

    stop(share);
    stop(own);

    // The daemon goes away and comes back: browsing ends quietly, what was found stays, and the
    // next start (the settings section opened again) browses anew.
    stop(daemon);
    // After the daemon stops, browsing must end within ten seconds while the found entries remain.
    EXPECT_TRUE(TestSupport::waitFor([&] { return !servers.isBrowsing(); }, 10000));
    EXPECT_TRUE(servers.found().contains(shareKey));
    ASSERT_TRUE(startDaemon());
    QProcess later;
    later.start(QStringLiteral("avahi-publish"), {QStringLiteral("-s"), QStringLiteral("QC Later Share"),
                                                  QStringLiteral("_ftp._tcp"), QStringLiteral("2121")});
    ASSERT_TRUE(later.waitForStarted());
    const QString laterKey = QStringLiteral("ftp:QC Later Share");
    EXPECT_TRUE(TestSupport::waitFor(
        [&] {
            // Called on every poll, because browsing does not resume by itself once the daemon is
            // back.
            servers.startBrowsing();
            return servers.found().contains(laterKey);
        },
        20000));
    EXPECT_TRUE(servers.found().contains(shareKey));

    // The processes stop in reverse order of start, the bus last, since the daemon depends on it.
    stop(later);
    stop(daemon);
    stop(bus);
}

} // namespace
