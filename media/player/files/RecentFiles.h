#pragma once

#include "media/entries/LocalPath.h"

#include <QDateTime>
#include <QString>

// The freedesktop recent-files list ($XDG_DATA_HOME/recently-used.xbel) that file choosers and
// file managers show. Adding a file keeps every other application's entries as they are; the
// list is read, changed and written back to a temporary file that then replaces it, so a reader
// never sees half a list. Blocking (file system): call it off the main thread. Any thread.
namespace RecentFiles {

// The list's path.
QString path();

// Adds or refreshes the file (an absolute path) with its MIME type, as visited and modified
// `when`, registered by this application; false when the list could not be written. The entry's
// address is made from the path's bytes, so a name that does not decode is listed as it is.
bool add(const LocalPath& file, const QString& mimeType,
         const QDateTime& when = QDateTime::currentDateTimeUtc());

} // namespace RecentFiles
