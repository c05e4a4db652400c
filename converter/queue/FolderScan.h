#pragma once

#include "converter/catalogue/ConvertKind.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// What adding files and folders finds: the files under them (folders walked to depth 2) with their
// kind, size and icon, and what was left out and why. Blocking (it reads folders and sniffs
// contents): background threads only. Thread-safe; no framework beyond Qt Core.
namespace FolderScan {

struct File {
    QString path;
    ConvertKind kind = ConvertKind::video;
    qint64 size = 0;
    // The icon theme's names for the file's type (specific, then generic); may be empty.
    QString iconName;
    QString genericIconName;
};

// Why a file or folder was left out, in the order the counts are shown.
enum class SkipReason {
    // A file of no kind the converter handles.
    notConvertible,
    // A file that can't be opened or a folder that can't be listed.
    unreadable,
    // A pipe, device or socket: opening one could wait for ever or disturb the device.
    notAFile,
    // A symbolic link that loops or points at nothing.
    brokenLink,
    // A name whose bytes don't decode in the system's file-name encoding: as text it would no
    // longer name the file.
    unreadableName,
};

struct Skipped {
    // The path as given (named) or found; a name that doesn't decode has U+FFFD in its place.
    QString path;
    SkipReason reason = SkipReason::notConvertible;
    bool folder = false;
    // Given itself rather than found in a folder.
    bool named = false;
};

struct Result {
    QList<File> files;
    // In the order they were met.
    QList<Skipped> skipped;
};

// The regular files `paths` name or hold, in order: folders walked to depth 2 in name order,
// hidden entries and packages left out, links to folders not followed; anything else that is
// left out (missing paths aside) goes into `skipped` when given.
QStringList expand(const QStringList& paths, QList<Skipped>* skipped = nullptr);
// `expand`, with each file's kind, size and icon; files of no convertible kind are skipped too.
Result scan(const QStringList& paths);

// How many were skipped for each reason.
QMap<SkipReason, int> counts(const QList<Skipped>& skipped);
// "3 skipped (can't be read)".
QString countText(SkipReason reason, int count);
// The sentence for one file or folder left out ("This link loops or leads to something that
// isn't there.").
QString sentence(SkipReason reason, bool folder);

} // namespace FolderScan
