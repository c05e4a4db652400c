#pragma once

#include "media/entries/LocalPath.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

// The player's file operations on local entries: moving a file to the freedesktop trash (GIO,
// off the main thread), showing it in the file manager (org.freedesktop.FileManager1.ShowItems,
// else opening its folder) and adding it to the recent-files list. Main thread.
namespace PlayerFiles {

// Moves the file to the trash on a worker thread; `done` runs on the main thread with true on
// success, unless `context` is gone by then.
void trash(const LocalPath& path, QObject* context, std::function<void(bool ok)> done);

// Selects the file in the file manager; opens its folder when no file manager answers.
void reveal(const LocalPath& path);

} // namespace PlayerFiles
