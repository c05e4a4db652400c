// The browser window over a real OpenSSH server on 127.0.0.1, driven as a user would.
#include "network/ui/sftp/SFTPBrowserWindow.h"
#include "SFTPBrowserTestServer.h"
#include "common/ui/Symbols.h"
#include "network/ui/NetworkDoors.h"
#include "network/ui/sftp/SFTPEntryListModel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// Fixture for the window tests; every window shown through a helper is kept as a QPointer so
// TearDown deletes only those still alive.
class SFTPBrowserWindowTest : public SFTPBrowserTestServer {
protected:
    // Windows are deleted before the play hook is reset and the base teardown runs, so no window
    // is left using what those steps reset.
    void TearDown() override {
        // A window already destroyed, such as one closed during the test, leaves a null QPointer,
        // and deleting null does nothing.
        for (const QPointer<SFTPBrowserWindow>& window : std::as_const(m_windows))
            delete window.data();
        NetworkDoors::setPlay({});
        SFTPBrowserTestServer::TearDown();
    }

    // Shows the server's window and waits for its first listing.
    SFTPBrowserWindow* showAndLoad(const NetworkServer& server) {
        // show() returns the existing window for a server id or makes a new one.
        SFTPBrowserWindow* window = SFTPBrowserWindow::show(server);
        m_windows << window;
        // Waits until the first listing has finished so the test starts with rows.
        EXPECT_TRUE(TestSupport::waitFor([window] { return !window->model()->loading(); }, kWait));
        // The window is made active and awaited because key and mouse events sent through its
        // window handle need an active window.
        QApplication::setActiveWindow(window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        return window;
    }

    // Runs `action` and waits for the listing it starts.
    static bool loads(SFTPBrowserWindow* window, const std::function<void()>& action) {
        // The spy is connected before the action, so a loaded emitted during the action is also
        // caught.
        QSignalSpy loaded(window->model(), &SFTPBrowserModel::loaded);
        action();
        EXPECT_TRUE(TestSupport::waitFor([&] { return !loaded.isEmpty(); }, kWait));
        // The result is the success flag of the first loaded emission, and false if none came
        // within kWait.
        return !loaded.isEmpty() && loaded.first().first().toBool();
    }

    // Looks a child up by object name, adds a non-fatal failure and returns null when none
    // matches.
    template <class T> static T* child(SFTPBrowserWindow* window, const char* name) {
        T* found = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    static QAbstractItemView* list(SFTPBrowserWindow* window) {
        return child<QAbstractItemView>(window, "entryList");
    }

    // Searches column 0's display text row by row; the first match wins.
    static QModelIndex row(SFTPBrowserWindow* window, const QString& name) {
        QAbstractItemModel* rows = list(window)->model();
        for (int i = 0; i < rows->rowCount(); ++i) {
            if (rows->index(i, 0).data().toString() == name)
                return rows->index(i, 0);
        }
        ADD_FAILURE() << "no row " << name.toStdString();
        return {};
    }

    QList<QPointer<SFTPBrowserWindow>> m_windows;
};

// Every symbol name the window uses must be in the bundled set, so each icon can be drawn.
TEST(SFTPBrowserWindowSymbolsTest, EverySymbolTheWindowUsesIsDrawn) {
    for (const char* name :
         {"chevron.left", "arrow.clockwise", "folder.fill", "doc", "exclamationmark.triangle.fill"})
        EXPECT_TRUE(Symbols::bundled(QString::fromLatin1(name))) << name;
}

// The browse door is pointed at SFTPBrowserWindow::show, used once and cleared, and the window is
// then found through the server id.
TEST_F(SFTPBrowserWindowTest, TheBrowseDoorOpensTheWindow) {
    NetworkDoors::setBrowse(SFTPBrowserWindow::show);
    const NetworkServer server = record();
    NetworkDoors::browse(server);
    NetworkDoors::setBrowse({});
    SFTPBrowserWindow* window = SFTPBrowserWindow::find(server.id);
    ASSERT_NE(window, nullptr);
    // Added to m_windows so TearDown deletes it like windows shown through showAndLoad.
    m_windows << window;
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->serverID(), server.id);
}

// Neither "." nor "/" enables the back button; a deeper path does, and clicking it lists that
// path's QFileInfo absolutePath.
TEST_F(SFTPBrowserWindowTest, TheHomeFolderAndTheRootHaveNoWayBack) {
    SFTPBrowserWindow* window = showAndLoad(record());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Test Box – SFTP"));
    EXPECT_EQ(window->size(), QSize(720, 520));
    auto* title = child<QLabel>(window, "titleLabel");
    auto* back = child<QToolButton>(window, "backButton");
    EXPECT_EQ(title->text(), QStringLiteral("Home folder"));
    EXPECT_FALSE(back->isEnabled());
    EXPECT_EQ(back->accessibleName(), QStringLiteral("Back"));
    EXPECT_EQ(child<QToolButton>(window, "refreshButton")->text(), QStringLiteral("Refresh"));
    EXPECT_EQ(child<QLabel>(window, "hintLabel")->text(),
              QStringLiteral("Double-click to open · Drop files here to upload them to this folder"));
    EXPECT_FALSE(child<QWidget>(window, "loadingIndicator")->isVisible());

    ASSERT_TRUE(loads(window, [&] { window->model()->load(QStringLiteral("/")); }));
    EXPECT_EQ(title->text(), QStringLiteral("/"));
    EXPECT_FALSE(back->isEnabled());

    ASSERT_TRUE(loads(window, [&] { window->model()->load(m_remote); }));
    // For a real path the title's accessible name holds the full path.
    EXPECT_EQ(title->accessibleName(), m_remote);
    EXPECT_TRUE(back->isEnabled());
    ASSERT_TRUE(loads(window, [&] { back->click(); }));
    EXPECT_EQ(window->model()->path(), QFileInfo(m_remote).absolutePath());
}

// One window per server id: showing the same server again returns the same window; closing it
// destroys it and drops it from find(), so the next show makes a new one, while the other server's
// window is unaffected.
TEST_F(SFTPBrowserWindowTest, OneWindowPerServerAndAClosedOneIsMadeAfresh) {
    const NetworkServer a = record();
    NetworkServer b = record(m_remote);
    b.name = QStringLiteral("Other");
    SFTPBrowserWindow* first = showAndLoad(a);
    EXPECT_EQ(SFTPBrowserWindow::show(a), first);
    EXPECT_EQ(SFTPBrowserWindow::find(a.id), first);
    SFTPBrowserWindow* other = showAndLoad(b);
    EXPECT_NE(other, first);
    EXPECT_EQ(other->windowTitle(), QStringLiteral("Other – SFTP"));
    // Exactly one top-level widget is that window, so showing it again made no second copy.
    EXPECT_EQ(QApplication::topLevelWidgets().count(first), 1);

    QPointer<SFTPBrowserWindow> closed = first;
    first->close();
    // The QPointer turns null only once the window is destroyed, which happens after close()
    // returns, so the test waits for it.
    ASSERT_TRUE(TestSupport::waitFor([&] { return closed.isNull(); }));
    EXPECT_EQ(SFTPBrowserWindow::find(a.id), nullptr);
    SFTPBrowserWindow* again = showAndLoad(a);
    EXPECT_NE(again, nullptr);
    EXPECT_EQ(SFTPBrowserWindow::find(a.id), again);
    EXPECT_EQ(SFTPBrowserWindow::find(b.id), other);
}

// Navigation from the keyboard and mouse: a double-click on a folder opens it, Backspace and
// Alt+Up go to the parent, F5 lists again, and Return on a video plays it.
TEST_F(SFTPBrowserWindowTest, DoubleClickReturnBackspaceAltUpAndF5) {
    // Writing inside Movies makes the folder too, so the listing has two rows: Movies and
    // clip.mkv.
    TestSupport::writeFile(m_remote + QStringLiteral("/Movies/inside.mkv"), "i");
    TestSupport::writeFile(m_remote + QStringLiteral("/clip.mkv"), "c");
    QList<QUrl> played;
    NetworkDoors::setPlay([&](const QUrl& file) { played << file; });
    SFTPBrowserWindow* window = showAndLoad(record(m_remote));
    QAbstractItemView* view = list(window);
    ASSERT_EQ(view->model()->rowCount(), 2);

    // The row's rectangle is in viewport coordinates; it is mapped to window coordinates below
    // because the double click is sent to the window as a whole.
    const QRect folderRow = view->visualRect(row(window, QStringLiteral("Movies")));
    ASSERT_TRUE(loads(window, [&] {
        // Through the window, as the platform sends it: press, release, and a second press that
        // arrives as a double click.
        QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                           view->viewport()->mapTo(window, folderRow.center()));
    }));
    EXPECT_EQ(window->model()->path(), m_remote + QStringLiteral("/Movies"));
    EXPECT_EQ(child<QLabel>(window, "titleLabel")->accessibleName(), m_remote + QStringLiteral("/Movies"));

    view->setFocus();
    ASSERT_TRUE(loads(window, [&] { QTest::keyClick(view, Qt::Key_Backspace); }));
    EXPECT_EQ(window->model()->path(), m_remote);
    // Goes back into Movies so that Alt+Up has a parent to go to.
    ASSERT_TRUE(loads(window, [&] { window->model()->load(m_remote + QStringLiteral("/Movies")); }));
    ASSERT_TRUE(loads(window, [&] { QTest::keyClick(view, Qt::Key_Up, Qt::AltModifier); }));
    EXPECT_EQ(window->model()->path(), m_remote);

    // Added after the last listing, so only the F5 refresh can show a third row.
    TestSupport::writeFile(m_remote + QStringLiteral("/added.mkv"), "n");
    ASSERT_TRUE(loads(window, [&] { QTest::keyClick(view, Qt::Key_F5); }));
    EXPECT_EQ(view->model()->rowCount(), 3);

    view->setCurrentIndex(row(window, QStringLiteral("clip.mkv")));
    // Return opens the current row; a video goes to the play hook, and the test checks only the
    // file name of the URL it receives.
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_TRUE(TestSupport::waitFor([&] { return !played.isEmpty(); }, kWait));
    EXPECT_EQ(played.first().fileName(), QStringLiteral("clip.mkv"));
}

// A folder's context menu offers only Open; a file's offers Open and Download to Downloads.
TEST_F(SFTPBrowserWindowTest, TheContextMenuOpensAndDownloads) {
    TestSupport::writeFile(m_remote + QStringLiteral("/Folder/x"), "x");
    TestSupport::writeFile(m_remote + QStringLiteral("/a.mkv"), "aaa");
    SFTPBrowserWindow* window = showAndLoad(record(m_remote));
    QStringList revealed;
    window->model()->setReveal([&](const QString& file) { revealed << file; });

    const auto texts = [](QMenu* menu) {
        QStringList result;
        for (QAction* action : menu->actions())
            result << action->text();
        return result;
    };
    // contextMenu hands back a menu without a parent, which these unique_ptrs delete at the end of
    // the test.
    std::unique_ptr<QMenu> folderMenu(window->contextMenu(row(window, QStringLiteral("Folder"))));
    EXPECT_EQ(texts(folderMenu.get()), QStringList{QStringLiteral("Open")});
    std::unique_ptr<QMenu> fileMenu(window->contextMenu(row(window, QStringLiteral("a.mkv"))));
    EXPECT_EQ(texts(fileMenu.get()),
              (QStringList{QStringLiteral("Open"), QStringLiteral("Download to Downloads")}));

    // Actions are found by object name, not by text, and triggering the download saves into
    // Downloads and reveals the saved path.
    fileMenu->findChild<QAction*>(QStringLiteral("downloadAction"))->trigger();
    ASSERT_TRUE(TestSupport::waitFor([&] { return !revealed.isEmpty(); }, kWait));
    EXPECT_EQ(revealed, QStringList{m_downloads + QStringLiteral("/a.mkv")});
    EXPECT_EQ(TestSupport::readFile(m_downloads + QStringLiteral("/a.mkv")), QByteArray("aaa"));

    // The folder menu's Open lists that folder.
    ASSERT_TRUE(
        loads(window, [&] { folderMenu->findChild<QAction*>(QStringLiteral("openAction"))->trigger(); }));
    EXPECT_EQ(window->model()->path(), m_remote + QStringLiteral("/Folder"));
}

// A drag that carries local file URLs is accepted and the drop uploads into the shown folder; a
// drag with only a web URL is refused at drag-enter.
TEST_F(SFTPBrowserWindowTest, DroppedFilesAreUploadedIntoTheFolderShown) {
    const QString a = TestSupport::writeFile(m_sshd.folder() + QStringLiteral("/local/a.mkv"), "a");
    const QString b = TestSupport::writeFile(m_sshd.folder() + QStringLiteral("/local/b.mkv"), "b");
    SFTPBrowserWindow* window = showAndLoad(record(m_remote));
    QWidget* viewport = list(window)->viewport();

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
    const QPoint point = viewport->rect().center();
    // The drag events are sent straight to the viewport, enter before drop, which is the order a
    // real drag delivers them in.
    QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(point), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    ASSERT_TRUE(loads(window, [&] { QApplication::sendEvent(viewport, &drop); }));
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(TestSupport::readFile(m_remote + QStringLiteral("/b.mkv")), QByteArray("b"));
    // The remote folder starts empty, so the two uploaded files are the only rows after the
    // reload.
    EXPECT_EQ(list(window)->model()->rowCount(), 2);

    // Something that is not a local file is not taken.
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.org/a.mkv"))});
    QDragEnterEvent refused(point, Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &refused);
    EXPECT_FALSE(refused.isAccepted());
}

// a.mkv and b.mkv are on the server and c.mkv is not; Escape or Cancel uploads nothing, Skip
// uploads only c and keeps the old a and b, and Replace uploads all three.
TEST_F(SFTPBrowserWindowTest, DroppedFilesThatAreThereAlreadyAreReplacedOnlyWhenAsked) {
    const QString local = m_sshd.folder() + QStringLiteral("/local");
    const QString a = TestSupport::writeFile(local + QStringLiteral("/a.mkv"), "new a");
    const QString b = TestSupport::writeFile(local + QStringLiteral("/b.mkv"), "new b");
    const QString c = TestSupport::writeFile(local + QStringLiteral("/c.mkv"), "new c");
    const struct {
        // A null button stands for pressing Escape instead of clicking.
        const char* button; // null: Escape
        QByteArray a;       // the server's a.mkv afterwards
        bool cUploaded;
    } cases[] = {
        {nullptr, "old a", false},
        {"cancelUploadButton", "old a", false},
        {"skipButton", "old a", true},
        {"replaceButton", "new a", true},
    };
    for (const auto& answer : cases) {
        const std::string label = answer.button ? answer.button : "Escape";
        // The server's files are reset before each pass so every answer starts from the same
        // state.
        TestSupport::writeFile(m_remote + QStringLiteral("/a.mkv"), "old a");
        TestSupport::writeFile(m_remote + QStringLiteral("/b.mkv"), "old b");
        QFile::remove(m_remote + QStringLiteral("/c.mkv"));
        // Built directly, not through show(), so each pass gets a new window that its unique_ptr
        // destroys at the end of the pass; it is not kept in m_windows.
        auto window = std::make_unique<SFTPBrowserWindow>(record(m_remote));
        // Qualified because SFTPBrowserWindow's static show(server) hides the show() it inherits
        // from QWidget.
        window->QWidget::show();
        ASSERT_TRUE(loads(window.get(), [&] { window->model()->load(m_remote); }));

        window->uploadDropped({a, b, c});
        auto* question = window->findChild<QMessageBox*>(QStringLiteral("replaceQuestion"));
        ASSERT_TRUE(question) << label;
        // The question is open and no transfer has started yet: uploading waits for the answer.
        EXPECT_FALSE(window->model()->transferring()) << "nothing goes before the answer";
        EXPECT_EQ(question->text(), QStringLiteral("2 files are already in this folder. Replace them?"));
        EXPECT_EQ(
            question->informativeText(),
            QStringLiteral("a.mkv and b.mkv on the server will be overwritten by the files you dropped."));
        if (answer.button) {
            auto* button = question->findChild<QPushButton*>(QString::fromLatin1(answer.button));
            ASSERT_TRUE(button) << label;
            EXPECT_FALSE(button->text().isEmpty());
            if (QByteArray(answer.button) == "cancelUploadButton") {
                // Cancel is the default button, so Return on the question uploads nothing.
                EXPECT_TRUE(button->isDefault()) << "the safe answer is the default";
            }
            button->click();
        } else {
            QTest::keyClick(question, Qt::Key_Escape);
        }
        // Its result is not checked; it only lets any transfer and reload finish before the
        // stricter wait below.
        TestSupport::waitFor([&] { return !window->model()->transferring() && !window->model()->loading(); },
                             kWait);
        ASSERT_TRUE(TestSupport::waitFor(
            [&] {
                return QFileInfo::exists(m_remote + QStringLiteral("/c.mkv")) == answer.cUploaded &&
                       !window->model()->transferring() && !window->model()->loading();
            },
            kWait))
            << label;
        EXPECT_EQ(TestSupport::readFile(m_remote + QStringLiteral("/a.mkv")), answer.a) << label;
        // b.mkv follows a.mkv, since both are replaced or both kept.
        EXPECT_EQ(TestSupport::readFile(m_remote + QStringLiteral("/b.mkv")),
                  answer.a == "new a" ? "new b" : "old b")
            << label;
    }

    // One file that is there: it is named, and with nothing else dropped there is nothing to skip.
    // A folder of a dropped file's name is not asked about: sftp puts the file inside it.
    QDir().mkpath(m_remote + QStringLiteral("/d.mkv"));
    // d.mkv already exists on the server as a folder, so namesAlreadyHere leaves it out and names
    // only a.mkv.
    const QString d = TestSupport::writeFile(local + QStringLiteral("/d.mkv"), "new d");
    auto window = std::make_unique<SFTPBrowserWindow>(record(m_remote));
    window->QWidget::show();
    ASSERT_TRUE(loads(window.get(), [&] { window->model()->load(m_remote); }));
    EXPECT_EQ(window->model()->namesAlreadyHere({a, d}), QStringList{QStringLiteral("a.mkv")});
    // With a single file dropped and it already there, the question names it in quotes and has no
    // Skip button, since nothing else would be uploaded.
    window->uploadDropped({a});
    auto* question = window->findChild<QMessageBox*>(QStringLiteral("replaceQuestion"));
    ASSERT_TRUE(question);
    EXPECT_EQ(question->text(), QStringLiteral("“a.mkv” is already in this folder. Replace it?"));
    EXPECT_FALSE(question->findChild<QPushButton*>(QStringLiteral("skipButton")));
    // reject() closes the question without uploading, so no transfer is left running.
    question->reject();
}

// The footer's error label appears after a failed listing and is hidden again when a transfer
// starts; while a download runs, the status, the Cancel button and a progress line are shown, and
// both Escape in the list and the Cancel button stop the download without leaving a file.
TEST_F(SFTPBrowserWindowTest, TheFooterShowsTheErrorAndARunningTransferThatEscapeCancels) {
    {
        // Scoped so the file is closed before the server lists it.
        QFile huge(m_remote + QStringLiteral("/huge.mkv"));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        ASSERT_TRUE(huge.resize(qint64(4) << 30));
    }
    SFTPBrowserWindow* window = showAndLoad(record(m_remote));
    auto* error = child<QLabel>(window, "errorLabel");
    EXPECT_FALSE(error->isVisible());
    EXPECT_FALSE(loads(window, [&] { window->model()->load(m_remote + QStringLiteral("/Gone")); }));
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), QStringLiteral("That folder or file doesn't exist on the server."));

    auto* status = child<QLabel>(window, "statusLabel");
    auto* cancel = child<QPushButton>(window, "cancelButton");
    auto* progress = child<QLabel>(window, "progressLabel");
    EXPECT_FALSE(cancel->isVisible());
    // huge.mkv is the folder's only entry, so first() is that file.
    window->model()->downloadToDownloads(window->model()->entries().first());
    // Checked without waiting: hiding the error, setting the status and showing Cancel all happen
    // within the downloadToDownloads call.
    EXPECT_FALSE(error->isVisible());
    // 4,294,967,296 bytes in decimal gigabytes rounds to "4.3 GB".
    EXPECT_EQ(status->text(), QStringLiteral("Downloading huge.mkv (4.3 GB)…"));
    EXPECT_TRUE(cancel->isVisible());
    ASSERT_TRUE(TestSupport::waitFor([&] { return window->model()->progress().bytes > 0; }, kWait));
    // Once bytes have arrived, the progress line reads "done of 4.3 GB · speed/s".
    EXPECT_TRUE(progress->text().endsWith(QStringLiteral("/s"))) << progress->text().toStdString();
    EXPECT_TRUE(progress->text().contains(QStringLiteral(" of 4.3 GB"))) << progress->text().toStdString();
    list(window)->setFocus();
    QTest::keyClick(list(window), Qt::Key_Escape);
    ASSERT_TRUE(TestSupport::waitFor([&] { return !window->model()->transferring(); }, kWait));
    EXPECT_FALSE(cancel->isVisible());
    EXPECT_TRUE(filesIn(m_downloads).isEmpty());

    // The Cancel button does the same.
    window->model()->downloadToDownloads(window->model()->entries().first());
    ASSERT_TRUE(TestSupport::waitFor([&] { return window->model()->progress().bytes > 0; }, kWait));
    cancel->click();
    ASSERT_TRUE(TestSupport::waitFor([&] { return !window->model()->transferring(); }, kWait));
    EXPECT_TRUE(filesIn(m_downloads).isEmpty());
    EXPECT_TRUE(status->text().isEmpty());
}

// 10,000 empty files with zero-padded numbers, so name order matches number order and row 9999 is
// "file 09999.mkv".
TEST_F(SFTPBrowserWindowTest, TenThousandEntriesAreListed) {
    for (int i = 0; i < 10000; ++i) {
        QFile file(m_remote + QStringLiteral("/file %1.mkv").arg(i, 5, 10, QLatin1Char('0')));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    SFTPBrowserWindow* window = showAndLoad(record(m_remote));
    QAbstractItemView* view = list(window);
    ASSERT_EQ(view->model()->rowCount(), 10000);
    EXPECT_EQ(view->model()->index(9999, 0).data().toString(), QStringLiteral("file 09999.mkv"));
    // Each file is empty, so the size column reads "0 bytes".
    EXPECT_EQ(view->model()->index(0, 0).data(SFTPEntryListModel::SizeTextRole).toString(),
              QStringLiteral("0 bytes"));
    // After scrolling to the bottom, the last row's rectangle must fall inside the viewport.
    view->scrollToBottom();
    EXPECT_TRUE(view->viewport()->rect().intersects(view->visualRect(view->model()->index(9999, 0))));
}

} // namespace
