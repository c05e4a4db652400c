#pragma once

#include "media/entries/PlayerMediaKind.h"

#include <QString>
#include <QUrl>

#include <optional>

// One entry of a listed library place: a sub-folder or a playable file. Its identity is `path`.
// A plain value; any thread.
struct LibraryItem {
    QString name; // the entry's last path component
    QString path; // below the place's top, components joined with "/"
    bool isFolder = false;
    std::optional<PlayerMediaKind> kind; // none for folders
    qint64 size = 0;                     // bytes; 0 when unknown and for folders
    QUrl url;                            // the file or folder
    bool needsConversion = false;        // the player converts it while playing

    QString id() const { return path; }
    bool operator==(const LibraryItem& other) const = default;
};
