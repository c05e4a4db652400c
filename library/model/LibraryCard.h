#pragma once

#include "library/history/MediaRecents.h"
#include "library/marks/MediaMarks.h"
#include "media/entries/MediaOrigin.h"

#include <QString>

#include <optional>

// One card of the library's home page or of a listing; its identity is `key`. A plain value;
// any thread.
struct LibraryCard {
    QString key;
    QString name;
    QString kind; // "video", "audio" or "image"
    MediaOrigin origin;
    QString subtitle;
    std::optional<double> progress; // 0…1, the bar under the picture
    std::optional<MediaRecents::Record> record;

    QString id() const { return key; }
    bool operator==(const LibraryCard& other) const = default;
    // The card's item as the marks keep it (rated, hidden), dated now.
    MediaMarks::Mark mark() const { return {key, name, kind, origin, QDateTime::currentDateTimeUtc()}; }
};
