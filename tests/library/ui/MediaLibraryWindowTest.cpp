/*
 * Exercises the media library window end to end through its public widgets. Each test builds a
 * window and drives it through the shared model, the shared marks store, and synthetic key or drag
 * events. It then checks which page is current and what the sidebar, listing, home and hidden
 * pages show. The fixture wipes every stored key it lists and reloads the marks before each test,
 * so folders, history, hidden items, private folders, ratings and the saved frame never leak from
 * one test into the next. Marks start locked behind an authenticator that grants at once. Listings
 * finish after `open` returns, so tests poll the model's loading flag before checking.
 */
#include "library/ui/MediaLibraryWindow.h"

#include "common/UserDefaults.h"
#include "library/history/MediaRecents.h"
#include "library/marks/MediaMarks.h"
#include "library/model/LibraryItemsModel.h"
#include "library/model/MediaLibraryModel.h"
#include "library/ui/LibraryBanner.h"
#include "library/ui/LibraryCardView.h"
#include "library/ui/LibraryEmptyState.h"
#include "library/ui/LibraryHiddenPage.h"
#include "library/ui/LibraryHomePage.h"
#include "library/ui/LibraryListingPage.h"
#include "library/ui/LibrarySidebar.h"
#include "library/ui/LibraryToolbar.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using Source = MediaLibraryModel::Source;
using Entry = LibrarySidebar::Entry;

// Grants every request by calling `done` with `granted` before returning, so any unlock the window
// asks for succeeds synchronously without a prompt.
class Answering : public OwnerAuthentication {
public:
    void authenticate(const QString&, std::function<void(Outcome)> done) override { done(Outcome::granted); }
};

// Builds a mark for a local file: the key is the full path, the name is its last segment (for
// example "/x/Movies/a.mp4" gives "a.mp4"), and the kind is always "video" whatever the extension.
MediaMarks::Mark mark(const QString& path) {
    MediaMarks::Mark made;
    made.key = path;
    made.name = path.section('/', -1);
    made.kind = QStringLiteral("video");
    made.origin = MediaOrigin::file(path);
    return made;
}

class MediaLibraryWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every key the window, recents and marks persist is removed, because they live in the
        // shared user defaults and would otherwise carry over between tests.
        for (const QString& key :
             {MediaLibraryModel::foldersKey, MediaRecents::storeKey, MediaMarks::Keys::hidden,
              MediaMarks::Keys::privateFolders, MediaMarks::Keys::ratings, MediaLibraryWindow::frameKey})
            UserDefaults::media().remove(key);
        UserDefaults::media().setStringArray(MediaLibraryModel::foldersKey, {});
        // Reloading after the removals makes the shared marks singleton drop hidden and private
        // entries an earlier test left in memory.
        MediaMarks::shared().load();
        MediaMarks::shared().setUnlocked(false);
        MediaMarks::shared().setAuthentication(std::make_unique<Answering>());
    }
    // Clears the authenticator so the shared singleton does not keep this fixture's `Answering`
    // object after the test.
    void TearDown() override { MediaMarks::shared().setAuthentication(nullptr); }

    // Writes a one-byte file under the temporary folder and returns its path; tests pass nested
    // paths such as "Shows/Season 1/Episode 1.mkv".
    QString touch(const QString& relative) { return TestSupport::writeFile(m_dir.filePath(relative), "x"); }
    // Returns false if loading never clears within `TestSupport`'s wait, which is why callers wrap
    // it in `ASSERT_TRUE`.
    static bool waitListed(MediaLibraryWindow& window) {
        return TestSupport::waitFor([&] { return !window.model().loading(); });
    }

    // Per-test temporary folder; all files the tests create live here and are removed with the
    // fixture.
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(MediaLibraryWindowTest, TheWindowIsDarkSizedAndHidesWhenClosed) {
    const QString secret = m_dir.filePath("Secret");
    touch("Secret/a.mp4");
    MediaLibraryWindow window;
    EXPECT_EQ(window.windowTitle(), "Media Library");
    EXPECT_EQ(window.size(), QSize(1040, 680));
    EXPECT_EQ(window.minimumSize(), QSize(680, 440));
    // Lightness runs 0 to 255, so under 60 means the window background is dark.
    EXPECT_LT(window.palette().color(QPalette::Window).lightness(), 60);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.currentPage(), window.homePage());

    // Secret is made private while marks are still locked, so the later open has to go through
    // `Answering`; that is why `unlocked` reads true at the following check.
    MediaMarks::shared().setPrivate(secret + "/", true);
    window.model().open(Source::folder(QUrl::fromLocalFile(secret)), {});
    ASSERT_TRUE(waitListed(window));
    EXPECT_EQ(window.currentPage(), window.listingPage());
    EXPECT_TRUE(MediaMarks::shared().unlocked());
    // Closing locks the private folders and leaves the private place for home.
    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(MediaMarks::shared().unlocked());
    EXPECT_EQ(window.model().source(), Source::home());
    // `SetUp` removed `frameKey`, so non-empty data here proves that closing the window wrote the
    // frame.
    EXPECT_FALSE(UserDefaults::media().data(MediaLibraryWindow::frameKey).isEmpty());
}

TEST_F(MediaLibraryWindowTest, TheSidebarShowsWhatExistsAndNothingMore) {
    const QString movies = m_dir.filePath("Movies");
    QDir().mkpath(movies);
    QDir().mkpath(m_dir.filePath("Music"));
    MediaLibraryWindow window;
    window.model().addFolder(QUrl::fromLocalFile(movies));
    window.model().addFolder(QUrl::fromLocalFile(m_dir.filePath("Music")));
    LibrarySidebar* sidebar = window.findChild<LibrarySidebar*>("librarySidebar");
    ASSERT_TRUE(sidebar);
    // With nothing hidden and nothing private, the Hidden and Lock rows are absent altogether, not
    // merely disabled.
    EXPECT_FALSE(sidebar->rowFor(Entry::hidden));
    EXPECT_FALSE(sidebar->rowFor(Entry::lock));
    ASSERT_TRUE(sidebar->rowFor(Entry::home));
    EXPECT_EQ(sidebar->rowFor(Entry::home)->text(0), "Home");
    EXPECT_EQ(sidebar->rowFor(Entry::section)->text(0), "This Computer");
    EXPECT_EQ(sidebar->rowFor(Entry::addFolder)->text(0), "Add Folder…");
    EXPECT_EQ(sidebar->rowFor(Entry::connect)->text(0), "Connect to Server…");
    QTreeWidgetItem* moviesRow = sidebar->rowFor(Entry::folder, QUrl::fromLocalFile(movies));
    ASSERT_TRUE(moviesRow);
    EXPECT_EQ(moviesRow->text(0), "Movies");
    // Movies and Music are expected to get different symbols ("film" and "music.note.list")
    // although both folders are empty.
    EXPECT_EQ(moviesRow->data(0, LibrarySidebar::SymbolRole).toString(), "film");
    EXPECT_EQ(sidebar->rowFor(Entry::folder, QUrl::fromLocalFile(m_dir.filePath("Music")))
                  ->data(0, LibrarySidebar::SymbolRole)
                  .toString(),
              "music.note.list");

    // The history menu's hidden entry reads 0 and is disabled.
    LibraryHomePage* home = window.homePage();
    // Emitting `aboutToShow` makes the menu fill in its entries, so the hidden-items action is
    // looked up only after the signal.
    Q_EMIT home->historyMenu()->aboutToShow();
    QAction* hiddenItems = home->historyMenu()->findChild<QAction*>("hiddenItemsAction");
    ASSERT_TRUE(hiddenItems);
    EXPECT_EQ(hiddenItems->text(), "Hidden Items (0)");
    EXPECT_FALSE(hiddenItems->isEnabled());

    // A private Movies folder shows the lock; "Lock Private Folders" only while unlocked.
    MediaMarks::shared().setPrivate(movies + "/", true);
    // The row is looked up again after the marks change instead of reusing the earlier pointer.
    moviesRow = sidebar->rowFor(Entry::folder, QUrl::fromLocalFile(movies));
    EXPECT_EQ(moviesRow->data(0, LibrarySidebar::SymbolRole).toString(), "lock.fill");
    EXPECT_FALSE(sidebar->rowFor(Entry::lock));
    MediaMarks::shared().setUnlocked(true);
    ASSERT_TRUE(sidebar->rowFor(Entry::lock));
    EXPECT_EQ(sidebar->rowFor(Entry::lock)->text(0), "Lock Private Folders");
    // Clearing the only private folder removes the lock row even while unlocked, so the row needs
    // both a private folder and the unlocked state.
    MediaMarks::shared().setPrivate(movies + "/", false);
    EXPECT_FALSE(sidebar->rowFor(Entry::lock));

    // The hidden file need not exist; one hidden mark is enough for the Hidden row and a count of
    // 1.
    MediaMarks::shared().setHidden(mark(movies + "/a.mp4"), true);
    ASSERT_TRUE(sidebar->rowFor(Entry::hidden));
    Q_EMIT home->historyMenu()->aboutToShow();
    hiddenItems = home->historyMenu()->findChild<QAction*>("hiddenItemsAction");
    EXPECT_EQ(hiddenItems->text(), "Hidden Items (1)");
    EXPECT_TRUE(hiddenItems->isEnabled());
    hiddenItems->trigger();
    EXPECT_EQ(window.currentPage(), window.hiddenPage());

    // Mounted shares join "Network" under their server's name and kind.
    const QUrl mount = QUrl::fromLocalFile(m_dir.filePath("mnt"));
    // The lambda replaces the model's source of mounted shares; `noteSharesChanged` then makes the
    // model query it again, and the sidebar follows.
    window.model().setSharesProvider([&] {
        return QList<MediaLibraryModel::Share>{{"Living Room PC", mount, "pc"}};
    });
    window.model().noteSharesChanged();
    QTreeWidgetItem* share = sidebar->rowFor(Entry::share, mount);
    ASSERT_TRUE(share);
    EXPECT_EQ(share->text(0), "Living Room PC");
    EXPECT_EQ(share->data(0, LibrarySidebar::SymbolRole).toString(), "pc");
    // Having the same parent as "Connect to Server…" places the share in the Network section.
    EXPECT_EQ(share->parent(), sidebar->rowFor(Entry::connect)->parent());
}

// The same drop is sent twice with a folder and a plain file; the result must be exactly one
// folder row, with the file ignored.
TEST_F(MediaLibraryWindowTest, AFolderDroppedOnTheSidebarIsAddedOnce) {
    const QString folder = m_dir.filePath("Dropped");
    QDir().mkpath(folder);
    const QString file = touch("file.mp4");
    MediaLibraryWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    LibrarySidebar* sidebar = window.sidebar();
    for (int i = 0; i < 2; ++i) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(folder), QUrl::fromLocalFile(file)});
        // The events go to the viewport's centre because the sidebar's viewport is the widget that
        // receives drag events.
        const QPoint at = sidebar->viewport()->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(sidebar->viewport(), &enter);
        // The drop below is only meaningful if the enter event was accepted first.
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(sidebar->viewport(), &drop);
    }
    EXPECT_EQ(window.model().folders(), QList<QUrl>({QUrl::fromLocalFile(folder)}));
    EXPECT_TRUE(sidebar->rowFor(Entry::folder, QUrl::fromLocalFile(folder)));
}

TEST_F(MediaLibraryWindowTest, AListingShowsItsStatesAndTheKeyboardFindsItsWay) {
    touch("Shows/Season 1/Episode 1.mkv");
    touch("Shows/Season 1/Episode 2.mkv");
    touch("Shows/intro.mp4");
    QDir().mkpath(m_dir.filePath("Empty"));
    MediaLibraryWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const Source shows = Source::folder(QUrl::fromLocalFile(m_dir.filePath("Shows")));
    window.model().open(shows, {});
    ASSERT_TRUE(waitListed(window));
    LibraryListingPage* listing = window.listingPage();
    EXPECT_EQ(listing->currentWidget(), listing->grid());
    // Shows holds the "Season 1" folder and intro.mp4, so the grid has 2 tiles.
    EXPECT_EQ(listing->grid()->model()->rowCount(), 2);
    EXPECT_EQ(window.findChild<QLabel*>("libraryTitle")->text(), "Shows");

    // Ctrl+F goes to the search field; a name that matches nothing says so; Escape clears it.
    QLineEdit* search = window.findChild<QLineEdit*>("librarySearch");
    ASSERT_TRUE(search);
    EXPECT_EQ(search->placeholderText(), "Search this folder");
    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(search->hasFocus());
    QTest::keyClicks(search, "zzz");
    EXPECT_EQ(window.model().search(), "zzz");
    EXPECT_EQ(listing->currentWidget(), listing->state());
    EXPECT_EQ(listing->state()->title(), "No matches");
    EXPECT_EQ(listing->state()->text(), "Try another name.");
    QTest::keyClick(search, Qt::Key_Escape);
    EXPECT_EQ(window.model().search(), "");
    EXPECT_EQ(listing->currentWidget(), listing->grid());

    // A folder tile opens on Return; the crumbs follow; Backspace goes up again.
    listing->grid()->setFocus();
    // Row 0 is the "Season 1" folder, as the wait below for path "Season 1" requires.
    listing->grid()->setCurrentIndex(listing->grid()->model()->index(0, 0));
    QTest::keyClick(listing->grid(), Qt::Key_Return);
    ASSERT_TRUE(TestSupport::waitFor(
        [&] { return window.model().path() == "Season 1" && !window.model().loading(); }));
    EXPECT_EQ(listing->grid()->model()->rowCount(), 2);
    // The first breadcrumb button is named "libraryCrumb0" and carries the subfolder's name.
    QToolButton* crumb = window.findChild<QToolButton*>("libraryCrumb0");
    ASSERT_TRUE(crumb);
    EXPECT_EQ(crumb->text(), "Season 1");
    QTest::keyClick(listing->grid(), Qt::Key_Backspace);
    ASSERT_TRUE(
        TestSupport::waitFor([&] { return window.model().path().isEmpty() && !window.model().loading(); }));

    window.model().open(Source::folder(QUrl::fromLocalFile(m_dir.filePath("Empty"))), {});
    ASSERT_TRUE(waitListed(window));
    EXPECT_EQ(listing->state()->title(), "Nothing here");
    EXPECT_EQ(listing->state()->text(), "No videos, music or pictures in this folder.");

    // "Gone" does not exist yet, so opening it ends in the error state rather than the empty one.
    window.model().open(Source::folder(QUrl::fromLocalFile(m_dir.filePath("Gone"))), {});
    ASSERT_TRUE(waitListed(window));
    EXPECT_EQ(listing->state()->title(), "Can't open this");
    EXPECT_TRUE(listing->state()->text().startsWith("This folder couldn't be opened."));
    ASSERT_TRUE(listing->state()->button()->isVisible());
    EXPECT_EQ(listing->state()->button()->text(), "Try Again");
    // Creating the file before clicking Try Again makes the retry of the same source succeed and
    // switch back to the grid.
    touch("Gone/a.mp4");
    listing->state()->button()->click();
    ASSERT_TRUE(waitListed(window));
    EXPECT_EQ(listing->currentWidget(), listing->grid());
}

TEST_F(MediaLibraryWindowTest, HomeShowsItsBannerAndShelvesOrItsExplanation) {
    MediaLibraryWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    LibraryHomePage* home = window.homePage();
    EXPECT_FALSE(home->banner()->isVisible());
    auto* empty = home->findChild<LibraryEmptyState*>("homeEmpty");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->title(), "Home");
    EXPECT_TRUE(home->shelves().isEmpty());

    const QString half = touch("half.mkv"), done = touch("done.mkv");
    MediaEntry entry;
    entry.url = QUrl::fromLocalFile(done);
    entry.name = "done.mkv";
    entry.key = done;
    entry.origin = MediaOrigin::file(done);
    // 3595 of 3600 seconds counts as finished and lands in Recently Played; 600 of 3600 is in
    // progress and becomes the Resume banner.
    MediaRecents::note(entry, 3595, 3600);
    entry.url = QUrl::fromLocalFile(half);
    entry.name = "half.mkv";
    entry.key = half;
    entry.origin = MediaOrigin::file(half);
    MediaRecents::note(entry, 600, 3600);
    ASSERT_TRUE(TestSupport::waitFor([&] { return home->shelves().size() == 2; }));
    EXPECT_TRUE(home->banner()->isVisible());
    EXPECT_EQ(home->banner()->card()->key, half);
    EXPECT_EQ(home->findChild<QLabel*>("bannerLabel")->text(), "Continue Watching");
    EXPECT_EQ(home->banner()->playButton()->text(), "Resume");
    EXPECT_EQ(home->shelves()[0].first->text(), "Continue Watching");
    EXPECT_EQ(home->shelves()[1].first->text(), "Recently Played");

    // The banner's hide button takes the card off home.
    home->findChild<QToolButton*>("bannerHide")->click();
    // With half.mkv hidden, only the finished item remains, so the banner switches to "Watch
    // Again" with a Play button.
    ASSERT_TRUE(TestSupport::waitFor([&] { return home->shelves().size() == 1; }));
    EXPECT_EQ(home->findChild<QLabel*>("bannerLabel")->text(), "Watch Again");
    EXPECT_EQ(home->banner()->playButton()->text(), "Play");
}

TEST_F(MediaLibraryWindowTest, TheHiddenPageListsAndUnhides) {
    MediaLibraryWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // `openHidden` is called to check that it runs with a window shown; the checks below use a
    // separate page built on the same model.
    MediaLibraryWindow::openHidden();
    Q_UNUSED(window);
    LibraryHiddenPage page(window.model());
    auto* empty = page.findChild<LibraryEmptyState*>("hiddenEmpty");
    ASSERT_TRUE(empty);
    EXPECT_EQ(page.currentWidget(), empty);
    EXPECT_EQ(empty->title(), "Nothing hidden");

    MediaMarks::Mark older = mark(m_dir.filePath("old.mp4"));
    // Dating old.mp4 two days back lets the test check that the newer mark, new.mp4, sorts first.
    older.date = QDateTime::currentDateTimeUtc().addDays(-2);
    MediaMarks::shared().setHidden(older, true);
    MediaMarks::shared().setHidden(mark(m_dir.filePath("new.mp4")), true);
    MediaMarks::shared().setPrivate(m_dir.filePath("Private") + "/", true);
    MediaMarks::shared().setHidden(mark(m_dir.filePath("Private/p.mp4")), true);
    ASSERT_EQ(page.grid()->model()->rowCount(), 2); // the private one waits for the unlock
    EXPECT_EQ(page.grid()->model()->index(0, 0).data().toString(), "new.mp4");
    // Unlocking reveals the hidden item inside the private folder without reloading the page.
    MediaMarks::shared().setUnlocked(true);
    EXPECT_EQ(page.grid()->model()->rowCount(), 3);
    // Unhide All also clears the private folder's item, leaving the marks empty and the page on
    // its empty state.
    page.unhideAll()->click();
    EXPECT_TRUE(MediaMarks::shared().hidden().isEmpty());
    EXPECT_EQ(page.currentWidget(), empty);
}
