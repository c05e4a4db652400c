/*
 * Chooses free output paths for conversions. `outputURL` and `nextOutputURL` try numbered
 * candidate names in the destination folder and skip any that exist on disk or are already
 * reserved; `outputURL` also skips the source path. Each returned path stays reserved in a
 * process-wide set, guarded by one mutex, until `release` is called with it. Names are trimmed by
 * `fittedName` to the folder's byte limit for one name. `uniqueURL` is a separate search that
 * reserves nothing.
 */
#include "converter/ConverterEngine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>

#include <climits>
#include <unistd.h>

namespace {

// Output locations handed out and not yet released. Shared by the queue and the background
// conversions; the lock keeps two conversions from choosing the same name before either file
// exists.
QMutex reservedLock;
// Function-local static, built on first use; read and changed only while `reservedLock` is held.
QSet<QString>& reserved() {
    static QSet<QString> set;
    return set;
}

QString standardized(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool existsOnDisk(const QString& path) {
    // A dangling symbolic link still occupies the name.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

namespace ConverterEngine {

// n = 0 gives the bare base, n = 1 " (converted)", n ≥ 2 " (converted n)"; folders get " pages" in
// place of an extension. Example: base "clip", ext "mp4", n = 3 gives "clip (converted 3).mp4".
QString candidateName(const QString& base, const QString& ext, bool isFolder, int n, qsizetype limit) {
    QString suffix;
    if (n == 1)
        suffix = QStringLiteral(" (converted)");
    else if (n >= 2)
        suffix = QStringLiteral(" (converted %1)").arg(n);
    return fittedName(base, isFolder ? suffix + QStringLiteral(" pages") : suffix + QLatin1Char('.') + ext,
                      limit);
}

// Falls back to NAME_MAX when pathconf fails or reports no positive limit.
qsizetype nameLimit(const QString& folder) {
    const long limit = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    return limit > 0 ? qsizetype(limit) : qsizetype(NAME_MAX);
}

// Counts bytes in the file-name encoding, since the limit is in bytes. With limit 255 and tail
// ".mp4", room is 251. If the tail alone is too long, room goes negative and only the tail is
// returned.
QString fittedName(const QString& stem, const QString& tail, qsizetype limit) {
    const qsizetype room = limit - QFile::encodeName(tail).size();
    if (QFile::encodeName(stem).size() <= room)
        return stem + tail;
    // Whole characters only, counted as the file system counts them.
    qsizetype length = 0;
    qsizetype bytes = 0;
    while (length < stem.size()) {
        // A surrogate pair is taken as one step so that a character is never split.
        const qsizetype next =
            length + (stem.at(length).isHighSurrogate() && length + 1 < stem.size() ? 2 : 1);
        const qsizetype more = QFile::encodeName(stem.mid(length, next - length)).size();
        if (bytes + more > room)
            break;
        bytes += more;
        length = next;
    }
    return stem.left(length) + tail;
}

QString outputURL(const QString& source, const ConvertTarget& target, const QString& folder, bool isFolder) {
    const QFileInfo sourceInfo(source);
    const QString destination = folder.isEmpty() ? sourceInfo.absolutePath() : standardized(folder);
    // completeBaseName keeps "archive.tar" of "archive.tar.gz" as the base, like dropping the
    // last extension only.
    const QString base = sourceInfo.completeBaseName();
    const QString sourcePath = standardized(source);
    const qsizetype limit = nameLimit(destination);

    // Held across the whole search and the insert, so checking a name and reserving it happen as
    // one step.
    QMutexLocker locker(&reservedLock);
    for (int n = 0;; ++n) {
        const QString candidate = standardized(destination + QLatin1Char('/') +
                                               candidateName(base, target.ext, isFolder, n, limit));
        // At n = 0 the candidate can be the source itself, for example when converting to the same
        // extension.
        if (existsOnDisk(candidate) || candidate == sourcePath || reserved().contains(candidate))
            continue;
        reserved().insert(candidate);
        return candidate;
    }
}

QString nextOutputURL(const QString& taken, bool isFolder) {
    const QFileInfo info(taken);
    QString stem = isFolder ? info.fileName() : info.completeBaseName();
    const QString ext = isFolder ? QString() : info.suffix();
    // 6 is the length of " pages".
    if (isFolder && stem.endsWith(QStringLiteral(" pages")))
        stem.chop(6);
    // "clip", "clip (converted)" or "clip (converted 7)": carry on from the number it has.
    static const QRegularExpression numbered(QStringLiteral("^(.*) \\(converted(?: (\\d+))?\\)$"));
    QString base = stem;
    int n = 0;
    // Example: "clip (converted 7)" gives base "clip" and n = 7, so the loop below starts at 8; a
    // plain "clip" starts at 1.
    if (const QRegularExpressionMatch match = numbered.match(stem); match.hasMatch()) {
        base = match.captured(1);
        n = match.captured(2).isEmpty() ? 1 : match.captured(2).toInt();
    }
    const qsizetype limit = nameLimit(info.absolutePath());
    QMutexLocker locker(&reservedLock);
    for (++n;; ++n) {
        const QString candidate = standardized(info.absolutePath() + QLatin1Char('/') +
                                               candidateName(base, ext, isFolder, n, limit));
        if (existsOnDisk(candidate) || reserved().contains(candidate))
            continue;
        reserved().insert(candidate);
        return candidate;
    }
}

// Standardizes the path the same way the reserving functions do, so an equivalent spelling still
// matches.
void release(const QString& path) {
    QMutexLocker locker(&reservedLock);
    reserved().remove(standardized(path));
}

// Neither locked nor reserved: the numbering starts at 2, so "a.txt" becomes "a 2.txt".
QString uniqueURL(const QString& path) {
    if (!existsOnDisk(path))
        return path;
    const QFileInfo info(path);
    const QString folder = info.path();
    const QString base = info.completeBaseName();
    const QString ext = info.suffix();
    for (int i = 2;; ++i) {
        QString name = base + QLatin1Char(' ') + QString::number(i);
        if (!ext.isEmpty())
            name += QLatin1Char('.') + ext;
        const QString candidate = folder + QLatin1Char('/') + name;
        if (!existsOnDisk(candidate))
            return candidate;
    }
}

} // namespace ConverterEngine
