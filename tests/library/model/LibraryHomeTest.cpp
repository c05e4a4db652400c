/*
 * Builds Home pages from fixed inputs and checks the shelves, their order, the banner and the card
 * texts. inputs() supplies a fixed clock and two checks: keys containing "hidden" or starting with
 * "/private/" are excluded, and paths containing "moved" count as gone. record, finished and
 * favorite build their data relative to that clock. The banner is taken, in turn, from Continue
 * Watching, favorites, Watch Again, and then the newest file added to a library folder.
 */
#include "library/model/LibraryHome.h"

#include <gtest/gtest.h>

namespace {

// A fixed current time keeps relative texts such as "yesterday" and "Added 2 days ago" the same on
// every run.
const QDateTime now(QDate(2026, 3, 18), QTime(12, 0));

MediaRecents::Record record(const QString& path, double seconds, double duration, int daysAgo = 0) {
    MediaRecents::Record made;
    made.key = path;
    made.name = path.section('/', -1);
    made.kind = QStringLiteral("video");
    made.origin = MediaOrigin::file(path);
    made.seconds = seconds;
    made.duration = duration;
    made.date = now.addDays(-daysAgo);
    return made;
}

// A record with zero seconds and zero duration shows no progress and lands on Recently Played
// rather than Continue Watching. With the default daysAgo of 1, its subtitle reads "yesterday".
MediaRecents::Record finished(const QString& path, int daysAgo = 1) {
    return record(path, 0, 0, daysAgo);
}

MediaMarks::Rated favorite(const QString& path, MediaMarks::Rating rating) {
    MediaMarks::Mark mark;
    mark.key = path;
    mark.name = path.section('/', -1);
    mark.kind = QStringLiteral("video");
    mark.origin = MediaOrigin::file(path);
    return {mark, rating};
}

LibraryHome::Inputs inputs() {
    LibraryHome::Inputs made;
    made.excluded = [](const QString& key) { return key.contains("hidden") || key.startsWith("/private/"); };
    made.exists = [](const QString& path) { return !path.contains("moved"); };
    made.now = now;
    return made;
}

QStringList titles(const LibraryHome::Page& page) {
    QStringList result;
    for (const auto& shelf : page.shelves)
        result.append(shelf.title);
    return result;
}

} // namespace

TEST(LibraryHomeTest, AnEmptyLibraryHasNoBannerAndNoShelves) {
    const LibraryHome::Page page = LibraryHome::build(inputs());
    EXPECT_FALSE(page.banner);
    EXPECT_TRUE(page.shelves.isEmpty());
}

TEST(LibraryHomeTest, ShelvesComeInTheirOrderAndTheBannerPrefersContinueWatching) {
    LibraryHome::Inputs in = inputs();
    in.recents = {record("/v/half.mkv", 600, 3600), finished("/v/done.mkv")};
    in.favorites = {favorite("/v/loved.mkv", MediaMarks::Rating::love)};
    in.folderRows = {{QUrl::fromLocalFile("/home/me/Videos"),
                      {LibraryHome::addedCard("/home/me/Videos/new.mkv", now.addDays(-2), now)}}};
    LibraryHome::Page page = LibraryHome::build(in);
    EXPECT_EQ(titles(page), QStringList({"Continue Watching", "From Your Favorites", "Recently Played",
                                         "Recently Added in Videos"}));
    ASSERT_TRUE(page.banner);
    EXPECT_EQ(page.bannerLabel, "Continue Watching");
    EXPECT_EQ(page.banner->key, "/v/half.mkv");
    // 600 of 3600 seconds watched leaves 3000 seconds, shown as "50:00 left", and the progress is
    // 600/3600.
    EXPECT_EQ(page.banner->subtitle, "50:00 left");
    ASSERT_TRUE(page.banner->progress);
    EXPECT_DOUBLE_EQ(*page.banner->progress, 600.0 / 3600);
    // The banner's card also stays on its shelf.
    EXPECT_EQ(page.shelves[0].cards.first().key, "/v/half.mkv");
    EXPECT_EQ(page.shelves[1].cards.first().subtitle, MediaMarks::title(MediaMarks::Rating::love));
    EXPECT_EQ(page.shelves[2].cards.first().subtitle, "yesterday");
    EXPECT_FALSE(page.shelves[2].cards.first().progress);
    EXPECT_EQ(page.shelves[3].cards.first().subtitle, "Added 2 days ago");

    // Removing each source in turn walks the banner down its order: favorites, then Watch Again
    // from the finished record, then the newest file added to a library folder.
    in.recents.removeFirst();
    page = LibraryHome::build(in);
    EXPECT_EQ(page.bannerLabel, "From Your Favorites");
    in.favorites.clear();
    page = LibraryHome::build(in);
    EXPECT_EQ(page.bannerLabel, "Watch Again");
    in.recents.clear();
    page = LibraryHome::build(in);
    EXPECT_EQ(page.bannerLabel, "New in Videos");
    EXPECT_EQ(page.banner->key, "/home/me/Videos/new.mkv");
}

// 25 finished records, each one day older than the last. The shelf keeps the 24 newest, so
// /v/24.mkv, the oldest, drops out.
TEST(LibraryHomeTest, RecentlyPlayedKeepsTheNewestTwentyFour) {
    LibraryHome::Inputs in = inputs();
    for (int i = 0; i < 25; ++i)
        in.recents.append(finished(QStringLiteral("/v/%1.mkv").arg(i), i));
    const LibraryHome::Page page = LibraryHome::build(in);
    ASSERT_EQ(page.shelves.size(), 1);
    ASSERT_EQ(page.shelves[0].cards.size(), 24);
    EXPECT_EQ(page.shelves[0].cards.first().key, "/v/0.mkv");
    EXPECT_EQ(page.shelves[0].cards.last().key, "/v/23.mkv");
}

// Hidden, private and moved local records are dropped, while the server record stays. The
// half-watched private record gives no Continue Watching shelf, so the banner falls back to Watch
// Again.
TEST(LibraryHomeTest, HiddenPrivateAndMovedItemsStayOffButServerRecordsStay) {
    LibraryHome::Inputs in = inputs();
    MediaRecents::Record server = finished("S1:movies:Films/a.mkv");
    server.origin = MediaOrigin::server("S1", "movies", "Films/a.mkv", false);
    in.recents = {finished("/v/hidden.mkv"), finished("/private/a.mkv"), finished("/v/moved.mkv"), server,
                  record("/private/b.mkv", 600, 3600)};
    const LibraryHome::Page page = LibraryHome::build(in);
    ASSERT_EQ(page.shelves.size(), 1);
    ASSERT_EQ(page.shelves[0].cards.size(), 1);
    EXPECT_EQ(page.shelves[0].cards[0].key, "S1:movies:Films/a.mkv");
    EXPECT_EQ(page.bannerLabel, "Watch Again");
}

// 3500 of 3600 seconds leaves 100 seconds, shown as "1:40 left". An added card with no date gets
// an empty subtitle. folderName takes the last segment even when the URL ends with a slash.
TEST(LibraryHomeTest, CardsCarryTheirRecordAndFallBackToEmptyTexts) {
    MediaRecents::Record nearEnd = record("/v/a.mkv", 3500, 3600);
    const LibraryCard card = LibraryHome::card(nearEnd, now);
    EXPECT_EQ(card.record, nearEnd);
    EXPECT_EQ(card.subtitle, "1:40 left");
    EXPECT_EQ(LibraryHome::addedCard("/v/x.mkv", QDateTime(), now).subtitle, QString());
    EXPECT_EQ(LibraryHome::folderName(QUrl::fromLocalFile("/home/me/Videos/")), "Videos");
}
