// The server editor with a real desktop session behind it: a WebDAV share (rclone on 127.0.0.1)
// connected from the editor through GVfs opens the library on the mounted folder, and the
// password of a saved server comes from, and stays in, an unlocked gnome-keyring.
#include "network/ui/editor/NetworkServerEditor.h"

#include "common/UserDefaults.h"
#include "network/servers/NetworkServers.h"
#include "network/ui/NetworkDoors.h"
#include "support/GvfsSession.h"
#include "support/ServerProcess.h"
#include "support/SshServer.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// One session per process: GIO and libsecret keep the first session bus they meet.
class SessionEnvironment : public ::testing::Environment {
public:
    // Runs once before every test in the process. If the GVfs session does not start, the reason
    // is kept in skip, so each test skips instead of failing.
    void SetUp() override {
        // The editor starts discovery; Avahi's daemon must not be reached from a test.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/qc-no-system-bus");
        session = new GvfsSession;
        QString why;
        if (!session->start(&why)) {
            skip = why.toStdString();
            return;
        }
        // Writes a value and reads it back, polling for up to 20 s, until the keyring answers.
        // Only then can the tests rely on stored passwords.
        const KeychainStore probe(QStringLiteral("Probe"));
        if (!TestSupport::waitFor(
                [&] {
                    probe.set(QStringLiteral("ready"), QStringLiteral("probe"));
                    return probe.get(QStringLiteral("probe")) == QStringLiteral("ready");
                },
                20000))
            skip = "the private keyring did not answer";
    }
    // Runs once after all tests, so the session outlives every test.
    void TearDown() override {
        delete session;
        session = nullptr;
    }

    // Shared with the fixture through the class. An empty skip means the session and keyring are
    // ready.
    static inline GvfsSession* session = nullptr;
    static inline std::string skip;
};

// Registered during static initialisation so the environment exists before any test runs. gtest
// takes ownership of the pointer.
[[maybe_unused]] const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new SessionEnvironment);

class ServerEditorMountTest : public ::testing::Test {
protected:
    // Each test gets its own settings file inside a fresh temporary folder and its own keychain
    // store name.
    void SetUp() override {
        if (!SessionEnvironment::skip.empty())
            GTEST_SKIP() << SessionEnvironment::skip;
        m_defaults = std::make_unique<UserDefaults>(m_folder.path() + QStringLiteral("/settings.conf"));
        m_servers =
            std::make_unique<NetworkServers>(*m_defaults, KeychainStore(QStringLiteral("Editor Mount Test")));
    }

    // Clears the open-library hook so a later test cannot call a lambda whose captures are gone.
    // It then deletes whichever editor is still open and flushes posted deferred deletions so no
    // widget from this test survives into the next.
    void TearDown() override {
        NetworkDoors::setOpenLibrary({});
        delete NetworkServerEditor::open();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Waits until the window is exposed, because the editor's widgets are driven with real input
    // events.
    NetworkServerEditor* show(const std::optional<NetworkServer>& server = std::nullopt) {
        NetworkServerEditor* editor = NetworkServerEditor::show(server, *m_servers);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(editor));
        return editor;
    }

    static QLineEdit* field(QWidget* editor, const char* name) {
        return editor->findChild<QLineEdit*>(QString::fromUtf8(name));
    }

    // Selecting everything first makes the typed text replace the field. Typing an empty string
    // would send no keys, so one Backspace clears the selection instead.
    static void type(QWidget* editor, const char* name, const QString& text) {
        QLineEdit* edit = field(editor, name);
        edit->setFocus();
        edit->selectAll();
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Backspace);
        else
            QTest::keyClicks(edit, text);
    }

    static void click(QWidget* editor, const char* name) {
        QTest::mouseClick(editor->findChild<QPushButton*>(QString::fromUtf8(name)), Qt::LeftButton);
    }

    // Polls for up to 10 s, since keyring writes finish asynchronously. A nullopt expectation
    // means the entry must be gone.
    bool storedIs(const QString& id, const std::optional<QString>& expected) {
        return TestSupport::waitFor([&] { return m_servers->keychain().get(id) == expected; }, 10000);
    }

    QTemporaryDir m_folder;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<NetworkServers> m_servers;
};

TEST_F(ServerEditorMountTest, ConnectingAShareOpensTheLibraryOnItsFolder) {
    const QString rclone = QStandardPaths::findExecutable(QStringLiteral("rclone"));
    if (rclone.isEmpty())
        GTEST_SKIP() << "rclone is not installed";
    const QString share = m_folder.path() + QStringLiteral("/dav");
    TestSupport::writeFile(share + QStringLiteral("/readme.txt"), "served over WebDAV");
    ServerProcess dav;
    // rclone serves WebDAV on a free loopback port. --config points it at a file inside the
    // temporary folder, not at the user's own configuration.
    const quint16 port = SshServer::freePort();
    QString error;
    ASSERT_TRUE(dav.start(rclone,
                          {QStringLiteral("serve"), QStringLiteral("webdav"), QStringLiteral("--addr"),
                           QStringLiteral("127.0.0.1:") + QString::number(port), QStringLiteral("--config"),
                           m_folder.path() + QStringLiteral("/rclone.conf"), share},
                          port, &error))
        << error.toStdString();

    std::optional<QUrl> opened;
    // value_or(QUrl()) still sets opened when no folder is passed. The wait then ends and the
    // mount-point comparison fails visibly instead of timing out.
    NetworkDoors::setOpenLibrary([&](const std::optional<QUrl>& folder) {
        // The editor is closed before the library opens.
        EXPECT_EQ(NetworkServerEditor::open(), nullptr);
        opened = folder.value_or(QUrl());
    });
    NetworkServerEditor* editor = show();
    auto* kinds = editor->findChild<QComboBox*>(QStringLiteral("typeBox"));
    // Kinds are selected by their position in allCases(), which is the combo box's item order.
    kinds->setCurrentIndex(int(NetworkServerKind::allCases().indexOf(NetworkServerKind::webdav)));
    type(editor, "addressField", QStringLiteral("127.0.0.1"));
    type(editor, "portField", QString::number(port));
    click(editor, "connectButton");
    // Mounting through GVfs can be slow, so the wait allows up to 60 s.
    ASSERT_TRUE(TestSupport::waitFor([&] { return opened.has_value(); }, 60000));

    ASSERT_EQ(m_servers->saved().size(), 1);
    const NetworkServer server = m_servers->saved().first();
    // The opened URL must be the server's mount point, and reading the served file through it
    // proves the share is really mounted.
    EXPECT_EQ(m_servers->mountPoint(server), *opened);
    EXPECT_TRUE(TestSupport::readFile(opened->toLocalFile() + QStringLiteral("/readme.txt"))
                    .startsWith("served over WebDAV"));
    // Waits for the idle state so the mount is gone before the environment tears the session down.
    m_servers->disconnect(server);
    EXPECT_TRUE(TestSupport::waitFor(
        [&] { return m_servers->state(server).value == NetworkServerState::idle; }, 20000));
}

TEST_F(ServerEditorMountTest, TheStoredPasswordSurvivesAnEditAndAnEmptiedFieldErasesIt) {
    NetworkServer server;
    server.name = QStringLiteral("Attic");
    server.kind = NetworkServerKind::ftp;
    server.host = QStringLiteral("127.0.0.1");
    server.user = QStringLiteral("alice");
    m_servers->save(server, QStringLiteral("s3cret"));
    ASSERT_TRUE(storedIs(server.id, QStringLiteral("s3cret")));

    // The password field starts empty and fills once the keyring lookup returns.
    NetworkServerEditor* editor = show(server);
    // It arrives from the keyring after the window opened.
    EXPECT_TRUE(TestSupport::waitFor(
        [&] { return field(editor, "passwordField")->text() == QStringLiteral("s3cret"); }));
    // Saving an edit that leaves the password field as loaded must keep the keyring entry
    // unchanged.
    type(editor, "pathField", QStringLiteral("Movies"));
    click(editor, "saveButton");
    EXPECT_EQ(m_servers->saved().first().path, QStringLiteral("Movies"));
    EXPECT_TRUE(storedIs(server.id, QStringLiteral("s3cret")));

    editor = show(m_servers->saved().first());
    ASSERT_TRUE(TestSupport::waitFor(
        [&] { return field(editor, "passwordField")->text() == QStringLiteral("s3cret"); }));
    // Clearing the field and saving must remove the keyring entry, not store an empty password.
    type(editor, "passwordField", QString());
    click(editor, "saveButton");
    EXPECT_TRUE(storedIs(server.id, std::nullopt));
}

} // namespace
