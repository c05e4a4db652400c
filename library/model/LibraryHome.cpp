/*
 * Builds the library home page from plain inputs. Recent records split into in-progress and
 * finished cards, and favourites become cards subtitled with their rating title. A banner is
 * chosen from the first non-empty source in a fixed order, and then the shelves are assembled in
 * display order. Recents are filtered with the caller's excluded and exists functions; favourites
 * are taken as given.
 */
#include "library/model/LibraryHome.h"

#include "library/model/RelativeDate.h"
#include "media/player/logic/PlayerRules.h"

#include <algorithm>

namespace LibraryHome {

LibraryCard card(const MediaRecents::Record& record, const QDateTime& now) {
    LibraryCard made;
    made.key = record.key;
    made.name = record.name;
    made.kind = record.kind;
    made.origin = record.origin;
    if (record.inProgress()) {
        // The remaining time is clamped at zero: a duration of 100 and a position of 130 give
        // clock(0) followed by " left".
        made.subtitle =
            PlayerRules::clock(std::max(0.0, record.duration - record.seconds)) + QStringLiteral(" left");
        made.progress = record.progress();
    } else {
        made.subtitle = RelativeDate::text(record.date, now);
    }
    made.record = record;
    return made;
}

LibraryCard card(const MediaMarks::Rated& favorite) {
    LibraryCard made;
    made.key = favorite.mark.key;
    made.name = favorite.mark.name;
    made.kind = favorite.mark.kind;
    made.origin = favorite.mark.origin;
    made.subtitle = MediaMarks::title(favorite.rating);
    return made;
}

LibraryCard addedCard(const QString& path, const QDateTime& modified, const QDateTime& now) {
    LibraryCard made;
    made.key = path;
    made.name = path.section(QLatin1Char('/'), -1);
    // Always marked as video, whatever the file's extension.
    made.kind = QStringLiteral("video");
    made.origin = MediaOrigin::file(path);
    if (modified.isValid())
        made.subtitle = QStringLiteral("Added ") + RelativeDate::text(modified, now);
    return made;
}

QString folderName(const QUrl& folder) {
    QString path = folder.path();
    // Trailing slashes are chopped but a lone "/" is kept: "/a/b/" becomes "/a/b", whose last
    // component is "b".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path.section(QLatin1Char('/'), -1);
}

Page build(const Inputs& inputs) {
    QList<LibraryCard> continueWatching, recentlyPlayed, favorites;
    for (const MediaRecents::Record& record : inputs.recents) {
        // A null excluded or exists function filters nothing.
        if (inputs.excluded && inputs.excluded(record.key))
            continue;
        // A file that is gone drops out; other origins (a media server's) stay, shown but not playable.
        if (record.origin.kind() == MediaOrigin::Case::file && inputs.exists &&
            !inputs.exists(record.origin.path()))
            continue;
        // In-progress records are all kept; only finished ones are capped at recentlyPlayedLimit
        // (24), in the order the recents arrive.
        if (record.inProgress())
            continueWatching.append(card(record, inputs.now));
        else if (recentlyPlayed.size() < recentlyPlayedLimit)
            recentlyPlayed.append(card(record, inputs.now));
    }
    for (const MediaMarks::Rated& favorite : inputs.favorites)
        favorites.append(card(favorite));

    Page page;
    // The banner card is also the first card of its shelf below. The order tried is continue
    // watching, favourites, recently played, then the first folder row that has cards.
    if (!continueWatching.isEmpty()) {
        page.banner = continueWatching.first();
        page.bannerLabel = QStringLiteral("Continue Watching");
    } else if (!favorites.isEmpty()) {
        page.banner = favorites.first();
        page.bannerLabel = QStringLiteral("From Your Favorites");
    } else if (!recentlyPlayed.isEmpty()) {
        page.banner = recentlyPlayed.first();
        page.bannerLabel = QStringLiteral("Watch Again");
    } else {
        for (const FolderRow& row : inputs.folderRows) {
            if (row.cards.isEmpty())
                continue;
            page.banner = row.cards.first();
            page.bannerLabel = QStringLiteral("New in ") + folderName(row.folder);
            break;
        }
    }

    const auto add = [&](const QString& title, const QList<LibraryCard>& cards) {
        if (!cards.isEmpty())
            page.shelves.append({title, cards});
    };
    add(QStringLiteral("Continue Watching"), continueWatching);
    add(QStringLiteral("From Your Favorites"), favorites);
    add(QStringLiteral("Recently Played"), recentlyPlayed);
    for (const FolderRow& row : inputs.folderRows)
        add(QStringLiteral("Recently Added in ") + folderName(row.folder), row.cards.mid(0, folderRowLimit));
    return page;
}

} // namespace LibraryHome
