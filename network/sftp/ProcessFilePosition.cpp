/*
 * Finds a process's read offset in a local file. It scans the process's /proc descriptor links for
 * one open on the same device and inode as the file, then reads that descriptor's fdinfo text.
 * parseFdInfo takes the offset out of that text line by line.
 */
#include "network/sftp/ProcessFilePosition.h"

#include <QByteArray>
#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ProcessFilePosition {

std::optional<qint64> parseFdInfo(QByteArrayView text) {
    for (QByteArrayView rest = text; !rest.isEmpty();) {
        const qsizetype end = rest.indexOf('\n');
        const QByteArrayView line = end < 0 ? rest : rest.first(end);
        rest = end < 0 ? QByteArrayView() : rest.sliced(end + 1);
        if (!line.startsWith("pos:"))
            continue;
        bool ok = false;
        const qint64 position = line.sliced(4).trimmed().toLongLong(&ok);
        // Only the first "pos:" line counts. A malformed or negative value ends the search with
        // none rather than looking further.
        if (ok && position >= 0)
            return position;
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<qint64> of(qint64 pid, const QString& file) {
    struct stat wanted {};
    if (pid <= 0 || ::stat(QFile::encodeName(file).constData(), &wanted) != 0)
        return std::nullopt;
    const QByteArray folder = "/proc/" + QByteArray::number(pid) + "/fd";
    DIR* descriptors = ::opendir(folder.constData());
    if (!descriptors)
        return std::nullopt;
    std::optional<qint64> position;
    while (const dirent* entry = ::readdir(descriptors)) {
        // Skips "." and ".." in the fd folder.
        if (entry->d_name[0] == '.')
            continue;
        struct stat held {};
        // stat follows the descriptor's link to the file it holds.
        if (::fstatat(::dirfd(descriptors), entry->d_name, &held, 0) != 0 || held.st_dev != wanted.st_dev ||
            held.st_ino != wanted.st_ino)
            continue;
        QFile info(QString::fromLatin1("/proc/%1/fdinfo/%2").arg(pid).arg(QLatin1String(entry->d_name)));
        if (info.open(QIODevice::ReadOnly))
            position = parseFdInfo(info.read(4096));
        // Stops at the first descriptor holding the file, even when its fdinfo can't be read. A
        // process with the file open twice gives that first descriptor's offset.
        break;
    }
    ::closedir(descriptors);
    return position;
}

} // namespace ProcessFilePosition
