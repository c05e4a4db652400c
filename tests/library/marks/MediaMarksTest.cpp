/*
 * Tests the rating, hidden and private-folder marks kept in the media user defaults, and how
 * changes reach other instances and other processes. The fixture removes the three stored keys
 * before each test, so every case starts with an empty store. The MediaMarksHelper tests run only
 * as a second process started by a parent test: they write into the parent's settings, and the
 * parent then re-reads them. Rating an item again with the same value clears the rating. Favorites
 * leave out notForMe, hidden and private items. Stored data that fails to parse reads as empty.
 */
#include "library/marks/MediaMarks.h"
#include "common/UserDefaults.h"
#include "library/notify/MediaNotifier.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Builds a mark of kind video with a file origin, named after the key's last path segment, so
// "/v/a.mp4" gives "a.mp4". The date defaults to the current UTC time.
MediaMarks::Mark mark(const QString& key, QDateTime date = QDateTime::currentDateTimeUtc()) {
    return {key, key.section(QLatin1Char('/'), -1), QStringLiteral("video"), MediaOrigin::file(key), date};
}

class MediaMarksTest : public ::testing::Test {
protected:
    // Removing the keys and then syncing means every MediaMarks created in a test reads no
    // ratings, hidden items or private folders.
    void SetUp() override {
        for (const QString& key :
             {MediaMarks::Keys::ratings, MediaMarks::Keys::hidden, MediaMarks::Keys::privateFolders})
            UserDefaults::media().remove(key);
        UserDefaults::media().sync();
    }
};

using Rating = MediaMarks::Rating;

} // namespace

// Pins the raw integer behind each rating, because the stored form keeps that number; the
// round-trip test looks for "rating":2.
TEST_F(MediaMarksTest, RatingTable) {
    struct Case {
        Rating rating;
        int raw;
        const char* title;
        const char* symbol;
    };
    const Case cases[] = {{Rating::notForMe, -1, "Not for Me", "hand.thumbsdown"},
                          {Rating::like, 1, "I Like This", "hand.thumbsup"},
                          {Rating::love, 2, "Love This!", "heart"}};
    // allRatings lists the ratings from worst to best, in the same order as the table.
    EXPECT_EQ(MediaMarks::allRatings(), (QList<Rating>{Rating::notForMe, Rating::like, Rating::love}));
    for (const Case& c : cases) {
        EXPECT_EQ(int(c.rating), c.raw);
        EXPECT_EQ(MediaMarks::ratingFromRaw(c.raw), c.rating);
        EXPECT_EQ(MediaMarks::title(c.rating), QString::fromUtf8(c.title));
        EXPECT_EQ(MediaMarks::symbol(c.rating), QString::fromUtf8(c.symbol));
    }
    // 0 lies between notForMe and like but is not a rating, so it must read as none, just like
    // values past either end.
    for (int raw : {0, 3, -2})
        EXPECT_EQ(MediaMarks::ratingFromRaw(raw), std::nullopt) << raw;
}

// Rating an item again with the same value toggles the rating off. A different value replaces the
// rating and restamps its date.
TEST_F(MediaMarksTest, RateSetsChangesAndClears) {
    MediaMarks marks(nullptr);
    // Counts the shared notifier's announcement, which each rate call gives, including calls that
    // change nothing.
    QSignalSpy saved(&MediaNotifier::shared(), &MediaNotifier::mediaMarksChanged);
    // The mark is dated three days back, so the check further down can tell that rating replaced
    // the date with the time of rating.
    const auto m = mark(QStringLiteral("/v/a.mp4"), QDateTime::currentDateTimeUtc().addDays(-3));
    marks.rate(m, Rating::like);
    EXPECT_EQ(marks.rating(m.key), Rating::like);
    marks.rate(m, Rating::like); // the same rating again clears it
    EXPECT_EQ(marks.rating(m.key), std::nullopt);
    marks.rate(m, Rating::like);
    marks.rate(m, Rating::love);
    EXPECT_EQ(marks.rating(m.key), Rating::love);
    // The stored date is the moment of rating, not the date the mark came with, so it falls within
    // the last minute.
    EXPECT_GT(marks.ratings().value(m.key).mark.date,
              QDateTime::currentDateTimeUtc().addSecs(-60)); // dated now
    // Clearing the rating of an item that never had one leaves the table at one entry, but it
    // still counts as a save.
    marks.rate(mark(QStringLiteral("/v/unrated.mp4")), std::nullopt);
    EXPECT_EQ(marks.ratings().size(), 1);
    // Five rate calls give five announcements: set, toggle off, set, change to love, and clear of
    // an unrated item.
    EXPECT_EQ(saved.count(), 5); // every call saves and announces
}

// Favorites put loved items before liked ones and, within a rating, newer ratings first. The
// sleeps keep the rating times apart, so the order of the two likes is decided by date.
TEST_F(MediaMarksTest, FavoritesOrderAndExclusions) {
    MediaMarks marks(nullptr);
    marks.rate(mark(QStringLiteral("/v/liked-old.mp4")), Rating::like);
    QThread::msleep(5);
    marks.rate(mark(QStringLiteral("/v/loved.mp4")), Rating::love);
    QThread::msleep(5);
    marks.rate(mark(QStringLiteral("/v/liked-new.mp4")), Rating::like);
    marks.rate(mark(QStringLiteral("/v/nope.mp4")), Rating::notForMe);
    marks.rate(mark(QStringLiteral("/v/Private/loved.mp4")), Rating::love);
    // Making the folder private after the rating still takes its loved item out of favorites.
    marks.setPrivate(QStringLiteral("/v/Private/"), true);
    marks.setUnlocked(true); // private stays out whatever the lock state

    auto keys = [&] {
        QStringList list;
        for (const auto& rated : marks.favorites())
            list.append(rated.mark.key);
        return list;
    };
    // nope.mp4 is left out as notForMe and Private/loved.mp4 as private. loved.mp4 comes before
    // liked-new.mp4 even though it was rated earlier.
    EXPECT_EQ(keys(), (QStringList{QStringLiteral("/v/loved.mp4"), QStringLiteral("/v/liked-new.mp4"),
                                   QStringLiteral("/v/liked-old.mp4")}));
    // Hiding takes an item out of favorites but keeps its rating. Unhiding puts it back at the
    // head of the list.
    marks.setHidden(mark(QStringLiteral("/v/loved.mp4")), true);
    EXPECT_FALSE(keys().contains(QStringLiteral("/v/loved.mp4")));
    EXPECT_EQ(marks.rating(QStringLiteral("/v/loved.mp4")), Rating::love);
    marks.setHidden(mark(QStringLiteral("/v/loved.mp4")), false);
    EXPECT_EQ(keys().front(), QStringLiteral("/v/loved.mp4"));

    // A second instance clears every rating found by the first, then rates nope.mp4 notForMe
    // alone, which shows that such a rating never makes a favorite.
    MediaMarks onlyNope(nullptr);
    for (const auto& rated : marks.ratings())
        onlyNope.rate(rated.mark, std::nullopt);
    onlyNope.rate(mark(QStringLiteral("/v/nope.mp4")), std::nullopt);
    onlyNope.rate(mark(QStringLiteral("/v/nope.mp4")), Rating::notForMe);
    EXPECT_TRUE(onlyNope.favorites().isEmpty());
}

// Private folders are kept as prefixes ending in a slash and matched by prefix. Subfolders are
// therefore private too, while a sibling whose name only begins the same way is not.
TEST_F(MediaMarksTest, PrivateFolders) {
    MediaMarks marks(nullptr);
    marks.setPrivate(QStringLiteral("/m/Private/"), true);
    marks.setPrivate(QStringLiteral("/m/Other/"), true);
    // Checks the private-folder list keeps one copy of a repeated folder, moved to the end.
    marks.setPrivate(QStringLiteral("/m/Private/"), true); // one copy, moved to the end
    EXPECT_EQ(marks.privateFolders(),
              (QStringList{QStringLiteral("/m/Other/"), QStringLiteral("/m/Private/")}));
    struct Case {
        const char* key;
        bool isPrivate;
    };
    // "/m/Privately/a.mp4" shares the letters of "Private" but not the slash after them.
    // "/m/Private" without a slash is the folder itself and does not match either.
    for (const Case& c :
         {Case{"/m/Private/a.mp4", true}, Case{"/m/Private/sub/b.mp4", true},
          Case{"/m/Privately/a.mp4", false}, Case{"/m/Private", false}, Case{"/n/a.mp4", false}}) {
        EXPECT_EQ(marks.isPrivate(QString::fromUtf8(c.key)), c.isPrivate) << c.key;
        // excludedFromHome agrees with isPrivate for these keys, since none of them is hidden.
        EXPECT_EQ(marks.excludedFromHome(QString::fromUtf8(c.key)), c.isPrivate) << c.key;
    }
    // Turning a folder off writes the list back to the store at once, as the check of the stored
    // string array shows.
    marks.setPrivate(QStringLiteral("/m/Private/"), false);
    EXPECT_FALSE(marks.isPrivate(QStringLiteral("/m/Private/a.mp4")));
    EXPECT_EQ(UserDefaults::media().stringArray(MediaMarks::Keys::privateFolders),
              QStringList{QStringLiteral("/m/Other/")});
}

// Marks written by one instance are read back by a fresh one. Stored data that is malformed, or
// that holds a raw value outside the ratings, reads as empty.
TEST_F(MediaMarksTest, StoredFormRoundTripsAndBadDataReadsEmpty) {
    {
        MediaMarks marks(nullptr);
        marks.rate(mark(QStringLiteral("/v/a.mp4")), Rating::love);
        marks.setHidden(mark(QStringLiteral("/v/b.mp4")), true);
    }
    MediaMarks reread(nullptr);
    EXPECT_EQ(reread.rating(QStringLiteral("/v/a.mp4")), Rating::love);
    EXPECT_TRUE(reread.isHidden(QStringLiteral("/v/b.mp4")));

    // The stored form is JSON that holds the rating as its raw number, here 2 for love.
    const QByteArray good = UserDefaults::media().data(MediaMarks::Keys::ratings);
    EXPECT_TRUE(good.contains(R"("rating":2)"));
    struct Case {
        QString key;
        QByteArray data;
    };
    // The same data with the rating changed to 0, which ratingFromRaw rejects.
    QByteArray zero = good;
    zero.replace(R"("rating":2)", R"("rating":0)");
    // Besides the zero rating, the failing inputs are an array where an object is expected, a
    // hidden entry with a numeric date, and text that is not JSON.
    const Case cases[] = {
        {MediaMarks::Keys::ratings, zero},
        {MediaMarks::Keys::ratings, "[1,2]"},
        {MediaMarks::Keys::hidden, R"({"/v/b.mp4":{"key":"/v/b.mp4","name":"b","kind":"video","date":1}})"},
        {MediaMarks::Keys::hidden, "garbage"}};
    for (const Case& c : cases) {
        // Each case saves the stored bytes first and restores them afterwards, so the next case
        // starts from the good data.
        const QByteArray before = UserDefaults::media().data(c.key);
        UserDefaults::media().setData(c.key, c.data);
        MediaMarks marks(nullptr);
        if (c.key == MediaMarks::Keys::ratings)
            EXPECT_TRUE(marks.ratings().isEmpty()) << c.data.constData();
        else
            EXPECT_TRUE(marks.hidden().isEmpty()) << c.data.constData();
        UserDefaults::media().setData(c.key, before);
    }
}

// Checks that load emits ratingsChanged or hiddenChanged only when the stored marks differ from
// those held. A load with no change emits neither. After another instance adds a rating, exactly
// one ratingsChanged and no hiddenChanged have been seen.
TEST_F(MediaMarksTest, LoadSignalsOnlyRealChanges) {
    MediaMarks marks(nullptr);
    QSignalSpy ratings(&marks, &MediaMarks::ratingsChanged);
    QSignalSpy hidden(&marks, &MediaMarks::hiddenChanged);
    marks.load();
    EXPECT_EQ(ratings.count() + hidden.count(), 0);
    MediaMarks other(nullptr);
    other.rate(mark(QStringLiteral("/v/z.mp4")), Rating::like);
    marks.load();
    EXPECT_EQ(ratings.count(), 1);
    EXPECT_EQ(hidden.count(), 0);
}

// With no owner authentication installed, unlock calls back with true before it returns. Both
// opening and the later lock emit unlockedChanged.
TEST_F(MediaMarksTest, UnlockWithoutOwnerAuthenticationOpensAtOnce) {
    MediaMarks marks(nullptr);
    QSignalSpy spy(&marks, &MediaMarks::unlockedChanged);
    bool answer = false;
    marks.unlock([&](bool ok) { answer = ok; });
    EXPECT_TRUE(answer);
    EXPECT_TRUE(marks.unlocked());
    marks.setUnlocked(false);
    EXPECT_FALSE(marks.unlocked());
    EXPECT_EQ(spy.count(), 2);
}

TEST(MediaMarksHelper, HidesAnItem) {
    if (!TestSupport::joinParentSettings())
        GTEST_SKIP() << "runs only as the second process of TwoProcessesSeeEachOthersChanges";
    // Hides one item in the parent's settings so that the parent can watch it arrive.
    MediaMarks marks(nullptr);
    marks.setHidden(mark(QStringLiteral("/other/process.mp4")), true);
    // Give the bus a moment to carry the announcement before this process leaves.
    TestSupport::waitFor([] { return false; }, 300);
}

// The parent runs the helper as a child process and requires exit code 0. The hidden item then
// reaches this instance either through a bus announcement or through a manual sync and load.
TEST_F(MediaMarksTest, TwoProcessesSeeEachOthersChanges) {
    MediaMarks marks(nullptr);
    QSignalSpy hidden(&marks, &MediaMarks::hiddenChanged);
    ASSERT_EQ(TestSupport::runHelperTest(QStringLiteral("MediaMarksHelper.HidesAnItem")), 0);
    if (MediaNotifier::shared().announcesToOtherProcesses()) {
        // Announced on the session bus: the marks re-read by themselves.
        EXPECT_TRUE(TestSupport::waitFor([&] { return marks.isHidden(QStringLiteral("/other/process.mp4")); },
                                         10000));
    } else {
        // Without a session bus the re-read happens when the application becomes active.
        UserDefaults::media().sync();
        marks.load();
        EXPECT_TRUE(marks.isHidden(QStringLiteral("/other/process.mp4")));
    }
    // Either path must have raised hiddenChanged on this instance at least once.
    EXPECT_GE(hidden.count(), 1);
}

// Writes fifty likes under /theirs/ into the parent's settings while the parent writes fifty loves
// of its own.
TEST(MediaMarksHelper, RatesFifty) {
    if (!TestSupport::joinParentSettings())
        GTEST_SKIP() << "runs only as the second process of TwoProcessesRatingAtOnceLoseNothing";
    MediaMarks marks(nullptr);
    for (int i = 0; i < 50; ++i) {
        marks.rate(mark(QStringLiteral("/theirs/%1.mp4").arg(i)), MediaMarks::Rating::like);
        QThread::msleep(5); // so that the two processes' changes interleave
    }
}

TEST_F(MediaMarksTest, TwoProcessesRatingAtOnceLoseNothing) {
    // Each rating is made from the marks as stored at that moment, never from a stale copy.
    MediaMarks marks(nullptr);
    QProcess other;
    // Starting only launches the helper. The wait below polls the store until the helper's first
    // rating appears, so that the two writers overlap.
    TestSupport::startHelperTest(other, QStringLiteral("MediaMarksHelper.RatesFifty"));
    ASSERT_TRUE(other.waitForStarted());
    ASSERT_TRUE(TestSupport::waitFor(
        [] {
            UserDefaults::media().sync();
            return UserDefaults::media().contains(MediaMarks::Keys::ratings);
        },
        60000));
    // Fifty loves under /mine/, paced like the helper's writes.
    for (int i = 0; i < 50; ++i) {
        marks.rate(mark(QStringLiteral("/mine/%1.mp4").arg(i)), MediaMarks::Rating::love);
        QThread::msleep(5);
    }
    ASSERT_TRUE(other.waitForFinished(120000));
    ASSERT_EQ(other.exitCode(), 0);
    UserDefaults::media().sync();
    marks.load();
    // Each process wrote fifty keys. A write based on an out-of-date copy would drop the other
    // process's entries and bring the count below 100.
    EXPECT_EQ(marks.ratings().size(), 100);
}
