/*
 * Drives the media library model against real temporary folders and the shared marks. It covers
 * stored library folders, navigation and search, listing errors, private places behind an owner
 * check, the recently added shelves, playing, unreachable cards and removing folders. Listings run
 * in the background, so tests open a place and then poll loading() until the result is applied.
 * The fixture clears every stored key and resets the shared marks to locked with no authentication
 * before each test, and drops the authentication afterwards, because the shared marks outlive
 * every test. Answering and WrongPassword reply to the owner check and the password prompt at
 * once, and count how often they are asked.
 */
#include "library/model/MediaLibraryModel.h"

#include "common/Log.h"
#include "common/UserDefaults.h"
#include "library/marks/MediaMarks.h"
#include "library/model/LibraryItemsModel.h"
#include "library/privacy/PamAuthentication.h"
#include "support/PamWrapper.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Source = MediaLibraryModel::Source;

using TestSupport::touch;

QStringList names(const QList<LibraryItem>& items) {
    QStringList result;
    for (const LibraryItem& item : items)
        result.append(item.name);
    return result;
}

// An owner check that answers as told, at once.
class Answering : public OwnerAuthentication {
public:
    // asked points at a counter owned by the test, which must outlive this object.
    explicit Answering(Outcome outcome, int* asked)
        : m_outcome(outcome)
        , m_asked(asked) {}
    // Calls done before returning, so the answer arrives without waiting for an event loop turn.
    void authenticate(const QString&, std::function<void(Outcome)> done) override {
        ++*m_asked;
        done(m_outcome);
    }

private:
    Outcome m_outcome;
    int* m_asked;
};

// A password prompt that always gives the same wrong password, so a real PAM check fails.
class WrongPassword : public PasswordPrompt {
public:
    explicit WrongPassword(int* asked)
        : m_asked(asked) {}
    void ask(const QString&, std::function<void(std::optional<QByteArray>)> answer) override {
        ++*m_asked;
        answer(QByteArray("wrong horse"));
    }

private:
    int* m_asked;
};

class MediaLibraryModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const QString& key :
             {MediaLibraryModel::foldersKey, MediaRecents::storeKey, MediaMarks::Keys::hidden,
              MediaMarks::Keys::privateFolders, MediaMarks::Keys::ratings})
            UserDefaults::media().remove(key);
        // After the keys are removed, load makes the shared instance drop whatever earlier tests
        // left in memory.
        MediaMarks::shared().load();
        MediaMarks::shared().setUnlocked(false);
        // With no authentication set, unlock opens at once. Tests that need a check install their
        // own.
        MediaMarks::shared().setAuthentication(nullptr);
    }
    // Clearing here destroys the test's authentication object, whose counter pointer refers to a
    // local of the finished test.
    void TearDown() override { MediaMarks::shared().setAuthentication(nullptr); }

    // Opens a place and waits until its listing is applied.
    static void openAndWait(MediaLibraryModel& model, const Source& source, const QString& path = {}) {
        model.open(source, path);
        // An ASSERT inside this void helper only returns from the helper on failure, and the
        // calling test carries on.
        ASSERT_TRUE(TestSupport::waitFor([&] { return !model.loading(); }));
    }

    // A fresh temporary folder for each test, removed along with the fixture.
    QTemporaryDir m_dir;
};

} // namespace

// With nothing stored, the folders are the user's standard media folders with Movies first, and
// nothing is written until the list changes. Adding the same folder twice keeps one copy.
TEST_F(MediaLibraryModelTest, LibraryFoldersDefaultToTheUsersMediaFoldersUntilChanged) {
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    {
        MediaLibraryModel model;
        ASSERT_FALSE(model.folders().isEmpty());
        EXPECT_EQ(model.folders().first(), QUrl::fromLocalFile(videos));
        EXPECT_FALSE(UserDefaults::media().value(MediaLibraryModel::foldersKey).isValid());
        model.addFolder(QUrl::fromLocalFile(m_dir.path()));
        model.addFolder(QUrl::fromLocalFile(m_dir.path()));
        EXPECT_EQ(model.folders().last(), QUrl::fromLocalFile(m_dir.path()));
        EXPECT_EQ(model.folders().count(QUrl::fromLocalFile(m_dir.path())), 1);
        const QList<QUrl> all = model.folders();
        for (const QUrl& folder : all)
            model.removeFolder(folder);
        EXPECT_TRUE(model.folders().isEmpty());
    }
    // An emptied list stays empty; a value of another type falls back to the default.
    EXPECT_TRUE(MediaLibraryModel::storedFolders().isEmpty());
    UserDefaults::media().setStringArray(MediaLibraryModel::foldersKey, {m_dir.path()});
    EXPECT_EQ(MediaLibraryModel::storedFolders(), QList<QUrl>({QUrl::fromLocalFile(m_dir.path())}));
    // A stored value that is not a string array, such as an int, reads as the default list again.
    UserDefaults::media().setValue(MediaLibraryModel::foldersKey, 42);
    EXPECT_EQ(MediaLibraryModel::storedFolders().first(), QUrl::fromLocalFile(videos));
}

// Big holds 3000 files, so its listing is still running when Small is opened straight after. Only
// the last place opened may be applied.
TEST_F(MediaLibraryModelTest, NavigationListsPlacesAndLeavesStaleListingsAlone) {
    const QString top = m_dir.filePath("Shows");
    for (int i = 0; i < 3000; ++i)
        touch(QStringLiteral("%1/Big/e%2.mkv").arg(top).arg(i));
    touch(top + "/Small/EPisode 1.mkv");
    touch(top + "/Small/other.mp4");
    touch(top + "/a/b/c/deep.mp4");
    touch(top + "/top.mp4");
    MediaLibraryModel model;
    const Source shows = Source::folder(QUrl::fromLocalFile(top));
    openAndWait(model, shows);
    // The folders a, Big and Small come before top.mp4, in case-insensitive order.
    EXPECT_EQ(names(model.items()), QStringList({"a", "Big", "Small", "top.mp4"}));
    EXPECT_EQ(model.title(), "Shows");
    EXPECT_EQ(model.itemsModel()->rowCount(), 4);
    // currentPrefix is the absolute folder path with a trailing slash.
    EXPECT_EQ(model.currentPrefix(), top + "/");

    // A sub-folder, then quickly another: only the second is shown.
    model.open(shows, "Big");
    EXPECT_EQ(names(model.items()).size(), 4); // the old items stay until the listing arrives
    // Searching meanwhile filters the old items.
    model.setSearch("TOP");
    EXPECT_EQ(names(model.visibleItems()), QStringList({"top.mp4"}));
    model.open(shows, "Small");
    // Waiting for the background work and then processing events lets any late result for Big
    // arrive. It must not replace Small.
    model.waitForBackgroundWork();
    ASSERT_TRUE(TestSupport::waitFor([&] { return !model.loading(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(model.path(), "Small");
    EXPECT_EQ(names(model.items()), QStringList({"EPisode 1.mkv", "other.mp4"}));
    // "ep" matches "EPisode 1.mkv" but not other.mp4, and the items model shows only the match.
    model.setSearch("ep");
    EXPECT_EQ(names(model.visibleItems()), QStringList({"EPisode 1.mkv"}));
    EXPECT_EQ(model.itemsModel()->rowCount(), 1);
    EXPECT_EQ(model.itemsModel()->index(0).data().toString(), "EPisode 1.mkv");
    model.setSearch("zzz");
    EXPECT_TRUE(model.visibleItems().isEmpty());

    openAndWait(model, shows, "a/b/c");
    // Each crumb pairs a folder name with its path from the source root.
    EXPECT_EQ(model.crumbs(), QList<MediaLibraryModel::Crumb>({{"a", "a"}, {"b", "a/b"}, {"c", "a/b/c"}}));
    model.openParent();
    ASSERT_TRUE(TestSupport::waitFor([&] { return !model.loading(); }));
    EXPECT_EQ(model.path(), "a/b");
    openAndWait(model, shows, "a");
    model.openParent();
    ASSERT_TRUE(TestSupport::waitFor([&] { return !model.loading(); }));
    // The root's path is empty, and its four items are back.
    EXPECT_EQ(model.path(), "");
    EXPECT_EQ(names(model.items()).size(), 4);
}

// A failed listing sets error and empties the items. Opening the same place again once the folder
// exists clears the error.
TEST_F(MediaLibraryModelTest, AFolderThatCannotBeListedShowsWhy) {
    MediaLibraryModel model;
    openAndWait(model, Source::folder(QUrl::fromLocalFile(m_dir.filePath("gone"))));
    ASSERT_TRUE(model.error());
    EXPECT_TRUE(model.error()->startsWith("This folder couldn't be opened. "));
    EXPECT_TRUE(model.items().isEmpty());
    // Trying again once it exists.
    touch(m_dir.filePath("gone/a.mp4"));
    openAndWait(model, Source::folder(QUrl::fromLocalFile(m_dir.filePath("gone"))));
    EXPECT_FALSE(model.error());
    EXPECT_EQ(model.items().size(), 1);
}

// A denied owner check leaves the model where it was: the same source, search and items, and no
// placeChanged.
TEST_F(MediaLibraryModelTest, APrivatePlaceOpensOnlyForTheOwner) {
    touch(m_dir.filePath("Public/a.mp4"));
    touch(m_dir.filePath("Private/secret.mp4"));
    MediaMarks::shared().setPrivate(m_dir.filePath("Private") + "/", true);
    int asked = 0;
    MediaMarks::shared().setAuthentication(
        std::make_unique<Answering>(OwnerAuthentication::Outcome::denied, &asked));
    MediaLibraryModel model;
    const Source publicPlace = Source::folder(QUrl::fromLocalFile(m_dir.filePath("Public")));
    openAndWait(model, publicPlace);
    model.setSearch("a");
    QSignalSpy placeChanged(&model, &MediaLibraryModel::placeChanged);
    model.open(Source::folder(QUrl::fromLocalFile(m_dir.filePath("Private"))), {});
    // Answering calls back at once, and processing events lets the model act on the answer.
    QCoreApplication::processEvents();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(model.source(), publicPlace);
    EXPECT_EQ(model.search(), "a");
    EXPECT_EQ(names(model.items()), QStringList({"a.mp4"}));
    EXPECT_EQ(placeChanged.count(), 0);

    // A sub-folder of a private folder is private too; the owner gets in.
    MediaMarks::shared().setAuthentication(
        std::make_unique<Answering>(OwnerAuthentication::Outcome::granted, &asked));
    model.open(Source::folder(QUrl::fromLocalFile(m_dir.filePath("Private"))), {});
    // The wait requires both items and an end of loading before Private's listing is checked.
    ASSERT_TRUE(TestSupport::waitFor([&] { return !model.items().isEmpty() && !model.loading(); }));
    EXPECT_EQ(names(model.items()), QStringList({"secret.mp4"}));
}

TEST_F(MediaLibraryModelTest, AWrongPasswordKeepsAPrivatePlaceClosed) {
    touch(m_dir.filePath("Private/secret.mp4"));
    MediaMarks::shared().setPrivate(m_dir.filePath("Private") + "/", true);
    // PamWrapperScope is given the default service and a password that differs from the one
    // WrongPassword supplies.
    PamWrapperScope pam(true, PamAuthentication::defaultService, "right horse battery");
    int asked = 0;
    MediaMarks::shared().setAuthentication(
        std::make_unique<PamAuthentication>(std::make_unique<WrongPassword>(&asked)));
    // Removing the log first means the line waited for below can only come from this test.
    QFile::remove(Log::file());
    MediaLibraryModel model;
    model.open(Source::folder(QUrl::fromLocalFile(m_dir.filePath("Private"))), {});
    // The check is a real PAM conversation in the checker process; wait for its answer.
    ASSERT_TRUE(TestSupport::waitFor(
        [] {
            Log::flush();
            // The log line is the sign that the asynchronous check has answered, so the test polls
            // for it with a long limit.
            return TestSupport::readFile(Log::file()).contains("private folders stayed locked");
        },
        60000));
    QCoreApplication::processEvents();
    EXPECT_EQ(asked, 1);
    // The model had no place before the failed check, so it stays at Home, and the marks stay
    // locked.
    EXPECT_EQ(model.source(), Source::home());
    EXPECT_FALSE(MediaMarks::shared().unlocked());
    EXPECT_TRUE(model.items().isEmpty());
}

// 40 videos, with names padded to two digits and times one second apart. A file three levels down,
// a private file and an audio file are left out, and v39 is hidden, so the shelf starts at v38 and
// holds 20 cards.
TEST_F(MediaLibraryModelTest, ShelvesLeaveOutHiddenPrivateAndTooDeepVideos) {
    const QString library = m_dir.filePath("Videos");
    for (int i = 0; i < 40; ++i)
        touch(QStringLiteral("%1/v%2.mp4").arg(library).arg(i, 2, 10, QLatin1Char('0')), 1700000000 + i);
    touch(library + "/one/two/three.mp4", 1800000000);
    touch(library + "/Private/p.mp4", 1800000000);
    touch(library + "/song.mp3", 1800000000);
    UserDefaults::media().setStringArray(MediaLibraryModel::foldersKey, {library});
    MediaMarks::Mark hidden;
    hidden.key = library + "/v39.mp4";
    hidden.name = "v39.mp4";
    hidden.kind = "video";
    hidden.origin = MediaOrigin::file(hidden.key);
    MediaMarks::shared().setHidden(hidden, true);
    MediaMarks::shared().setPrivate(library + "/Private/", true);
    // Even unlocked, private files stay off the shelf.
    MediaMarks::shared().setUnlocked(true);

    MediaLibraryModel model;
    QSignalSpy rows(&model, &MediaLibraryModel::folderRowsChanged);
    // start loads the folder rows in the background, and folderRowsChanged signals that they have
    // arrived.
    model.start();
    ASSERT_TRUE(TestSupport::waitFor([&] { return rows.count() > 0; }));
    ASSERT_EQ(model.folderRows().size(), 1);
    const QList<LibraryCard>& cards = model.folderRows()[0].cards;
    ASSERT_EQ(cards.size(), 20);
    EXPECT_EQ(cards[0].key, library + "/v38.mp4");
    EXPECT_EQ(cards[0].kind, "video");
    EXPECT_TRUE(cards[0].subtitle.startsWith("Added "));
    // With no recents or favorites, the home page has only this shelf, and the banner takes the
    // newest added video.
    const LibraryHome::Page page = model.home();
    ASSERT_EQ(page.shelves.size(), 1);
    EXPECT_EQ(page.shelves[0].title, "Recently Added in Videos");
    EXPECT_EQ(page.bannerLabel, "New in Videos");

    // A private library folder gives no shelf at all.
    MediaMarks::shared().setPrivate(library + "/", true);
    // loadFolderRows runs the scan again, this time finding the whole library folder private.
    model.loadFolderRows();
    ASSERT_TRUE(TestSupport::waitFor([&] { return model.folderRows().isEmpty(); }));
}

TEST_F(MediaLibraryModelTest, PlayingStepsThroughTheListedFolder) {
    for (const char* name : {"b.mp4", "a.mp4", "c.jpg", "notes.txt"})
        touch(m_dir.filePath(QStringLiteral("Films/") + name));
    QDir().mkpath(m_dir.filePath("Films/Extras"));
    MediaLibraryModel model;
    QList<MediaEntry> played;
    int at = -1;
    // The play hook receives the entries and the start index, so the test can check them without a
    // player.
    model.setPlayerForTesting([&](const QList<MediaEntry>& entries, int index) {
        played = entries;
        at = index;
    });
    openAndWait(model, Source::folder(QUrl::fromLocalFile(m_dir.filePath("Films"))));
    model.setSearch("b");
    ASSERT_EQ(model.visibleItems().size(), 1);
    model.play(model.visibleItems()[0]);
    // a.mp4, b.mp4 and c.jpg are played; the Extras folder and notes.txt are left out, which puts
    // b.mp4 at index 1.
    ASSERT_EQ(played.size(), 3); // every file of the folder, not only the search's
    EXPECT_EQ(at, 1);
    EXPECT_EQ(played[1].key, m_dir.filePath("Films/b.mp4"));
    EXPECT_EQ(played[2].kind, PlayerMediaKind::image);

    const std::optional<LibraryCard> card = model.card(model.visibleItems()[0]);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->key, m_dir.filePath("Films/b.mp4"));
    // touch left one byte, which is why the card's subtitle reads as it does.
    EXPECT_EQ(card->subtitle, "1 byte");
    EXPECT_EQ(model.thumbnail(model.visibleItems()[0]), Thumb::file(QUrl::fromLocalFile(card->key)));
    EXPECT_FALSE(model.card(model.items()[0])); // the folder

    // A card of a listed file steps through the folder too.
    played.clear();
    // A card made from a listed file is matched back to the listing, giving the same three entries
    // and the same index.
    model.play(*card);
    EXPECT_EQ(played.size(), 3);
    EXPECT_EQ(at, 1);
}

// A file record whose path is missing and a server record both set an error naming the item and
// play nothing. The server record also gets no thumbnail.
TEST_F(MediaLibraryModelTest, UnreachableCardsSayWhyAndKeepTheirRecord) {
    MediaLibraryModel model;
    QList<MediaEntry> played;
    model.setPlayerForTesting([&](const QList<MediaEntry>& entries, int) { played = entries; });
    MediaRecents::Record moved;
    moved.key = m_dir.filePath("moved.mp4");
    moved.name = "moved.mp4";
    moved.kind = "video";
    moved.origin = MediaOrigin::file(moved.key);
    moved.date = QDateTime::currentDateTime();
    LibraryCard card = LibraryHome::card(moved, QDateTime::currentDateTime());
    // moved.mp4 was never created, so the card points at nothing.
    model.play(card);
    ASSERT_TRUE(model.error());
    EXPECT_EQ(*model.error(),
              "“moved.mp4” isn't available right now. Is its drive, share or server connected?");
    EXPECT_TRUE(played.isEmpty());

    // A media server's record (written by another tool) shows with the placeholder and cannot play.
    MediaRecents::Record server = moved;
    server.key = "S1:movies:Films/a.mkv";
    server.name = "a.mkv";
    server.origin = MediaOrigin::server("S1", "movies", "Films/a.mkv", false);
    EXPECT_EQ(MediaLibraryModel::thumbnail(server), Thumb::none());
    model.play(server);
    EXPECT_EQ(*model.error(), "“a.mkv” isn't available right now. Is its drive, share or server connected?");
    EXPECT_TRUE(played.isEmpty());
}

// A share with the same URL as a library folder gives that place its title. Removing a folder
// other than the shown one keeps the place, while removing the shown one returns to Home.
TEST_F(MediaLibraryModelTest, RemovingTheShownFolderGoesHomeAndSharesNameTheirPlace) {
    const QUrl a = QUrl::fromLocalFile(m_dir.filePath("A")), b = QUrl::fromLocalFile(m_dir.filePath("B"));
    QDir().mkpath(a.toLocalFile());
    QDir().mkpath(b.toLocalFile());
    MediaLibraryModel model;
    model.setSharesProvider([&] { return QList<MediaLibraryModel::Share>{{"Living Room PC", b}}; });
    model.addFolder(a);
    model.addFolder(b);
    openAndWait(model, Source::folder(b));
    EXPECT_EQ(model.title(), "Living Room PC");
    model.removeFolder(a);
    EXPECT_EQ(model.source(), Source::folder(b));
    model.removeFolder(b);
    EXPECT_EQ(model.source(), Source::home());
    EXPECT_EQ(model.title(), "Home");
    // The hidden source has no folder prefix.
    EXPECT_FALSE(MediaLibraryModel::prefix(Source::hidden(), {}));
}

// byteCount uses decimal units. Below 1000 it counts bytes, except that 0 reads "Zero KB". KB
// shows whole numbers (123456 gives 123 KB, 999499 gives 999 KB), and MB shows up to one decimal
// place. The cases also expect "2.25 GB" and "3.00 TB".
TEST(LibraryItemsModelTest, SubtitlesGiveTheSizeAndWhetherTheFileIsConverted) {
    const struct {
        qint64 bytes;
        const char* text;
    } cases[] = {{0, "Zero KB"},          {1, "1 byte"},
                 {999, "999 bytes"},      {1000, "1 KB"},
                 {123456, "123 KB"},      {999499, "999 KB"},
                 {1500000, "1.5 MB"},     {999940000, "999.9 MB"},
                 {2250000000, "2.25 GB"}, {3000000000000, "3.00 TB"}};
    for (const auto& c : cases)
        EXPECT_EQ(LibraryItemsModel::byteCount(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
    LibraryItem item;
    item.size = 1500000;
    item.needsConversion = true;
    // A file that needs conversion gets a note after its size, joined by a middle dot.
    EXPECT_EQ(LibraryItemsModel::subtitle(item), "1.5 MB · converted as it plays");
}
