#pragma once

#include <QString>

#include <optional>

// How a download lands in a folder the user looks at (Downloads): written inside a hidden private
// folder made there, then moved to a free name with a rename that can never replace anything. So
// a half-written file never shows under its real name, a file that took the name meanwhile is
// kept, and sftp writes into a file it creates itself. (A file we had made empty to hold the
// name was truncated by sftp, and ext4 writes a file truncated to nothing back to the disk when it
// is closed, its guard for programs that rewrite files in place: a 200 MB download took a tenth
// longer than sftp's own.)
//
// The hidden folder is in the process's conversion journal until it is removed, so what a crash
// leaves is removed at a later start. Any thread.
namespace DownloadsFolder {

// A new hidden folder in `folder`, only ours (0700); none when it cannot be made.
std::optional<QString> makeScratch(const QString& folder);

// Moves `file` to `wanted`, or to "name 2.ext", "name 3.ext", … in the same folder when that is
// taken, never replacing anything; the name taken, or none when the move failed.
std::optional<QString> publish(const QString& file, const QString& wanted);

// Removes the hidden folder when it is empty, and forgets it. Never recursive: the caller first
// removes the one file it wrote in it.
void removeScratch(const QString& scratch);

} // namespace DownloadsFolder
