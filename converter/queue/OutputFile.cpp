#include "converter/queue/OutputFile.h"

#include "common/MediaApp.h"
#include "converter/ConverterEngine.h"
#include "converter/queue/ConversionJournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Less room than this left after a failed write means the disk filled up.
constexpr unsigned long long kNearlyFull = 1024 * 1024;

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

QByteArray nameOf(const QString& path) {
    return encoded(QFileInfo(path).fileName());
}

// Both names inside the folder `dir`.
int renameWithoutReplacing(int dir, const QByteArray& from, const QByteArray& to) {
    if (::renameat2(dir, from.constData(), dir, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    return errno;
}

bool nearlyFull(int dir, const QString& folder) {
    struct statvfs info {};
    const int result = dir >= 0 ? ::fstatvfs(dir, &info) : ::statvfs(encoded(folder).constData(), &info);
    if (result != 0)
        return false;
    return (unsigned long long)info.f_bavail * info.f_frsize < kNearlyFull;
}

// Where the folder behind `dir` is now: `fallback` while that still names it, else the name it
// has since been renamed or moved to.
QString currentPath(int dir, const QString& fallback) {
    // Still there under the name we were given (links in it included): that name.
    struct stat held {};
    struct stat named {};
    if (::fstat(dir, &held) == 0 && ::stat(encoded(fallback).constData(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino)
        return fallback;
    char target[4096];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(dir);
    const ssize_t length = ::readlink(link.constData(), target, sizeof target - 1);
    if (length <= 0 || target[0] != '/')
        return fallback;
    const QString path = QFile::decodeName(QByteArray(target, length));
    // A folder deleted meanwhile reads as "… (deleted)": keep the name we had.
    return path.endsWith(QLatin1String(" (deleted)")) ? fallback : path;
}

} // namespace

OutputFile::OutputFile(const QString& finalPath, Kind kind, ConvertControlPtr control,
                       ConversionJournal* journal)
    : m_kind(kind)
    , m_finalPath(finalPath)
    , m_control(std::move(control))
    , m_journal(journal ? journal : &ConversionJournal::shared()) {
    const QFileInfo info(finalPath);
    // Everything below happens through a handle on the destination folder, so that a folder
    // renamed or moved while the conversion runs still has our file removed or named in it.
    m_folder = ::open(encoded(info.absolutePath()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (m_folder < 0) {
        m_errno = errno;
        return;
    }
    // Hidden, in the destination folder (so the final rename never crosses file systems), and
    // named after the output, shortened so that the dot and ".part-XXXXXXXX" still fit in a name.
    // Created exclusively; files get mode 0666 so the result has the user's usual permissions.
    constexpr qsizetype kMarks = sizeof(".") - 1 + sizeof(".part-") - 1 + 8;
    const QString tail =
        kind == Kind::file && !info.suffix().isEmpty() ? QLatin1Char('.') + info.suffix() : QString();
    const QString name =
        ConverterEngine::fittedName(tail.isEmpty() ? info.fileName() : info.completeBaseName(), tail,
                                    ConverterEngine::nameLimit(info.absolutePath()) - kMarks);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString hidden =
            QStringLiteral(".") + name +
            QStringLiteral(".part-%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        const QString candidate = info.absolutePath() + QLatin1Char('/') + hidden;
        m_journal->creating(candidate);
        int result = -1;
        if (kind == Kind::folder) {
            result = ::mkdirat(m_folder, encoded(hidden).constData(), 0777);
        } else {
            result = ::openat(m_folder, encoded(hidden).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                              0666);
            if (result >= 0)
                ::close(result);
        }
        const int error = errno;
        if (result >= 0) {
            m_temporaryPath = candidate;
            m_temporaryName = encoded(hidden);
            m_journal->created(candidate);
            return;
        }
        m_journal->finished(candidate);
        errno = error;
        if (errno != EEXIST)
            break;
    }
    m_errno = errno;
}

OutputFile::~OutputFile() {
    if (!m_committed)
        discard();
    if (m_folder >= 0)
        ::close(m_folder);
}

void OutputFile::discard() {
    if (m_temporaryPath.isEmpty())
        return;
    if (m_kind == Kind::folder) {
        for (const QByteArray& file : std::as_const(m_created))
            ::unlinkat(m_folder, (m_temporaryName + '/' + file).constData(), 0);
        // Never recursive: anything else in there is not ours to delete.
        ::unlinkat(m_folder, m_temporaryName.constData(), AT_REMOVEDIR);
    } else {
        ::unlinkat(m_folder, m_temporaryName.constData(), 0);
    }
    m_journal->finished(m_temporaryPath);
    m_temporaryPath.clear();
}

QString OutputFile::createFile(const QString& name) {
    if (m_kind != Kind::folder || m_temporaryPath.isEmpty() || name.contains(QLatin1Char('/')))
        return {};
    const QByteArray inside = m_temporaryName + '/' + encoded(name);
    const int fd = ::openat(m_folder, inside.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        m_errno = errno;
        return {};
    }
    ::close(fd);
    m_created.append(encoded(name));
    return m_temporaryPath + QLatin1Char('/') + name;
}

bool OutputFile::adopt(const QString& made) {
    if (m_kind != Kind::file || m_temporaryPath.isEmpty())
        return false;
    if (::renameat(AT_FDCWD, encoded(made).constData(), m_folder, m_temporaryName.constData()) != 0) {
        m_errno = errno;
        return false;
    }
    // The temporary name now holds another inode: record that one.
    m_journal->finished(m_temporaryPath);
    m_journal->created(m_temporaryPath);
    return true;
}

bool OutputFile::commit() {
    if (m_temporaryPath.isEmpty() || m_committed)
        return m_committed;
    if (m_control && m_control->isCancelled())
        return false;
    const bool isFolder = m_kind == Kind::folder;
    QString target = m_finalPath;
    for (int attempt = 0; attempt < 10000; ++attempt) {
        const QByteArray name = nameOf(target);
        int error = 0;
        if (isFolder)
            error = moveFolderWithoutReplacing(name) ? 0 : m_errno;
        else
            error = moveFileWithoutReplacing(m_folder, m_temporaryName, name);
        if (error == 0) {
            m_journal->finished(m_temporaryPath);
            if (target != m_finalPath)
                ConverterEngine::release(m_finalPath);
            const QString folder = QFileInfo(target).absolutePath();
            m_finalPath = currentPath(m_folder, folder) + QLatin1Char('/') + QFileInfo(target).fileName();
            if (target != m_finalPath)
                ConverterEngine::release(target);
            m_committed = true;
            if (m_control)
                m_control->setSaved(m_finalPath);
            return true;
        }
        if (error != EEXIST && error != ENOTEMPTY) {
            m_errno = error;
            return false;
        }
        // Something appeared under the name while we converted: it stays, we take the next one.
        const QString next = ConverterEngine::nextOutputURL(target, isFolder);
        if (target != m_finalPath)
            ConverterEngine::release(target);
        target = next;
    }
    m_errno = EEXIST;
    return false;
}

int OutputFile::moveFileWithoutReplacing(int dir, const QByteArray& from, const QByteArray& to) {
    const int error = renameWithoutReplacing(dir, from, to);
    if (error != EINVAL && error != ENOSYS)
        return error;
    // File systems without RENAME_NOREPLACE: link() fails as well when the name is taken.
    if (::linkat(dir, from.constData(), dir, to.constData(), 0) != 0)
        return errno;
    ::unlinkat(dir, from.constData(), 0);
    return 0;
}

bool OutputFile::moveFolderWithoutReplacing(const QByteArray& to) {
    const int error = renameWithoutReplacing(m_folder, m_temporaryName, to);
    if (error != EINVAL && error != ENOSYS) {
        m_errno = error;
        return error == 0;
    }
    // No RENAME_NOREPLACE here: make the folder exclusively and move our files into it.
    if (::mkdirat(m_folder, to.constData(), 0777) != 0) {
        m_errno = errno;
        return false;
    }
    for (const QByteArray& file : std::as_const(m_created)) {
        const QByteArray from = m_temporaryName + '/' + file;
        if (::linkat(m_folder, from.constData(), m_folder, (to + '/' + file).constData(), 0) != 0) {
            m_errno = errno;
            return false;
        }
        ::unlinkat(m_folder, from.constData(), 0);
    }
    ::unlinkat(m_folder, m_temporaryName.constData(), AT_REMOVEDIR);
    m_errno = 0;
    return true;
}

ConvertError OutputFile::failure(const QString& fallback, int errnum) const {
    if (m_control && m_control->isCancelled())
        return ConvertError{ConvertControl::cancelledText()};
    const int error = errnum ? errnum : m_errno;
    if (error == ENOSPC || error == EDQUOT)
        return ConvertError{diskFullMessage()};
    if (error == EACCES || error == EPERM || error == EROFS)
        return ConvertError{notAllowedMessage()};
    // Writers (libvips, cairo, the office) often don't say why a write failed.
    if (nearlyFull(m_folder, QFileInfo(m_finalPath).absolutePath()))
        return ConvertError{diskFullMessage()};
    return ConvertError{fallback};
}

QString OutputFile::diskFullMessage() {
    return QStringLiteral("The disk is full.");
}

QString OutputFile::notAllowedMessage() {
    return MediaApp::name() + QStringLiteral(" isn't allowed to save in that folder. Choose another folder.");
}
