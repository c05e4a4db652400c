// The server editor window, offscreen: its texts by kind, pasting, validity, saving, one editor
// at a time, the keyboard, and Connect against a real sshd on 127.0.0.1.
#include "network/ui/editor/NetworkServerEditor.h"

#include "common/MediaApp.h"
#include "common/UserDefaults.h"
#include "common/ui/Symbols.h"
#include "network/servers/NetworkServers.h"
#include "network/servers/ServerDraft.h"
#include "network/sftp/SFTPClient.h"
#include "network/ui/NetworkDoors.h"
#include "network/ui/editor/ServerEditorView.h"
#include "support/SshServer.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class ServerEditorTest : public ::testing::Test {
protected:
    // Each test starts with an isolated environment and a fresh settings file in its own temporary
    // folder.
    void SetUp() override {
        // No keyring: its calls fail at once and read as no password.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/qc-no-bus");
        // Nor Avahi's daemon: the editor starts discovery, which must not reach the network.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/qc-no-system-bus");
        // GIO_USE_VFS=local keeps GIO to local files only. The remote volume monitors are told to
        // stay out, so no GVfs daemons start.
        qputenv("GIO_USE_VFS", "local");
        qputenv("GVFS_REMOTE_VOLUME_MONITOR_IGNORE", "1");
        m_defaults = std::make_unique<UserDefaults>(m_folder.path() + QStringLiteral("/settings.conf"));
        m_servers =
            std::make_unique<NetworkServers>(*m_defaults, KeychainStore(QStringLiteral("Editor Test")));
    }

    // Resets the browse hook and the SFTP program override so later tests see defaults. It then
    // deletes any open editor and flushes deferred deletions.
    void TearDown() override {
        NetworkDoors::setBrowse({});
        SFTPClient::setProgramForTesting(QString());
        delete NetworkServerEditor::open();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    NetworkServerEditor* show(const std::optional<NetworkServer>& server = std::nullopt) {
        NetworkServerEditor* editor = NetworkServerEditor::show(server, *m_servers);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(editor));
        return editor;
    }

    // Reports a missing widget by name. It still returns the null pointer, so the test carries on
    // from there.
    template <class T> static T* child(QWidget* editor, const char* name) {
        T* found = editor->findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    static void chooseKind(QWidget* editor, NetworkServerKind kind) {
        child<QComboBox>(editor, "typeBox")
            ->setCurrentIndex(int(NetworkServerKind::allCases().indexOf(kind)));
    }

    // Select-all then keystrokes replaces the current text. An empty text sends nothing and leaves
    // the field unchanged.
    static void type(QWidget* editor, const char* field, const QString& text) {
        auto* edit = child<QLineEdit>(editor, field);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    // Goes through the clipboard and the Paste shortcut so the editor sees a paste, which it
    // parses at once; typed text waits for Return.
    static void paste(QWidget* editor, const char* field, const QString& text) {
        QApplication::clipboard()->setText(text);
        auto* edit = child<QLineEdit>(editor, field);
        edit->setFocus();
        edit->selectAll();
        QTest::keySequence(edit, QKeySequence::Paste);
    }

    QTemporaryDir m_folder;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<NetworkServers> m_servers;
};

// One row per kind: the path label, then the placeholders of the port, path, user and password
// fields.
struct KindTexts {
    NetworkServerKind kind;
    const char* pathLabel;
    const char* port;
    const char* path;
    const char* user;
    const char* password;
};

TEST_F(ServerEditorTest, FieldsReadTheirKindsTextsAndPlaceholders) {
    NetworkServerEditor* editor = show();
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Add Server"));
    // The window has a fixed size of 520×470 and only a close button.
    EXPECT_EQ(editor->size(), QSize(520, 470));
    EXPECT_FALSE(editor->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(editor->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(editor->windowFlags().testFlag(Qt::WindowCloseButtonHint));

    auto* kinds = child<QComboBox>(editor, "typeBox");
    // Seven kinds, SMB first and selected by default, SFTP last.
    ASSERT_EQ(kinds->count(), 7);
    EXPECT_EQ(kinds->itemText(0), QStringLiteral("Windows / SMB share"));
    EXPECT_EQ(kinds->itemText(6), QStringLiteral("SFTP (SSH)"));
    EXPECT_EQ(kinds->currentIndex(), 0);
    EXPECT_EQ(child<QLineEdit>(editor, "nameField")->placeholderText(),
              QStringLiteral("Shown in ") + MediaApp::name() + QStringLiteral(", e.g. Living Room PC"));
    EXPECT_EQ(child<QLineEdit>(editor, "addressField")->placeholderText(),
              QStringLiteral("192.168.1.20, nas.local, or paste smb://… or \\\\PC\\Share"));
    EXPECT_EQ(child<QLineEdit>(editor, "passwordField")->echoMode(), QLineEdit::Password);
    auto* reconnect = child<QCheckBox>(editor, "reconnectToggle");
    EXPECT_EQ(reconnect->text(),
              QStringLiteral("Connect when ") + MediaApp::name() + QStringLiteral(" starts"));
    EXPECT_TRUE(reconnect->isChecked());
    auto* suggestions = child<QToolButton>(editor, "suggestionsButton");
    EXPECT_EQ(suggestions->toolTip(), QStringLiteral("Computers on your network"));
    // Nothing is found here (no Avahi): the menu says so instead of opening empty.
    QMenu* menu = suggestions->menu();
    ASSERT_NE(menu, nullptr);
    menu->popup(editor->mapToGlobal(QPoint(0, 0)));
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_FALSE(menu->actions().first()->isEnabled());
    menu->hide();
    EXPECT_EQ(child<QPushButton>(editor, "cancelButton")->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(child<QPushButton>(editor, "saveButton")->text(), QStringLiteral("Save"));
    // As the default button, Connect is what Return triggers from the fields.
    EXPECT_TRUE(child<QPushButton>(editor, "connectButton")->isDefault());
    EXPECT_FALSE(child<QWidget>(editor, "messageRow")->isVisible());
    EXPECT_FALSE(child<QWidget>(editor, "spinner")->isVisible());

    const char* const smbUser = "The PC's Windows account (blank = guest)";
    const char* const guest = "Blank = guest / anonymous";
    const char* const keyring = "Saved in your keyring";
    const KindTexts table[] = {
        {NetworkServerKind::smb, "Share", "445 (default)",
         "Share name, e.g. Media or Quorvane (optionally Media/Movies)", smbUser, keyring},
        {NetworkServerKind::afp, "Share", "548 (default)",
         "Share name, e.g. Media or Quorvane (optionally Media/Movies)", guest, keyring},
        {NetworkServerKind::nfs, "Path", "2049 (default)", "Export path, e.g. /volume1/media", guest,
         keyring},
        {NetworkServerKind::webdav, "Path", "80 (default)",
         "Path on the server, e.g. /remote.php/dav/files/me", guest, keyring},
        {NetworkServerKind::webdavs, "Path", "443 (default)",
         "Path on the server, e.g. /remote.php/dav/files/me", guest, keyring},
        {NetworkServerKind::ftp, "Path", "21 (default)", "Folder to start in (optional)", guest, keyring},
        {NetworkServerKind::sftp, "Path", "22 (default)", "Folder to start in (optional)", guest,
         "Blank = use your SSH key"},
    };
    // SCOPED_TRACE names the kind in any failure. Switching kinds must relabel the path field and
    // update its accessible name along with every placeholder.
    for (const KindTexts& row : table) {
        SCOPED_TRACE(row.kind.id().toStdString());
        chooseKind(editor, row.kind);
        EXPECT_EQ(child<QLabel>(editor, "pathLabel")->text(), QString::fromUtf8(row.pathLabel));
        EXPECT_EQ(child<QLineEdit>(editor, "pathField")->accessibleName(), QString::fromUtf8(row.pathLabel));
        EXPECT_EQ(child<QLineEdit>(editor, "portField")->placeholderText(), QString::fromUtf8(row.port));
        EXPECT_EQ(child<QLineEdit>(editor, "pathField")->placeholderText(), QString::fromUtf8(row.path));
        EXPECT_EQ(child<QLineEdit>(editor, "userField")->placeholderText(), QString::fromUtf8(row.user));
        EXPECT_EQ(child<QLineEdit>(editor, "passwordField")->placeholderText(),
                  QString::fromUtf8(row.password));
    }

    // Its symbols draw without an icon theme.
    for (const char* symbol : {"list.bullet", "checkmark.circle.fill", "exclamationmark.triangle.fill"})
        EXPECT_TRUE(Symbols::bundled(QString::fromUtf8(symbol))) << symbol;

    // Every control says what it is.
    for (QWidget* control : editor->findChildren<QWidget*>()) {
        // Only controls that take Tab focus and have an object name are checked, so unnamed
        // internal widgets are skipped.
        if ((control->focusPolicy() & Qt::TabFocus) && !control->objectName().isEmpty()) {
            EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
        }
    }
}

// Save needs both an address and a share. A non-numeric port disables it again, and Connect stays
// disabled without a share.
TEST_F(ServerEditorTest, SaveWaitsForAShareAndWritesTheStore) {
    NetworkServerEditor* editor = show();
    auto* save = child<QPushButton>(editor, "saveButton");
    auto* connectButton = child<QPushButton>(editor, "connectButton");
    EXPECT_FALSE(save->isEnabled());
    type(editor, "addressField", QStringLiteral("nas.local"));
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(connectButton->isEnabled());
    type(editor, "pathField", QStringLiteral("Media"));
    EXPECT_TRUE(save->isEnabled());
    type(editor, "portField", QStringLiteral("44a"));
    EXPECT_FALSE(save->isEnabled());
    // Replaces "44a". The leading plus is accepted, and the saved port below is 1445.
    type(editor, "portField", QStringLiteral("+1445"));
    type(editor, "nameField", QStringLiteral("Attic"));
    type(editor, "userField", QStringLiteral("alice"));
    // The toggle starts checked, so one click saves reconnect as false.
    child<QCheckBox>(editor, "reconnectToggle")->click();
    ASSERT_TRUE(save->isEnabled());

    // The QPointer becomes null once the widget is destroyed. open() is cleared at once, but
    // deletion happens later, hence the wait.
    QPointer<NetworkServerEditor> watched(editor);
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_EQ(m_servers->saved().size(), 1);
    const NetworkServer saved = m_servers->saved().first();
    EXPECT_EQ(saved.name, QStringLiteral("Attic"));
    EXPECT_EQ(saved.kind, NetworkServerKind::smb);
    EXPECT_EQ(saved.host, QStringLiteral("nas.local"));
    EXPECT_EQ(saved.port, 1445);
    EXPECT_EQ(saved.path, QStringLiteral("Media"));
    EXPECT_EQ(saved.user, QStringLiteral("alice"));
    EXPECT_FALSE(saved.reconnect);
    EXPECT_EQ(NetworkServerEditor::open(), nullptr);
    EXPECT_TRUE(TestSupport::waitFor([&] { return watched.isNull(); }));

    // Editing it changes the record in place.
    editor = show(saved);
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Edit Server"));
    EXPECT_EQ(child<QLineEdit>(editor, "portField")->text(), QStringLiteral("1445"));
    EXPECT_EQ(child<QLineEdit>(editor, "userField")->text(), QStringLiteral("alice"));
    EXPECT_FALSE(child<QCheckBox>(editor, "reconnectToggle")->isChecked());
    type(editor, "pathField", QStringLiteral("Movies"));
    QTest::mouseClick(child<QPushButton>(editor, "saveButton"), Qt::LeftButton);
    ASSERT_EQ(m_servers->saved().size(), 1);
    EXPECT_EQ(m_servers->saved().first().path, QStringLiteral("Movies"));
    EXPECT_EQ(m_servers->saved().first().id, saved.id);
}

struct PasteCase {
    const char* pasted;
    const char* address;
    const char* port;
    const char* path;
    const char* user;
    const char* name;
};

// The UNC path \\PC\Share\Movies splits into host PC and path Share/Movies, with no port. The smb
// URL gives user alice, host nas and port 1445. In both, the name defaults to the host and the
// kind is SMB, shown by the "Share" label.
TEST_F(ServerEditorTest, APastedAddressFillsTheFields) {
    const PasteCase cases[] = {
        {R"(\\PC\Share\Movies)", "PC", "", "Share/Movies", "", "PC"},
        {"smb://alice@nas:1445/Media", "nas", "1445", "Media", "alice", "nas"},
    };
    for (const PasteCase& c : cases) {
        SCOPED_TRACE(c.pasted);
        NetworkServerEditor* editor = show();
        paste(editor, "addressField", QString::fromUtf8(c.pasted));
        EXPECT_EQ(child<QLineEdit>(editor, "addressField")->text(), QString::fromUtf8(c.address));
        EXPECT_EQ(child<QLineEdit>(editor, "portField")->text(), QString::fromUtf8(c.port));
        EXPECT_EQ(child<QLineEdit>(editor, "pathField")->text(), QString::fromUtf8(c.path));
        EXPECT_EQ(child<QLineEdit>(editor, "userField")->text(), QString::fromUtf8(c.user));
        EXPECT_EQ(child<QLineEdit>(editor, "nameField")->text(), QString::fromUtf8(c.name));
        EXPECT_EQ(child<QLabel>(editor, "pathLabel")->text(), QStringLiteral("Share"));
        EXPECT_TRUE(child<QPushButton>(editor, "saveButton")->isEnabled());
    }

    // Typed a character at a time it waits for Return (which would also connect, but a share is
    // still missing).
    NetworkServerEditor* editor = show();
    // SFTP is chosen first, so the switch to AFP on Return below can only come from parsing the
    // typed URL.
    chooseKind(editor, NetworkServerKind::sftp);
    type(editor, "addressField", QStringLiteral("afp://box.lan"));
    auto* address = child<QLineEdit>(editor, "addressField");
    EXPECT_EQ(address->text(), QStringLiteral("afp://box.lan"));
    EXPECT_EQ(child<QLabel>(editor, "pathLabel")->text(), QStringLiteral("Path"));
    // Return parses the URL: the scheme selects AFP and is stripped, leaving "box.lan". With no
    // share, Connect stays disabled, so no connect starts and nothing is saved.
    QTest::keyClick(address, Qt::Key_Return);
    EXPECT_EQ(address->text(), QStringLiteral("box.lan"));
    EXPECT_EQ(child<QComboBox>(editor, "typeBox")->currentText(),
              QStringLiteral("Mac AFP share (older Macs, Time Capsule)"));
    EXPECT_EQ(child<QLabel>(editor, "pathLabel")->text(), QStringLiteral("Share"));
    EXPECT_FALSE(child<QPushButton>(editor, "connectButton")->isEnabled());
    EXPECT_FALSE(child<QWidget>(editor, "spinner")->isVisible());
    EXPECT_TRUE(m_servers->saved().isEmpty());
}

// Showing a new editor replaces the open one. The first is hidden at once and deleted later, and
// open() returns the newest.
TEST_F(ServerEditorTest, OpeningAnotherEditorReplacesTheOpenOne) {
    NetworkServer saved;
    saved.name = QStringLiteral("Attic");
    saved.host = QStringLiteral("attic.local");
    saved.path = QStringLiteral("Media");
    m_servers->save(saved);
    QPointer<NetworkServerEditor> first(show(saved));
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Edit Server"));
    EXPECT_EQ(child<QLineEdit>(first, "nameField")->text(), QStringLiteral("Attic"));

    NetworkServerEditor* second = show();
    EXPECT_EQ(NetworkServerEditor::open(), second);
    EXPECT_EQ(second->windowTitle(), QStringLiteral("Add Server"));
    EXPECT_TRUE(first.isNull() || !first->isVisible());
    EXPECT_TRUE(TestSupport::waitFor([&] { return first.isNull(); }));
    EXPECT_TRUE(second->isVisible());

    // A found server is a new one, pre-filled.
    NetworkServer found;
    found.name = QStringLiteral("Living Room PC");
    found.host = QStringLiteral("192.168.1.20");
    // found was never saved, so it opens as Add Server with its values filled in and reconnect at
    // its default of on.
    NetworkServerEditor* third = show(found);
    EXPECT_EQ(third->windowTitle(), QStringLiteral("Add Server"));
    EXPECT_EQ(child<QLineEdit>(third, "addressField")->text(), QStringLiteral("192.168.1.20"));
    EXPECT_TRUE(child<QCheckBox>(third, "reconnectToggle")->isChecked());
}

TEST_F(ServerEditorTest, TabRunsTopToBottomAndEscapeCancels) {
    NetworkServerEditor* editor = show();
    // Tab only moves focus in an active window, so the test waits for activation.
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
    child<QWidget>(editor, "typeBox")->setFocus();
    // Save and Connect are absent because they are disabled on an empty form and take no focus.
    // The chain stops at Cancel.
    const char* const order[] = {"typeBox",         "nameField",   "addressField", "suggestionsButton",
                                 "portField",       "pathField",   "userField",    "passwordField",
                                 "reconnectToggle", "cancelButton"};
    for (const char* name : order) {
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::fromUtf8(name));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }

    QPointer<NetworkServerEditor> watched(editor);
    // Escape from any field closes the editor without saving.
    QTest::keyClick(child<QWidget>(editor, "nameField"), Qt::Key_Escape);
    EXPECT_EQ(NetworkServerEditor::open(), nullptr);
    EXPECT_TRUE(TestSupport::waitFor([&] { return watched.isNull(); }));
    EXPECT_TRUE(m_servers->saved().isEmpty());
}

// Runs against a real sshd. If it cannot start, the test skips. SFTPClient is pointed at the
// server's wrapper program, which the base TearDown resets.
class ServerEditorConnectTest : public ServerEditorTest {
protected:
    void SetUp() override {
        ServerEditorTest::SetUp();
        QString error;
        if (!m_ssh.start(&error))
            GTEST_SKIP() << error.toStdString();
        SFTPClient::setProgramForTesting(m_ssh.sftpWrapper());
    }

    // The SFTP path is optional and a blank password means key login, so these fields are enough
    // to enable Connect.
    NetworkServerEditor* showSftp(quint16 port) {
        NetworkServerEditor* editor = show();
        chooseKind(editor, NetworkServerKind::sftp);
        type(editor, "addressField", QStringLiteral("127.0.0.1"));
        type(editor, "portField", QString::number(port));
        type(editor, "userField", SshServer::currentUser());
        return editor;
    }

    SshServer m_ssh;
};

TEST_F(ServerEditorConnectTest, ReturnConnectsClosesAndBrowsesTheServer) {
    std::optional<NetworkServer> browsed;
    NetworkDoors::setBrowse([&](const NetworkServer& server) {
        // The editor is closed before the browser opens.
        EXPECT_EQ(NetworkServerEditor::open(), nullptr);
        browsed = server;
    });
    NetworkServerEditor* editor = showSftp(m_ssh.port());
    QPointer<NetworkServerEditor> watched(editor);
    // Return in the user field triggers the default Connect button. The editor stays alive with
    // the spinner shown while connecting.
    QTest::keyClick(child<QWidget>(editor, "userField"), Qt::Key_Return);
    ASSERT_FALSE(watched.isNull());
    EXPECT_TRUE(child<QWidget>(editor, "spinner")->isVisible());
    ASSERT_TRUE(TestSupport::waitFor([&] { return browsed.has_value(); }, 60000));
    ASSERT_EQ(m_servers->saved().size(), 1);
    // The server handed to the browse hook is the saved record, with its custom port, and its
    // state is connected.
    EXPECT_EQ(*browsed, m_servers->saved().first());
    EXPECT_EQ(browsed->port, m_ssh.port());
    EXPECT_EQ(m_servers->state(*browsed).value, NetworkServerState::connected);
    EXPECT_TRUE(TestSupport::waitFor([&] { return watched.isNull(); }));
}

TEST_F(ServerEditorConnectTest, AFailedConnectShowsWhyAndStaysOpen) {
    bool browsed = false;
    NetworkDoors::setBrowse([&](const NetworkServer&) { browsed = true; });
    // A free port has no listener, so the connection fails.
    NetworkServerEditor* editor = showSftp(SshServer::freePort());
    QTest::mouseClick(child<QPushButton>(editor, "connectButton"), Qt::LeftButton);
    auto* row = child<QWidget>(editor, "messageRow");
    ASSERT_TRUE(TestSupport::waitFor([&] { return row->isVisible(); }, 60000));
    // The record is saved even though the connect failed. Its state carries the message the editor
    // shows, with the warning symbol stored in the icon's "symbol" property.
    ASSERT_EQ(m_servers->saved().size(), 1);
    const NetworkServerState state = m_servers->state(m_servers->saved().first());
    EXPECT_EQ(state.value, NetworkServerState::failed);
    EXPECT_EQ(child<QLabel>(editor, "messageLabel")->text(), state.message);
    EXPECT_FALSE(state.message.isEmpty());
    EXPECT_EQ(child<QLabel>(editor, "messageIcon")->property("symbol").toString(),
              QStringLiteral("exclamationmark.triangle.fill"));
    EXPECT_FALSE(child<QWidget>(editor, "spinner")->isVisible());
    EXPECT_EQ(NetworkServerEditor::open(), editor);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_FALSE(browsed);

    // Trying again replaces the same record.
    QTest::mouseClick(child<QPushButton>(editor, "connectButton"), Qt::LeftButton);
    // A retry hides the previous message at once. After the new failure, there is still only one
    // record.
    EXPECT_FALSE(row->isVisible());
    ASSERT_TRUE(TestSupport::waitFor([&] { return row->isVisible(); }, 60000));
    EXPECT_EQ(m_servers->saved().size(), 1);
}

} // namespace
