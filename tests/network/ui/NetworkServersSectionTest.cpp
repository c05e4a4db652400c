// The Network Servers section against a store of its own: rows by state (an SFTP server on a real
// sshd on 127.0.0.1), the menu, the doors and the editor requests.
#include "network/ui/servers/NetworkServersSection.h"

#include "common/MediaApp.h"
#include "common/UserDefaults.h"
#include "network/servers/NetworkServers.h"
#include "network/sftp/SFTPClient.h"
#include "network/ui/NetworkDoors.h"
#include "network/ui/servers/NetworkServerRow.h"
#include "support/SshServer.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Each test gets a fresh temporary folder, settings file and server store, so no test sees servers
// saved by another.
class NetworkServersSectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Passwords read as none here; key login reaches the test's sshd.
        qputenv("GIO_USE_VFS", "local");
        qputenv("GVFS_REMOTE_VOLUME_MONITOR_IGNORE", "1");
        // The settings live inside m_folder, and the keychain gets a name of its own, which keeps
        // the user's real settings and keyring out of the test.
        m_defaults = std::make_unique<UserDefaults>(m_folder.path() + QStringLiteral("/settings.conf"));
        m_store =
            std::make_unique<NetworkServers>(*m_defaults, KeychainStore(QStringLiteral("Section Test")));
    }
    // NetworkDoors hooks and the SFTP program override are static and the tests set them to
    // lambdas that capture locals, so they are cleared here before the next test can call them.
    void TearDown() override {
        NetworkDoors::setBrowse({});
        NetworkDoors::setOpenLibrary({});
        SFTPClient::setProgramForTesting(QString());
    }

    // Only name, kind, host and path are set; user and port keep their defaults unless a test sets
    // them afterwards.
    static NetworkServer record(const QString& name, NetworkServerKind kind, const QString& host,
                                const QString& path = {}) {
        NetworkServer server;
        server.name = name;
        server.kind = kind;
        server.host = host;
        server.path = path;
        return server;
    }

    // The buttons of a row's action area, by text.
    static QStringList actions(NetworkServerRow* row) {
        QStringList texts;
        // The menu button is skipped so that only the buttons in the row's action area are listed.
        for (QAbstractButton* button : row->findChildren<QAbstractButton*>())
            if (button->objectName() != QStringLiteral("serverMenuButton"))
                texts.append(button->text());
        return texts;
    }
    // While a connection is in progress the row holds a progress bar, so its presence is the test
    // for "connecting".
    static bool spinning(NetworkServerRow* row) { return row->findChild<QProgressBar*>() != nullptr; }
    // Emitting aboutToShow first lets any handler tied to it update the actions before they are
    // read. Separators are written as "---".
    static QStringList menuTexts(NetworkServerRow* row) {
        Q_EMIT row->menu()->aboutToShow();
        QStringList texts;
        for (QAction* action : row->menu()->actions())
            texts.append(action->isSeparator() ? QStringLiteral("---") : action->text());
        return texts;
    }
    static QAction* menuAction(NetworkServerRow* row, const QString& name) {
        Q_EMIT row->menu()->aboutToShow();
        return row->menu()->findChild<QAction*>(name);
    }

    // Members are destroyed in reverse order, so the store and the settings go before the folder
    // that holds the settings file.
    QTemporaryDir m_folder;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<NetworkServers> m_store;
};

TEST_F(NetworkServersSectionTest, TextsButtonsAndAnEmptyList) {
    NetworkServersSection section(*m_store);
    section.show();
    EXPECT_EQ(section.findChild<QLabel*>(QStringLiteral("networkServersHeader"))->text(), "Network Servers");
    EXPECT_TRUE(section.findChild<QLabel*>(QStringLiteral("noServersLabel"))->isVisible());
    EXPECT_EQ(section.findChild<QLabel*>(QStringLiteral("noServersLabel"))->text(), "No servers yet.");
    EXPECT_EQ(
        section.findChild<QLabel*>(QStringLiteral("networkServersFooter"))->text(),
        "Windows PCs and NAS drives (SMB), Macs (SMB, AFP), Linux (NFS, SFTP), WebDAV and FTP. Connected "
        "shares appear in the file manager and in the Media Library. Passwords are kept in your keyring.");

    // The outer optional records that the hook was called at all. The inner one carries the
    // folder, which must be empty for the whole-library button.
    std::optional<std::optional<QUrl>> library;
    NetworkDoors::setOpenLibrary([&](const std::optional<QUrl>& folder) { library = folder; });
    QTest::mouseClick(section.findChild<QPushButton*>(QStringLiteral("networkLibraryButton")),
                      Qt::LeftButton);
    ASSERT_TRUE(library);
    EXPECT_FALSE(library->has_value());

    // Add Server asks for the editor with an empty optional, meaning a new server rather than an
    // existing one.
    QSignalSpy edit(&section, &NetworkServersSection::editRequested);
    auto* add = section.findChild<QPushButton*>(QStringLiteral("addServerButton"));
    EXPECT_EQ(add->text(), "Add Server…");
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_EQ(edit.count(), 1);
    EXPECT_FALSE(edit.first().first().value<std::optional<NetworkServer>>().has_value());
}

TEST_F(NetworkServersSectionTest, RowsFollowTheStoreAndTheMenuActs) {
    NetworkServersSection section(*m_store);
    section.show();
    const NetworkServer nas = record(QStringLiteral("Nas"), NetworkServerKind::smb, QStringLiteral("nas"),
                                     QStringLiteral("/Media"));
    m_store->save(nas);
    // Running the event loop once lets the section react to the store's change before the rows are
    // read.
    QCoreApplication::processEvents();
    ASSERT_EQ(section.rows().size(), 1);
    NetworkServerRow* row = section.rows().first();
    EXPECT_FALSE(section.findChild<QLabel*>(QStringLiteral("noServersLabel"))->isVisible());
    EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("serverName"))->text(), "Nas");
    EXPECT_EQ(row->subtitle(), "SMB · nas/Media");
    EXPECT_EQ(actions(row), QStringList{"Connect"});
    EXPECT_EQ(menuTexts(row), (QStringList{"Edit…", "Connect When " + MediaApp::name() + " Starts",
                                           "Copy Address", "---", "Remove"}));

    menuAction(row, QStringLiteral("copyAddressAction"))->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "smb://nas/Media");

    QSignalSpy edit(&section, &NetworkServersSection::editRequested);
    menuAction(row, QStringLiteral("editServerAction"))->trigger();
    ASSERT_EQ(edit.count(), 1);
    EXPECT_EQ(edit.first().first().value<std::optional<NetworkServer>>(), nas);

    // The toggle writes through the store; the list is drawn again without losing the row.
    menuAction(row, QStringLiteral("reconnectAction"))->trigger();
    EXPECT_TRUE(m_store->saved().first().reconnect);
    QCoreApplication::processEvents();
    ASSERT_EQ(section.rows().size(), 1);
    EXPECT_TRUE(menuAction(section.rows().first(), QStringLiteral("reconnectAction"))->isChecked());

    // waitFor polls until the rows are gone rather than assuming that one pass of the event loop
    // is enough.
    menuAction(section.rows().first(), QStringLiteral("removeServerAction"))->trigger();
    EXPECT_TRUE(TestSupport::waitFor([&] { return section.rows().isEmpty(); }));
    EXPECT_TRUE(m_store->saved().isEmpty());
    EXPECT_TRUE(section.findChild<QLabel*>(QStringLiteral("noServersLabel"))->isVisible());
}

// This test needs a real sshd and is skipped with its error when one can't start. The SFTP program
// is pointed at the server's wrapper, so connecting reaches that sshd.
TEST_F(NetworkServersSectionTest, AnSftpServerConnectsToBrowseAndARefusedOneSaysWhy) {
    SshServer sshd;
    QString error;
    if (!sshd.start(&error))
        GTEST_SKIP() << error.toStdString();
    SFTPClient::setProgramForTesting(sshd.sftpWrapper());
    NetworkServer home = record(QStringLiteral("Home"), NetworkServerKind::sftp, QStringLiteral("127.0.0.1"));
    home.port = sshd.port();
    home.user = SshServer::currentUser();
    NetworkServer closed =
        record(QStringLiteral("Closed"), NetworkServerKind::sftp, QStringLiteral("127.0.0.1"));
    // The second record uses a port from freePort in place of the sshd's port, so it takes the
    // failing path.
    closed.port = SshServer::freePort();
    m_store->save(home);
    m_store->save(closed);
    NetworkServersSection section(*m_store);
    section.show();
    ASSERT_EQ(section.rows().size(), 2);
    NetworkServerRow* homeRow = section.rows().at(0);
    NetworkServerRow* closedRow = section.rows().at(1);

    // Connecting shows a spinner in place of any button, until the answer.
    QTest::mouseClick(homeRow->findChild<QAbstractButton*>(QStringLiteral("serverConnectButton")),
                      Qt::LeftButton);
    // Both rows are clicked before any wait, so the two connections run at the same time.
    QTest::mouseClick(closedRow->findChild<QAbstractButton*>(QStringLiteral("serverConnectButton")),
                      Qt::LeftButton);
    EXPECT_TRUE(spinning(homeRow));
    EXPECT_TRUE(actions(homeRow).isEmpty());
    EXPECT_TRUE(homeRow->subtitle().startsWith("Connecting… · SFTP · "));

    // Each connection is given up to 30 seconds to reach its final state.
    ASSERT_TRUE(TestSupport::waitFor(
        [&] { return m_store->state(home).value == NetworkServerState::connected; }, 30000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(spinning(homeRow));
    EXPECT_EQ(actions(homeRow), (QStringList{"Browse", "Disconnect"}));
    EXPECT_EQ(homeRow->subtitle(), "Connected · SFTP");
    std::optional<NetworkServer> browsed;
    NetworkDoors::setBrowse([&](const NetworkServer& server) { browsed = server; });
    QTest::mouseClick(homeRow->findChild<QAbstractButton*>(QStringLiteral("serverBrowseButton")),
                      Qt::LeftButton);
    EXPECT_EQ(browsed, home);

    ASSERT_TRUE(TestSupport::waitFor(
        [&] { return m_store->state(closed).value == NetworkServerState::failed; }, 30000));
    QCoreApplication::processEvents();
    // A failed row shows the store's message as its whole subtitle, and the row goes back to
    // offering Connect.
    EXPECT_EQ(closedRow->subtitle(), m_store->state(closed).message);
    EXPECT_FALSE(closedRow->subtitle().isEmpty());
    EXPECT_EQ(actions(closedRow), QStringList{"Connect"});

    // Disconnecting brings the connected row back to the single Connect button.
    QTest::mouseClick(homeRow->findChild<QAbstractButton*>(QStringLiteral("serverDisconnectButton")),
                      Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(actions(homeRow), QStringList{"Connect"});
}

} // namespace
