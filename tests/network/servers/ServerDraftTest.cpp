// The server editor's draft: pasted addresses, validity, the record it builds, the password it
// hands to the store, and save-and-connect against a real sshd on 127.0.0.1.
#include "network/servers/ServerDraft.h"

#include "common/UserDefaults.h"
#include "network/servers/NetworkServers.h"
#include "network/sftp/SFTPClient.h"
#include "support/SshServer.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class ServerDraftTest : public ::testing::Test {
protected:
    void SetUp() override {
        // No keyring: its calls fail at once and read as no password.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/qc-no-bus");
        // Nor Avahi's daemon: the editor starts discovery, which must not reach the network.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/qc-no-system-bus");
        qputenv("GIO_USE_VFS", "local");
        qputenv("GVFS_REMOTE_VOLUME_MONITOR_IGNORE", "1");
        m_defaults = std::make_unique<UserDefaults>(m_folder.path() + QStringLiteral("/settings.conf"));
        m_servers =
            std::make_unique<NetworkServers>(*m_defaults, KeychainStore(QStringLiteral("Draft Test")));
    }

    NetworkServer savedRecord() {
        NetworkServer server;
        server.name = QStringLiteral("Attic");
        server.kind = NetworkServerKind::nfs;
        server.host = QStringLiteral("attic.local");
        server.port = 2050;
        server.path = QStringLiteral("/volume1/media");
        server.user = QStringLiteral("bob");
        server.reconnect = false;
        m_servers->save(server);
        return server;
    }

    QTemporaryDir m_folder;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<NetworkServers> m_servers;
};

struct PasteCase {
    const char* typed;
    const char* nameBefore;
    const char* pathBefore;
    NetworkServerKind kind;
    const char* address;
    const char* port;
    const char* path;
    const char* user;
    const char* name;
};

TEST_F(ServerDraftTest, PastedAddressesSpreadOverTheFields) {
    const PasteCase cases[] = {
        {R"(\\PC\Share\Movies)", "", "", NetworkServerKind::smb, "PC", "", "Share/Movies", "", "PC"},
        {"smb://alice@nas:1445/Media", "", "", NetworkServerKind::smb, "nas", "1445", "Media", "alice",
         "nas"},
        // A chosen name stays; one that is itself an address does not.
        {"sftp://box.lan/srv", "Box", "", NetworkServerKind::sftp, "box.lan", "", "srv", "", "Box"},
        {"nfs://nas//volume1", "nfs://nas", "", NetworkServerKind::nfs, "nas", "", "volume1", "", "nas"},
        // An address without a path leaves the path as it was.
        {"https://files/", "", "Old", NetworkServerKind::webdavs, "files", "", "Old", "", "files"},
        // What does not parse stays as typed.
        {"gopher://files", "", "", NetworkServerKind::smb, "gopher://files", "", "", "", ""},
        {"nas.local", "", "", NetworkServerKind::smb, "nas.local", "", "", "", ""},
    };
    for (const PasteCase& c : cases) {
        SCOPED_TRACE(c.typed);
        ServerDraft draft(std::nullopt, *m_servers);
        draft.setName(QString::fromUtf8(c.nameBefore));
        draft.setPath(QString::fromUtf8(c.pathBefore));
        draft.setAddress(QString::fromUtf8(c.typed));
        // Attached after the setters, so any changed signal fired while the case was being
        // prepared is not counted.
        QSignalSpy changed(&draft, &ServerDraft::changed);
        draft.applyPastedAddress();
        EXPECT_EQ(draft.kind(), c.kind);
        EXPECT_EQ(draft.address(), QString::fromUtf8(c.address));
        EXPECT_EQ(draft.port(), QString::fromUtf8(c.port));
        EXPECT_EQ(draft.path(), QString::fromUtf8(c.path));
        EXPECT_EQ(draft.user(), QString::fromUtf8(c.user));
        EXPECT_EQ(draft.name(), QString::fromUtf8(c.name));
        EXPECT_EQ(changed.count(), QString::fromUtf8(c.typed) == QString::fromUtf8(c.address) ? 0 : 1);
    }
}

// One validity case: the kind, address, port text and path put into a fresh draft, and whether
// valid() should then hold.
struct ValidityCase {
    NetworkServerKind kind;
    const char* address;
    const char* port;
    const char* path;
    bool valid;
};

// smb, afp and nfs need a path that is not blank, and a path of only a space and a tab counts as
// blank. sftp, ftp and webdav accept no path at all. A blank host always fails. The port text must
// parse whole: "22a", " 22", a bare "+" and an eleven-digit number fail, while "+22" and "-1"
// pass.
TEST_F(ServerDraftTest, ValidityNeedsAHostAReadablePortAndAShareWhereOneIsRequired) {
    const ValidityCase cases[] = {
        {NetworkServerKind::smb, "nas", "", "Media", true},
        {NetworkServerKind::smb, "nas", "", "", false},
        {NetworkServerKind::smb, "nas", "", " \t", false},
        {NetworkServerKind::afp, "nas", "", "", false},
        {NetworkServerKind::nfs, "nas", "", "", false},
        {NetworkServerKind::sftp, "nas", "", "", true},
        {NetworkServerKind::ftp, "nas", "", "", true},
        {NetworkServerKind::webdav, "nas", "", "", true},
        {NetworkServerKind::sftp, " \t", "", "", false},
        {NetworkServerKind::sftp, "", "", "", false},
        {NetworkServerKind::sftp, "nas", "22a", "", false},
        {NetworkServerKind::sftp, "nas", " 22", "", false},
        {NetworkServerKind::sftp, "nas", "+", "", false},
        {NetworkServerKind::sftp, "nas", "99999999999", "", false},
        {NetworkServerKind::sftp, "nas", "+22", "", true},
        {NetworkServerKind::sftp, "nas", "-1", "", true},
    };
    for (const ValidityCase& c : cases) {
        // The trace joins address, port and path so a failing case can be told apart; the kind is
        // not in it.
        SCOPED_TRACE(std::string(c.address) + "|" + c.port + "|" + c.path);
        ServerDraft draft(std::nullopt, *m_servers);
        draft.setKind(c.kind);
        draft.setAddress(QString::fromUtf8(c.address));
        draft.setPort(QString::fromUtf8(c.port));
        draft.setPath(QString::fromUtf8(c.path));
        EXPECT_EQ(draft.valid(), c.valid);
    }
}

// server() trims spaces and tabs from the host, path, user and a typed name, and turns "+22" into
// the number 22.
TEST_F(ServerDraftTest, TheRecordTrimsSpacesAndTabsAndReadsThePort) {
    ServerDraft draft(std::nullopt, *m_servers);
    draft.setKind(NetworkServerKind::sftp);
    draft.setAddress(QStringLiteral(" box.lan\t"));
    draft.setPort(QStringLiteral("+22"));
    draft.setPath(QStringLiteral("\t/srv "));
    draft.setUser(QStringLiteral(" alice "));
    draft.setReconnect(false);
    NetworkServer server = draft.server();
    EXPECT_EQ(server.port, 22);
    EXPECT_EQ(server.host, QStringLiteral("box.lan"));
    EXPECT_EQ(server.path, QStringLiteral("/srv"));
    EXPECT_EQ(server.user, QStringLiteral("alice"));
    EXPECT_FALSE(server.reconnect);
    // Without a name, the address exactly as typed.
    EXPECT_EQ(server.name, QStringLiteral(" box.lan\t"));
    // One id for the draft's life, so a second save replaces the first.
    EXPECT_EQ(draft.server().id, server.id);
    // A brand-new draft already carries a non-empty id, and the check at 150 shows a second call
    // returns the same one.
    EXPECT_FALSE(server.id.isEmpty());

    draft.setName(QStringLiteral("  Box "));
    // Clearing the port text gives no port at all rather than zero.
    draft.setPort(QString());
    server = draft.server();
    EXPECT_EQ(server.name, QStringLiteral("Box"));
    EXPECT_EQ(server.port, std::nullopt);
}

TEST_F(ServerDraftTest, ASavedServerIsEditedAndItsPasswordLeftAloneUntilTyped) {
    const NetworkServer saved = savedRecord();
    ServerDraft draft(saved, *m_servers);
    // Built from a saved record, the draft keeps that record as original() and copies every field
    // into its text fields.
    EXPECT_EQ(draft.original(), saved);
    EXPECT_EQ(draft.name(), saved.name);
    EXPECT_EQ(draft.kind(), saved.kind);
    EXPECT_EQ(draft.address(), saved.host);
    // The numeric port 2050 is shown as its decimal text.
    EXPECT_EQ(draft.port(), QStringLiteral("2050"));
    EXPECT_EQ(draft.path(), saved.path);
    EXPECT_EQ(draft.user(), saved.user);
    EXPECT_FALSE(draft.reconnect());

    // Only the path is edited; the request keeps the saved id, so storing it replaces the old
    // record.
    draft.setPath(QStringLiteral("/volume2"));
    ServerDraft::SaveRequest request = draft.saveRequest();
    EXPECT_EQ(request.server.id, saved.id);
    // None: the keyring item survives the edit.
    EXPECT_EQ(request.password, std::nullopt);

    draft.setPassword(QString());
    // The password only counts once it is marked changed; after that, even an empty one is handed
    // over.
    draft.setPasswordChanged(true);
    request = draft.saveRequest();
    // An empty typed password erases the item.
    EXPECT_EQ(request.password, std::optional<QString>(QString()));

    draft.save(*m_servers);
    // Still one record after saving: the shared id made the save an update, not a second entry.
    ASSERT_EQ(m_servers->saved().size(), 1);
    EXPECT_EQ(m_servers->saved().first().path, QStringLiteral("/volume2"));
}

// This record was never saved, and the draft treats it as new: original() is empty and reconnect
// is on even though found.reconnect is false.
TEST_F(ServerDraftTest, AFoundServerIsANewServerThatReconnectsWithoutAPassword) {
    NetworkServer found;
    found.name = QStringLiteral("Living Room PC");
    found.host = QStringLiteral("192.168.1.20");
    found.reconnect = false;
    ServerDraft draft(found, *m_servers);
    EXPECT_EQ(draft.original(), std::nullopt);
    EXPECT_TRUE(draft.reconnect());
    EXPECT_EQ(draft.password(), QString());
    EXPECT_EQ(draft.address(), found.host);
    // Adding: the typed password is always handed over, even an empty one.
    EXPECT_EQ(draft.passwordToStore(), std::optional<QString>(QString()));
    draft.setPassword(QStringLiteral("secret"));
    EXPECT_EQ(draft.passwordToStore(), QStringLiteral("secret"));

    // A draft built from nothing starts as smb with reconnect on, is not testing, and has no
    // message.
    const ServerDraft fresh(std::nullopt, *m_servers);
    EXPECT_EQ(fresh.kind(), NetworkServerKind::smb);
    EXPECT_TRUE(fresh.reconnect());
    EXPECT_FALSE(fresh.testing());
    EXPECT_EQ(fresh.message(), std::nullopt);
}

TEST_F(ServerDraftTest, AChosenComputerFillsTheAddressAndAnEmptyName) {
    ServerDraft draft(std::nullopt, *m_servers);
    draft.useSuggestion(QStringLiteral("Living Room PC"), QStringLiteral("192.168.1.20"));
    EXPECT_EQ(draft.address(), QStringLiteral("192.168.1.20"));
    EXPECT_EQ(draft.name(), QStringLiteral("Living Room PC"));
    draft.useSuggestion(QStringLiteral("Attic"), QStringLiteral("192.168.1.30"));
    EXPECT_EQ(draft.address(), QStringLiteral("192.168.1.30"));
    EXPECT_EQ(draft.name(), QStringLiteral("Living Room PC"));
}

// Runs the draft against a live sshd. Tests are skipped when the server cannot start. The SFTP
// program is a process-wide setting, so TearDown clears it again for later tests.
class ServerDraftConnectTest : public ServerDraftTest {
protected:
    void SetUp() override {
        ServerDraftTest::SetUp();
        QString error;
        if (!m_ssh.start(&error))
            GTEST_SKIP() << error.toStdString();
        SFTPClient::setProgramForTesting(m_ssh.sftpWrapper());
    }
    void TearDown() override { SFTPClient::setProgramForTesting(QString()); }

    // Fills in an sftp server on the loopback address and the given port, logging in as the user
    // running the tests.
    void fill(ServerDraft& draft, quint16 port) {
        draft.setKind(NetworkServerKind::sftp);
        draft.setAddress(QStringLiteral("127.0.0.1"));
        draft.setPort(QString::number(port));
        draft.setUser(SshServer::currentUser());
    }

    SshServer m_ssh;
};

TEST_F(ServerDraftConnectTest, ConnectingReportsTheSavedServerOrKeepsTheFailure) {
    ServerDraft draft(std::nullopt, *m_servers);
    fill(draft, m_ssh.port());
    QList<NetworkServer> connected;
    // Each connected emission is recorded. For sftp the mount argument is empty, since no local
    // folder is reported.
    QObject::connect(&draft, &ServerDraft::connected, [&](const NetworkServer& server, const auto& mount) {
        connected.append(server);
        EXPECT_EQ(mount, std::nullopt);
    });
    // saveAndConnect returns at once with testing() true. The outcome arrives only while waitFor
    // keeps the event loop turning, for up to 60 s.
    draft.saveAndConnect(*m_servers);
    EXPECT_TRUE(draft.testing());
    ASSERT_TRUE(TestSupport::waitFor([&] { return !draft.testing(); }, 60000));
    ASSERT_EQ(connected.count(), 1);
    // The server emitted by connected equals the record the store now holds.
    EXPECT_EQ(connected.first(), m_servers->saved().first());
    EXPECT_EQ(draft.message(), std::nullopt);

    ServerDraft refused(std::nullopt, *m_servers);
    // freePort gives a port nothing listens on, so this connection is refused.
    fill(refused, SshServer::freePort());
    QSignalSpy refusedConnected(&refused, &ServerDraft::connected);
    refused.saveAndConnect(*m_servers);
    ASSERT_TRUE(TestSupport::waitFor([&] { return !refused.testing(); }, 60000));
    EXPECT_EQ(refusedConnected.count(), 0);
    ASSERT_TRUE(refused.message().has_value());
    // On failure the draft keeps the same message the store records as that server's state, and it
    // is not empty.
    EXPECT_EQ(*refused.message(), m_servers->state(refused.server()).message);
    EXPECT_FALSE(refused.message()->isEmpty());
    // Two saved records: the refused server was saved even though connecting failed.
    EXPECT_EQ(m_servers->saved().size(), 2);
}

} // namespace
