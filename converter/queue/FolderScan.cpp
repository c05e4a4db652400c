/*
 * Turns the paths a user gave into the regular files to convert, plus a list of what was left out
 * and why. `collect` hands each given path to `visit`, which sorts it out with lstat and stat and
 * then records a file, records a skip or, for a folder, calls `walk`. `walk` lists the folder's
 * entries as raw bytes, sorts them and visits each one, so the two functions recurse into each
 * other, and a depth count limits how far down folders go. Both write into one `Walk`, so files
 * and skips come out in the order they were met. `expand` keeps just the paths, `scan` adds each
 * file's kind, size and icon, and `counts`, `countText` and `sentence` turn skips into text.
 */
#include "converter/queue/FolderScan.h"

#include "common/MediaApp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using FolderScan::Skipped;
using FolderScan::SkipReason;

// Makes the path absolute, then removes ".", ".." and doubled slashes; links are not resolved.
QString standardized(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Folders the desktop shows as one file (application and document bundles): their insides are
// not the user's files.
bool isPackage(const QString& name) {
    // Matched against the lower-cased suffix only, so "Movie.APP" counts as a package and a folder
    // named just "app" (no suffix) does not.
    static const QSet<QString> packages{
        QStringLiteral("app"),           QStringLiteral("bundle"),        QStringLiteral("framework"),
        QStringLiteral("plugin"),        QStringLiteral("photoslibrary"), QStringLiteral("fcpbundle"),
        QStringLiteral("imovielibrary"), QStringLiteral("rtfd"),          QStringLiteral("pages"),
        QStringLiteral("numbers"),       QStringLiteral("key"),           QStringLiteral("xcodeproj")};
    return packages.contains(QFileInfo(name).suffix().toLower());
}

// A regular file the walk accepted.
struct Found {
    QString path;
    // True when the user gave this path directly rather than it being found in a folder.
    bool named = false;
};

// The accumulator that every visit and walk of one collect call shares; both lists grow in the
// order things are met.
struct Walk {
    QList<Found> files;
    QList<Skipped> skipped;
};

// Declared ahead because visit and walk call each other.
void walk(const QByteArray& folder, const QString& text, int depth, bool named, Walk& out);

// One thing met: `path` is its exact bytes, `text` the same path as text and `decodes` whether
// the text still names it. Only regular files are ever opened.
void visit(const QByteArray& path, const QString& text, bool decodes, int depth, bool named, Walk& out) {
    struct stat own {};
    if (::lstat(path.constData(), &own) != 0) {
        const int error = errno;
        // Missing paths are the caller's to report; a dropped name that lost bytes to decoding
        // is missing only as text.
        if (error == ENOENT || error == ENOTDIR) {
            // Entries found in a folder reach lstat by their exact bytes, so a lost-bytes failure
            // can only come from a named path whose text was encoded back.
            if (named && text.contains(QChar::ReplacementCharacter))
                out.skipped.append({text, SkipReason::unreadableName, false, named});
            return;
        }
        out.skipped.append({text, SkipReason::unreadable, false, named});
        return;
    }
    struct stat target {};
    if (::stat(path.constData(), &target) != 0) {
        const int error = errno;
        // After a successful lstat, a link fails stat with ELOOP for a cycle or with
        // ENOENT/ENOTDIR for a vanished target; any other error, or a non-link that disappeared
        // between the two calls, is reported as unreadable.
        const bool broken = S_ISLNK(own.st_mode) && (error == ELOOP || error == ENOENT || error == ENOTDIR);
        out.skipped.append({text, broken ? SkipReason::brokenLink : SkipReason::unreadable, false, named});
        return;
    }
    // Depth trace: a dropped folder is walked at depth 1, so its entries are visited at depth 1; a
    // sub-folder there passes depth < 2 and is walked at depth 2; a folder met at depth 2 fails
    // the test and is dropped without a skip entry, as are links to folders and packages found
    // inside.
    if (S_ISDIR(target.st_mode)) {
        // A named folder is walked wherever its link leads; inside, links to folders are not
        // followed (they could lead anywhere, the walk's own folder included).
        if (named) {
            // A named folder skips the package check, so a dropped package is walked.
            walk(path, text, 1, true, out);
        } else if (depth < 2 && !S_ISLNK(own.st_mode) && !isPackage(text)) {
            if (decodes)
                walk(path, text, depth + 1, false, out);
            else
                out.skipped.append({text, SkipReason::unreadableName, true, named});
        }
        return;
    }
    // Links are already followed here, so a link to a regular file is kept, and a pipe, device or
    // socket is reported without ever being opened.
    if (!S_ISREG(target.st_mode)) {
        out.skipped.append({text, SkipReason::notAFile, false, named});
        return;
    }
    // Checked after the type, so an undecodable special file is reported as notAFile rather than
    // unreadableName.
    if (!decodes) {
        out.skipped.append({text, SkipReason::unreadableName, false, named});
        return;
    }
    // Non-blocking in case it became a pipe since the stat.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // The open only proves the file can be read; the descriptor is closed at once and nothing is
    // read.
    if (fd < 0) {
        out.skipped.append({text, SkipReason::unreadable, false, named});
        return;
    }
    ::close(fd);
    // Stored cleaned and absolute, e.g. "/a/./b/../c.mp4" becomes "/a/c.mp4"; `named` travels with
    // it so scan can carry it into a notConvertible skip.
    out.files.append({standardized(text), named});
}

// The entries of a folder at depth 1 (its own) or 2 (its sub-folders'), in name order, hidden
// entries left out. Names are read as bytes so that one that doesn't decode is still found.
void walk(const QByteArray& folder, const QString& text, int depth, bool named, Walk& out) {
    // When listing fails the folder itself becomes a skip with folder set and its own `named`
    // flag, so a dropped folder that can't be listed is reported under the user's own path.
    DIR* dir = ::opendir(folder.constData());
    if (!dir) {
        out.skipped.append({text, SkipReason::unreadable, true, named});
        return;
    }
    struct Entry {
        QByteArray name;
        QString text;
    };
    QList<Entry> entries;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name.startsWith('.')) // hidden, and "." and ".."
            continue;
        entries.append({name, QFile::decodeName(name)});
    }
    ::closedir(dir);
    // Name order comes from the decoded text; two undecodable names can decode to the same text
    // with U+FFFD, so their bytes break the tie and the order stays deterministic.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        const int order = a.text.compare(b.text);
        return order != 0 ? order < 0 : a.name < b.name;
    });
    // Avoids a double slash when the folder is the root "/".
    const QByteArray prefix = folder.endsWith('/') ? folder : folder + '/';
    const QString textPrefix = text.endsWith(QLatin1Char('/')) ? text : text + QLatin1Char('/');
    // An entry decodes when encoding its text gives back its exact bytes; entries are visited with
    // named false, so one removed since the listing is dropped silently.
    for (const Entry& entry : std::as_const(entries))
        visit(prefix + entry.name, textPrefix + entry.text, QFile::encodeName(entry.text) == entry.name,
              depth, false, out);
}

// Each given path is made absolute but not cleaned, visited at depth 0 as named, and assumed to
// decode; a dropped name that lost bytes shows up instead as a failed lookup with U+FFFD in its
// text.
Walk collect(const QStringList& paths) {
    Walk out;
    for (const QString& path : paths) {
        const QString absolute = QFileInfo(path).absoluteFilePath();
        visit(QFile::encodeName(absolute), absolute, true, 0, true, out);
    }
    return out;
}

} // namespace

namespace FolderScan {

// Keeps only the paths and drops `named`; skips are written only when `skipped` is non-null.
QStringList expand(const QStringList& paths, QList<Skipped>* skipped) {
    const Walk found = collect(paths);
    QStringList files;
    files.reserve(found.files.size());
    for (const Found& file : found.files)
        files.append(file.path);
    if (skipped)
        *skipped = found.skipped;
    return files;
}

Result scan(const QStringList& paths) {
    // Created on the first call and shared by later calls; function-local static initialisation is
    // thread-safe in C++.
    static const QMimeDatabase database;
    Result result;
    Walk found = collect(paths);
    result.skipped = std::move(found.skipped);
    for (const Found& file : std::as_const(found.files)) {
        // Files of no convertible kind are appended after all of the walk's skips, so those come
        // first in result.skipped.
        const std::optional<ConvertKind> kind = ConvertKind::of(file.path);
        if (!kind) {
            result.skipped.append({file.path, SkipReason::notConvertible, false, file.named});
            continue;
        }
        const QMimeType type = database.mimeTypeForFile(file.path);
        // The size is clamped so the stored value is never negative.
        result.files.append(File{file.path, *kind, std::max<qint64>(0, QFileInfo(file.path).size()),
                                 type.iconName(), type.genericIconName()});
    }
    return result;
}

// QMap keeps keys sorted by enum value, so iterating the result gives reasons in declaration
// order, notConvertible first.
QMap<SkipReason, int> counts(const QList<Skipped>& skipped) {
    QMap<SkipReason, int> result;
    for (const Skipped& entry : skipped)
        ++result[entry.reason];
    return result;
}

// E.g. (brokenLink, 1) gives "1 skipped (a link that loops or leads nowhere)"; "skipped" reads the
// same for any count.
QString countText(SkipReason reason, int count) {
    QString why;
    switch (reason) {
    case SkipReason::notConvertible:
        why = QStringLiteral("not a format ") + MediaApp::name() + QStringLiteral(" converts");
        break;
    case SkipReason::unreadable:
        why = QStringLiteral("can't be read");
        break;
    case SkipReason::notAFile:
        why = QStringLiteral("not a file: a pipe, device or socket");
        break;
    case SkipReason::brokenLink:
        why = QStringLiteral("a link that loops or leads nowhere");
        break;
    case SkipReason::unreadableName:
        why = QStringLiteral("a name in an encoding this system can't read");
        break;
    }
    return QString::number(count) + QStringLiteral(" skipped (") + why + QLatin1Char(')');
}

// `folder` changes the wording only for unreadable and unreadableName.
QString sentence(SkipReason reason, bool folder) {
    switch (reason) {
    case SkipReason::notConvertible:
        return QStringLiteral("This isn't a format ") + MediaApp::name() + QStringLiteral(" converts.");
    case SkipReason::unreadable:
        return folder ? QStringLiteral("This folder can't be read. Check that you're allowed to open it.")
                      : QStringLiteral("This file can't be read. Check that you're allowed to open it.");
    case SkipReason::notAFile:
        return QStringLiteral("This is a pipe, device or socket, not a file to convert.");
    case SkipReason::brokenLink:
        return QStringLiteral("This link loops or leads to something that isn't there.");
    case SkipReason::unreadableName:
        return folder
                   ? QStringLiteral("This folder's name uses an encoding this system can't read. Rename it "
                                    "to convert what's in it.")
                   : QStringLiteral("This file's name uses an encoding this system can't read. Rename it to "
                                    "convert it.");
    }
    // Reached only for a value outside the enum, which gives an empty sentence.
    return {};
}

} // namespace FolderScan
