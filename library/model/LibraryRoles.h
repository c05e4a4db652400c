#pragma once

#include <Qt>

// The data roles both of the library's item models answer (listed items and cards), so one
// delegate paints a folder's grid and the home page's shelves alike.
namespace LibraryRoles {
enum Role {
    Key = Qt::UserRole + 1, // text: the item's key (a file's path)
    Subtitle,               // text: the second line
    ThumbRole,              // Thumb: the picture to show
    Progress,               // double 0…1, or invalid without a bar
    IsFolder,               // bool
    Kind,                   // text: "video", "audio", "image", or empty for a folder
    Url,                    // QUrl of the file or folder, when it has one
    Item,                   // LibraryItem (listed items only)
    Card,                   // LibraryCard (cards only)
    Path,                   // text: the item's path below its place (listed items only)
    Size,                   // qint64 bytes (listed items only)
};
} // namespace LibraryRoles
