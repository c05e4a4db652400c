/*
 * Tests HalcyrinAppDelegate inside the test process, and the halcyrin program as a child process.
 * It covers what opens when no file is usable, how the desktop-entry environment is worked out for
 * a build folder, opening a single file or one named in another encoding, and running while the
 * single-instance channel is taken. Real processes check that a second launch hands its file to
 * the first and that SIGTERM and SIGHUP end the tool cleanly. In-process tests open players on
 * MediaPlayer::shared() and close them with windowClosed, and the process tests poll Halcyrin.log
 * to know when a stage has been reached.
 */
#include "app/halcyrin/HalcyrinAppDelegate.h"
#include "library/marks/MediaMarks.h"
#include "library/privacy/PamAuthentication.h"
#include "library/ui/MediaLibraryWindow.h"

#include "app/SingleInstance.h"
#include "app/halcyrin/MediaWindow.h"
#include "common/Log.h"
#include "common/Paths.h"
#include "media/entries/LocalPath.h"
#include "media/entries/MediaEntry.h"
#include "media/player/MediaPlayer.h"
#include "media/player/controller/MediaPlayerController.h"
#include "media/ui/MediaPlayerSection.h"
#include "network/ui/NetworkDoors.h"
#include "network/ui/editor/NetworkServerEditor.h"
#include "network/ui/servers/NetworkServersSection.h"
#include "network/ui/sftp/SFTPBrowserWindow.h"
#include "support/AccessibilityAudit.h"
#include "support/MediaFixtures.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLocalServer>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

namespace {

QString program() {
    return QStringLiteral(QC_BUILD_DIR) + QStringLiteral("/bin/halcyrin");
}

QString picture(const QString& name) {
    // Writes a 320x200 solid image to the system temp folder, in the format the name's suffix
    // selects. Callers remove the file themselves.
    const QString path = QDir::tempPath() + QStringLiteral("/") + name;
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    image.save(path);
    return path;
}

QByteArray toolLog() {
    return TestSupport::readFile(Paths::logFolder() + QStringLiteral("/Halcyrin.log"));
}

} // namespace

TEST(HalcyrinAppDelegateTest, WithoutFilesTheMediaWindowHoldsThePlayerSection) {
    HalcyrinAppDelegate delegate;
    QSignalSpy opened(&delegate, &HalcyrinAppDelegate::opened);
    // A web address and a local path that doesn't exist: neither gives a file to play. opened
    // therefore carries an empty list, and the media window appears instead of a player.
    delegate.open({QUrl(QStringLiteral("https://example.invalid/clip.mp4")),
                   QUrl::fromLocalFile(QStringLiteral("/nowhere/notes.txt"))});
    ASSERT_EQ(opened.count(), 1);
    EXPECT_TRUE(opened.first().first().value<QList<QUrl>>().isEmpty());
    MediaWindow* window = delegate.mediaWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Media"));
    EXPECT_TRUE(window->findChild<MediaPlayerSection*>(QStringLiteral("mediaPlayerSection")));
    // Every control says what it is; every row fits at the smallest size.
    EXPECT_EQ(AccessibilityAudit::offenders(window), QStringList());
    EXPECT_GE(window->minimumWidth(), 400);
    EXPECT_GE(window->minimumHeight(), 300);
    // "Add Server…" in the servers' section opens the editor.
    auto* servers = window->findChild<NetworkServersSection*>(QStringLiteral("networkServersSection"));
    ASSERT_TRUE(servers);
    QTest::mouseClick(servers->findChild<QPushButton*>(QStringLiteral("addServerButton")), Qt::LeftButton);
    ASSERT_TRUE(NetworkServerEditor::open());
    EXPECT_EQ(NetworkServerEditor::open()->windowTitle(), QStringLiteral("Add Server"));
    NetworkServerEditor::open()->close();

    auto* file = window->findChild<QMenu*>(QStringLiteral("fileMenu"));
    ASSERT_TRUE(file);
    QStringList items;
    for (QAction* action : file->actions()) {
        // Separators are shown as "—", other items as text and shortcut joined by '|'. An empty
        // shortcut leaves nothing after the bar.
        items << (action->isSeparator() ? QStringLiteral("—")
                                        : action->text() + QLatin1Char('|') + action->shortcut().toString());
    }
    EXPECT_EQ(items,
              (QStringList{QStringLiteral("Open Media…|Ctrl+O"), QStringLiteral("Media Library|Ctrl+L"),
                           QStringLiteral("Settings…|"), QStringLiteral("—"),
                           QStringLiteral("Close Window|Ctrl+W"), QStringLiteral("Quit|Ctrl+Q")}));
}

TEST(HalcyrinAppDelegateTest, RunFromTheBuildFolderGIOFindsTheDesktopEntry) {
    QTemporaryDir build;
    const QString bin = build.filePath(QStringLiteral("bin"));
    const QString share = build.filePath(QStringLiteral("share"));
    QDir().mkpath(bin);

    // No entry beside the program: nothing changes.
    auto changed = HalcyrinAppDelegate::entryEnvironment(bin, "/usr/share", "/usr/bin");
    EXPECT_TRUE(changed.dataDirs.isEmpty());
    EXPECT_TRUE(changed.path.isEmpty());

    TestSupport::writeFile(share + QStringLiteral("/applications/org.halcyrin.Halcyrin.desktop"),
                           "[Desktop Entry]\n");
    changed = HalcyrinAppDelegate::entryEnvironment(bin, "/usr/share", "/usr/bin:/bin");
    // With the entry present, the share folder beside bin goes before the existing data dirs, and
    // bin goes before PATH.
    EXPECT_EQ(changed.dataDirs, QFile::encodeName(share) + ":/usr/share");
    EXPECT_EQ(changed.path, QFile::encodeName(bin) + ":/usr/bin:/bin");
    // Without XDG_DATA_DIRS the desktop's default folders stay after ours.
    changed = HalcyrinAppDelegate::entryEnvironment(bin, {}, "/usr/bin");
    // An empty XDG_DATA_DIRS stands for /usr/local/share:/usr/share, the XDG base-directory
    // default, which must be kept after share.
    EXPECT_EQ(changed.dataDirs, QFile::encodeName(share) + ":/usr/local/share:/usr/share");
    // Already there (scripts/run.sh, or an install into a searched folder): nothing to add.
    changed = HalcyrinAppDelegate::entryEnvironment(bin + QStringLiteral("/"),
                                                    "/usr/share:" + QFile::encodeName(share) + "/",
                                                    QFile::encodeName(bin) + ":/usr/bin");
    EXPECT_TRUE(changed.dataDirs.isEmpty());
    EXPECT_TRUE(changed.path.isEmpty());
}

TEST(HalcyrinAppDelegateTest, AnEmptyFolderListingStillOpensTheFile) {
    const QString file = picture(QStringLiteral("qc-halcyrin-alone.png"));
    const auto entry = MediaEntry::file(QUrl::fromLocalFile(file));
    ASSERT_TRUE(entry);
    HalcyrinAppDelegate delegate;
    // The count is taken first so the new controller is recognised as the one openListed added,
    // whatever earlier tests left open.
    const qsizetype before = MediaPlayer::shared().controllers().size();
    delegate.openListed(*entry, {});
    const QList<MediaPlayerController*> players = MediaPlayer::shared().controllers();
    ASSERT_EQ(players.size(), before + 1);
    MediaPlayerController* player = players.last();
    ASSERT_EQ(player->model()->files().size(), 1);
    EXPECT_EQ(player->model()->files().first().url, QUrl::fromLocalFile(file));
    // A single file opens a player only, with no media window.
    EXPECT_FALSE(delegate.mediaWindow());
    // windowClosed and an event pass let the player go away before the picture is removed.
    player->windowClosed();
    QCoreApplication::processEvents();
    QFile::remove(file);
}

TEST(HalcyrinAppDelegateTest, AFileNamedInAnotherEncodingOpensFromTheCommandLineAndPlays) {
    // A Latin-1 name, as an old disk or share holds it, given on the command line as bytes.
    QTemporaryDir folder;
    ASSERT_TRUE(MediaFixtures::video(folder.path(), QStringLiteral("a.mp4")).size() > 0);
    // The clip's new path as bytes, containing a byte that isn't UTF-8, which a QString path
    // couldn't name exactly.
    const QByteArray clip = QFile::encodeName(folder.path()) + "/clip\xe9.mp4";
    ASSERT_EQ(
        ::rename(QFile::encodeName(folder.path() + QStringLiteral("/a.mp4")).constData(), clip.constData()),
        0);
    // The argument goes in as raw bytes with the folder as working directory, and is turned into
    // addresses the same way a launch does it.
    const QStringList arguments =
        SingleInstance::argumentsFromBytes({QByteArray("clip\xe9.mp4")}, QFile::encodeName(folder.path()));
    QList<QUrl> urls;
    for (const QString& address : SingleInstance::addressesFromArguments(arguments, QDir::currentPath()))
        urls.append(QUrl(address));

    HalcyrinAppDelegate delegate;
    const qsizetype before = MediaPlayer::shared().controllers().size();
    delegate.open(urls);
    ASSERT_TRUE(TestSupport::waitFor([&] { return MediaPlayer::shared().controllers().size() > before; }));
    MediaPlayerController* player = MediaPlayer::shared().controllers().last();
    ASSERT_EQ(player->model()->files().size(), 1);
    const MediaEntry entry = player->model()->files().first();
    // The displayed name shows U+FFFD for the unreadable byte, while the URL keeps the exact bytes
    // so the file can still be opened.
    EXPECT_EQ(entry.name, QStringLiteral("clip\uFFFD.mp4"));
    EXPECT_EQ(LocalPath::fromUrl(entry.url).bytes(), clip);
    // Playback must actually start within 20 s, without any failure.
    ASSERT_TRUE(TestSupport::waitFor([&] { return player->model()->playing(); }, 20000));
    EXPECT_FALSE(player->model()->failed().has_value());
    player->windowClosed();
    QCoreApplication::processEvents();
}

TEST(HalcyrinAppDelegateTest, WithoutItsChannelTheToolStillRuns) {
    // Something else already answers on the channel, so this instance cannot listen there.
    QLocalServer other;
    // A leftover socket file is removed first so the other server can listen on the channel.
    QLocalServer::removeServer(SingleInstance::socketPath(HalcyrinAppDelegate::channel));
    ASSERT_TRUE(other.listen(SingleInstance::socketPath(HalcyrinAppDelegate::channel)));
    HalcyrinAppDelegate delegate;
    delegate.didFinishLaunching({}, QDir::currentPath());
    // It says so, and shows its window all the same.
    ASSERT_TRUE(
        TestSupport::waitFor([&] { return delegate.mediaWindow() && delegate.mediaWindow()->isVisible(); }));
    // Flushed so the message is written before every file in the log folder is read.
    Log::flush();
    QByteArray logged;
    for (const QFileInfo& file : QDir(Paths::logFolder()).entryInfoList(QDir::Files))
        logged += TestSupport::readFile(file.filePath());
    EXPECT_TRUE(logged.contains("Can't listen for later launches on the \"halcyrin\" channel"))
        << logged.toStdString();
    // Closing the other server frees the channel for later tests.
    other.close();
    // Private folders ask for the account's password, checked by PAM.
    EXPECT_TRUE(dynamic_cast<const PamAuthentication*>(MediaMarks::shared().authentication()));
    // The servers' "Browse" opens the SFTP browser of that server.
    NetworkServer server;
    server.name = QStringLiteral("Nowhere");
    server.kind = NetworkServerKind::sftp;
    server.host = QStringLiteral("127.0.0.1");
    // Port 1 on the loopback address, since the browser window only has to open, not connect.
    server.port = 1;
    NetworkDoors::browse(server);
    SFTPBrowserWindow* browser = SFTPBrowserWindow::find(server.id);
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->windowTitle(), QStringLiteral("Nowhere – SFTP"));
    browser->close();
    // The library's "Connect to Server…" opens the server editor.
    MediaLibraryWindow::show(std::nullopt);
    // The signal is emitted directly, in place of clicking the library's menu item.
    Q_EMIT MediaLibraryWindow::shared().connectToServerRequested();
    ASSERT_TRUE(NetworkServerEditor::open());
    EXPECT_EQ(NetworkServerEditor::open()->windowTitle(), QStringLiteral("Add Server"));
    NetworkServerEditor::open()->close();
    MediaLibraryWindow::shared().close();
}

TEST(HalcyrinAppDelegateTest, SecondLaunchHandsItsFileToTheFirst) {
    ASSERT_TRUE(QFile::exists(program()));
    QFile::remove(Paths::logFolder() + QStringLiteral("/Halcyrin.log"));
    QProcess first;
    first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The first instance starts with no file and becomes the one that owns the channel.
    first.start(program(), {});
    ASSERT_TRUE(first.waitForStarted());
    // Up once its channel answers.
    ASSERT_TRUE(TestSupport::waitFor(
        [] { return QFile::exists(SingleInstance::socketPath(HalcyrinAppDelegate::channel)); }, 60000));
    // The socket file can exist before the launch is complete, so the log line is awaited as well.
    ASSERT_TRUE(TestSupport::waitFor([] { return toolLog().contains("Launched Halcyrin"); }, 60000));

    const QString file = picture(QStringLiteral("qc-halcyrin-handover.png"));
    QProcess second;
    second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The second launch gets the picture; it must pass the file over the channel and exit with 0.
    second.start(program(), {file});
    ASSERT_TRUE(TestSupport::waitFor([&] { return second.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);

    // The first instance opened the picture in a player; the second never started one.
    EXPECT_TRUE(
        TestSupport::waitFor([] { return toolLog().contains("Media player opened a image file"); }, 30000))
        << toolLog().toStdString();
    // Exactly one "Launched Halcyrin" line, and the first instance is still running.
    EXPECT_EQ(toolLog().count("Launched Halcyrin"), 1);
    EXPECT_EQ(first.state(), QProcess::Running);

    // terminate sends SIGTERM; kill follows if the tool hasn't ended within 10 s.
    first.terminate();
    if (!first.waitForFinished(10000))
        first.kill();
    QFile::remove(file);
}

TEST(HalcyrinAppDelegateTest, LogoutAndAClosedTerminalQuitAsQuitDoes) {
    // SIGTERM (logout) and SIGHUP (a closed terminal) close the players and end the tool normally,
    // instead of killing it with whatever its players were writing.
    ASSERT_TRUE(QFile::exists(program()));
    const QString file = picture(QStringLiteral("qc-halcyrin-signal.png"));
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        // Each round clears the log and any leftover socket, so the new tool starts as a first
        // instance and the log lines are its own.
        QFile::remove(Paths::logFolder() + QStringLiteral("/Halcyrin.log"));
        QLocalServer::removeServer(SingleInstance::socketPath(HalcyrinAppDelegate::channel));
        QProcess tool;
        tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        tool.start(program(), {file});
        ASSERT_TRUE(tool.waitForStarted());
        // The test waits until the picture is open, so the signal arrives while a player is
        // running.
        ASSERT_TRUE(TestSupport::waitFor(
            [] { return toolLog().contains("Media player opened a image file"); }, 60000))
            << toolLog().toStdString();
        ::kill(pid_t(tool.processId()), signal);
        ASSERT_TRUE(tool.waitForFinished(30000));
        // A normal exit with code 0 shows the signal was handled and the tool quit as it does from
        // Quit.
        EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(tool.exitCode(), 0);
    }
    QFile::remove(file);
}
