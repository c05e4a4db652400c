#include "media/transcode/PlaybackCacheFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace {

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

// The cache holds copies of the user's films: no other local user may read them.
bool makePrivateFolder(const QString& path) {
    if (!QDir().mkpath(path))
        return false;
    return ::chmod(encoded(path).constData(), 0700) == 0;
}

// Everything in the folder but its lock file.
void clearContents(const QString& folder) {
    const QFileInfoList items =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& item : items) {
        if (item.fileName() == QLatin1String(PlaybackCacheFolder::lockName()))
            continue;
        if (item.isDir() && !item.isSymLink())
            QDir(item.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(item.absoluteFilePath());
    }
}

} // namespace

const char* PlaybackCacheFolder::lockName() {
    return "lock";
}

const char* PlaybackCacheFolder::markName() {
    return "complete";
}

bool PlaybackCacheFolder::holdsCompleteStream(const QString& folder) {
    return QFileInfo::exists(folder + QLatin1Char('/') + QLatin1String(markName()));
}

int PlaybackCacheFolder::lock(const QString& folder, int how, bool create) {
    const QByteArray path = encoded(folder + QLatin1Char('/') + QLatin1String(lockName()));
    // A trim may remove the folder between our open and our lock: then the lock is on a file that
    // is no longer the folder's, and we try again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (!QFileInfo(folder).isDir() && (!create || !makePrivateFolder(folder)))
            return -1;
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            continue;
        if (::flock(fd, how | LOCK_NB) != 0) {
            ::close(fd);
            return -1;
        }
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) == 0 && ::stat(path.constData(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino)
            return fd;
        ::close(fd);
    }
    return -1;
}

void PlaybackCacheFolder::remove(const QString& folder) {
    clearContents(folder);
    QFile::remove(folder + QLatin1Char('/') + QLatin1String(lockName()));
    QDir().rmdir(folder);
}

std::unique_ptr<PlaybackCacheFolder> PlaybackCacheFolder::open(const QString& folder) {
    if (!makePrivateFolder(QFileInfo(folder).absolutePath()))
        return nullptr;
    // A complete stream: shared. Its mark's time says when it was last played, for the trim.
    if (const int fd = lock(folder, LOCK_SH); fd >= 0) {
        if (holdsCompleteStream(folder)) {
            ::utime(encoded(folder + QLatin1Char('/') + QLatin1String(markName())).constData(), nullptr);
            return std::unique_ptr<PlaybackCacheFolder>(new PlaybackCacheFolder(folder, fd, true, false));
        }
        ::close(fd);
    }
    // Nobody else holds it: ours to write, after clearing what an interrupted run left.
    if (const int fd = lock(folder, LOCK_EX); fd >= 0) {
        if (holdsCompleteStream(folder)) { // finished by another player meanwhile
            ::flock(fd, LOCK_SH);
            return std::unique_ptr<PlaybackCacheFolder>(new PlaybackCacheFolder(folder, fd, true, false));
        }
        clearContents(folder);
        return std::unique_ptr<PlaybackCacheFolder>(new PlaybackCacheFolder(folder, fd, false, false));
    }
    // Another player is writing this stream: one of our own beside it.
    for (int attempt = 0; attempt < 10; ++attempt) {
        const QString own = folder + QStringLiteral("-%1").arg(QRandomGenerator::global()->generate(), 8, 16,
                                                               QLatin1Char('0'));
        if (QFileInfo::exists(own))
            continue;
        if (const int fd = lock(own, LOCK_EX); fd >= 0)
            return std::unique_ptr<PlaybackCacheFolder>(new PlaybackCacheFolder(own, fd, false, true));
    }
    return nullptr;
}

PlaybackCacheFolder::PlaybackCacheFolder(QString path, int fd, bool complete, bool isPrivate)
    : m_path(std::move(path))
    , m_fd(fd)
    , m_complete(complete)
    , m_private(isPrivate) {}

PlaybackCacheFolder::~PlaybackCacheFolder() {
    if (m_private || !m_complete)
        remove(m_path);
    ::close(m_fd);
}

void PlaybackCacheFolder::markComplete() {
    if (m_complete)
        return;
    QFile mark(m_path + QLatin1Char('/') + QLatin1String(markName()));
    if (!mark.open(QIODevice::WriteOnly))
        return;
    mark.close();
    m_complete = true;
    // Other players of the same file may read it from now on.
    if (!m_private)
        ::flock(m_fd, LOCK_SH);
}
