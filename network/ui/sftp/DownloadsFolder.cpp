#include "network/ui/sftp/DownloadsFolder.h"

#include "converter/ConverterEngine.h"
#include "converter/queue/ConversionJournal.h"
#include "network/ui/sftp/SFTPPaths.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace DownloadsFolder {

std::optional<QString> makeScratch(const QString& folder) {
    QByteArray path = QFile::encodeName(folder) + "/.download-XXXXXX";
    if (!::mkdtemp(path.data()))
        return std::nullopt;
    const QString scratch = QFile::decodeName(path);
    ConversionJournal::shared().created(scratch);
    return scratch;
}

std::optional<QString> publish(const QString& file, const QString& wanted) {
    const QString folder = QFileInfo(wanted).absolutePath();
    const QByteArray from = QFile::encodeName(file);
    // Each attempt takes the first name free now; one taken between the look and the move sends
    // us on to the next.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QString target = ConverterEngine::uniqueURL(wanted);
        if (!SFTPPaths::isDirectlyInside(folder, target))
            return std::nullopt;
        const QByteArray to = QFile::encodeName(target);
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
            return target;
        int error = errno;
        if (error == EINVAL || error == ENOSYS) {
            // File systems without RENAME_NOREPLACE: link() fails as well when the name is taken.
            if (::link(from.constData(), to.constData()) == 0) {
                ::unlink(from.constData());
                return target;
            }
            error = errno;
        }
        if (error != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

void removeScratch(const QString& scratch) {
    if (scratch.isEmpty())
        return;
    ::rmdir(QFile::encodeName(scratch).constData());
    ConversionJournal::shared().finished(scratch);
}

} // namespace DownloadsFolder
