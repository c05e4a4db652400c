/*
 * Puts a download in its place in three calls, in this order. makeScratch creates a hidden folder
 * and records it in the journal. publish moves the finished file out of it to a free name.
 * removeScratch deletes the folder, which is empty by then, and drops it from the journal.
 */
#include "network/ui/sftp/DownloadsFolder.h"

#include "converter/ConverterEngine.h"
#include "converter/queue/ConversionJournal.h"
#include "converter/queue/OutputFile.h"
#include "network/ui/sftp/SFTPPaths.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace DownloadsFolder {

std::optional<QString> makeScratch(const QString& folder) {
    // mkdtemp replaces the six X's in the buffer itself and creates the folder with mode 0700, so
    // afterwards the buffer holds the new folder's path.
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
        // A candidate name that does not lie directly inside the wanted folder is refused rather
        // than moved.
        if (!SFTPPaths::isDirectlyInside(folder, target))
            return std::nullopt;
        const int error = OutputFile::moveFileWithoutReplacing(AT_FDCWD, from, QFile::encodeName(target));
        if (error == 0)
            return target;
        // Only EEXIST, meaning the name was taken since the look, leads to another attempt; any
        // other error ends publishing.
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
