/*
 * Pure path arithmetic on slash paths. parent walks one level up. inside joins a single name onto
 * a folder only when the cleaned result sits directly in that folder.
 */
#include "network/ui/sftp/SFTPPaths.h"

#include <QDir>
#include <QStringList>

namespace SFTPPaths {

std::optional<QString> parent(const QString& path) {
    // Empty, "." and "/" have no parent.
    if (path.isEmpty() || path == QLatin1String(".") || path == QLatin1String("/"))
        return std::nullopt;
    const bool absolute = path.startsWith(QLatin1Char('/'));
    QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Empty parts are skipped, so "/home" gives "/", "docs" gives ".", and "//a//" counts as one
    // part.
    if (parts.size() < 2)
        return absolute ? QStringLiteral("/") : QStringLiteral(".");
    // "/home/u/x" becomes "/home/u", and the relative "a/b" becomes "a".
    parts.removeLast();
    const QString joined = parts.join(QLatin1Char('/'));
    return absolute ? QLatin1Char('/') + joined : joined;
}

bool isDirectlyInside(const QString& folder, const QString& file) {
    const QString cleanFolder = QDir::cleanPath(folder);
    const QString cleanFile = QDir::cleanPath(file);
    // The file's path must be longer than the folder's to hold anything after it.
    if (cleanFolder.isEmpty() || cleanFile.size() <= cleanFolder.size())
        return false;
    const QString prefix =
        cleanFolder.endsWith(QLatin1Char('/')) ? cleanFolder : cleanFolder + QLatin1Char('/');
    if (!cleanFile.startsWith(prefix))
        return false;
    const QStringView rest = QStringView(cleanFile).mid(prefix.size());
    // Exactly one more component must follow the prefix. For the folder "/a", "/a/b" passes and
    // "/a/b/c" fails.
    return !rest.isEmpty() && !rest.contains(QLatin1Char('/'));
}

std::optional<QString> inside(const QString& folder, const QString& name) {
    // Names that could escape the folder or cut the path short are refused before joining.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
        return std::nullopt;
    const QString file = QDir::cleanPath(folder + QLatin1Char('/') + name);
    // The check is repeated after cleanPath, so the result is known to lie directly in the folder.
    if (!isDirectlyInside(folder, file))
        return std::nullopt;
    return file;
}

} // namespace SFTPPaths
