#pragma once

#include "library/history/MediaRecents.h"
#include "library/marks/MediaMarks.h"
#include "library/model/LibraryCard.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// The home page's shelves and banner, computed from the watch history, the favourites and the
// "Recently Added in" rows. Pure: the file system and the marks come in as functions, so the
// rules are tested without either. Any thread.
namespace LibraryHome {

inline constexpr int recentlyPlayedLimit = 24;
inline constexpr int folderRowLimit = 20;

// One "Recently Added in" shelf; its identity is `folder`.
struct FolderRow {
    QUrl folder;
    QList<LibraryCard> cards; // 1 to 20
    bool operator==(const FolderRow& other) const = default;
};

struct Shelf {
    QString title; // "Continue Watching", "From Your Favorites", "Recently Played", "Recently Added in …"
    QList<LibraryCard> cards;
};

struct Page {
    std::optional<LibraryCard> banner;
    QString bannerLabel;  // "Continue Watching", "From Your Favorites", "Watch Again", "New in …"
    QList<Shelf> shelves; // in the order shown, each with cards
};

struct Inputs {
    QList<MediaRecents::Record> recents;
    QList<MediaMarks::Rated> favorites;
    QList<FolderRow> folderRows;                      // in the library folders' order
    std::function<bool(const QString& key)> excluded; // hidden or private
    std::function<bool(const QString& path)> exists;
    QDateTime now = QDateTime::currentDateTime();
};

Page build(const Inputs& inputs);

// A card for a watch-history record: the time left while in progress, else when it was played.
LibraryCard card(const MediaRecents::Record& record, const QDateTime& now);
// A card for a favourite: the rating's title as its subtitle.
LibraryCard card(const MediaMarks::Rated& favorite);
// A "Recently Added" card for a video file: "Added " + when, or "" without a date.
LibraryCard addedCard(const QString& path, const QDateTime& modified, const QDateTime& now);

// The folder's display name (its last path component).
QString folderName(const QUrl& folder);

} // namespace LibraryHome
