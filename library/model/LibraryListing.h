#pragma once

#include "library/model/LibraryItem.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// Reading library places from the disk: a folder's listing and a library folder's newest videos.
// Blocking file-system work for background threads; no Qt event loop, any thread.
namespace LibraryListing {

struct Result {
    QList<LibraryItem> items;     // sub-folders first, then files, each in the file manager's order
    std::optional<QString> error; // "This folder couldn't be opened. " + why
};

// The direct entries of `dir` that are folders or playable files, skipping hidden entries and
// anything that is neither a folder nor a regular file (FIFOs, sockets and devices, which would
// block whatever reads them). Item paths are `relative` + "/" + name (just the name at the top).
Result list(const QString& dir, const QString& relative);

struct Limits {
    int entries = 3000; // entries looked at before the walk stops
    int depth = 2;      // the folder's own entries and those of its direct sub-folders
    int keep = 30;
};
struct Video {
    QString path;
    QDateTime modified; // invalid when it cannot be read
};
// The newest videos (by content modification time) found in the first `entries` entries of a
// depth-limited walk of `folder`, newest first. A folder that cannot be read yields none.
QList<Video> newestVideos(const QString& folder, Limits limits = {});

// Folders before files, each sorted by name as the player's folder playlists are.
void sort(QList<LibraryItem>& items);

// The plain-language reason a folder could not be read, from errno.
QString reason(int error);

} // namespace LibraryListing
