#pragma once

#include <QString>

#include <memory>

// One stream folder of the playback cache, held while a player uses it. A complete stream (its
// job ended well: the "complete" mark, not the playlist's end line, which ffmpeg also writes when
// it is killed at logout) is shared by every player of the same unchanged file. A stream being
// written is held by its writer alone: a second player of the same file gets a private folder
// beside it, so that neither one's stop touches the other's stream. A held folder is never
// removed by another player or by the cache trim (PlaybackCache).
//
// The hold is an advisory lock on the folder's "lock" file: shared for a complete stream,
// exclusive while writing. Not copyable; any thread, one at a time.
class PlaybackCacheFolder {
public:
    // Takes `folder` (made 0700 with the cache when missing): shared when its stream is
    // complete, else alone to write it (an unfinished stream left there is cleared); when another
    // player is writing it, a private folder beside it. None when no folder can be made.
    static std::unique_ptr<PlaybackCacheFolder> open(const QString& folder);
    // Releases the hold; a private folder, or one whose stream is not complete, is removed first.
    ~PlaybackCacheFolder();
    PlaybackCacheFolder(const PlaybackCacheFolder&) = delete;
    PlaybackCacheFolder& operator=(const PlaybackCacheFolder&) = delete;

    QString path() const { return m_path; }
    bool isComplete() const { return m_complete; }
    bool isPrivate() const { return m_private; }
    // The stream's job ended well: marks it complete, and shares it with other players.
    void markComplete();

    // The names of the lock file and of the completion mark inside a folder.
    static const char* lockName();
    static const char* markName();
    // Whether `folder` holds a complete stream.
    static bool holdsCompleteStream(const QString& folder);
    // Takes the lock of `folder` (flock `how`, without waiting) on a lock file that is still the
    // folder's own, making the folder when `create`; -1 when it is held elsewhere, or the folder
    // is missing and not to be made.
    static int lock(const QString& folder, int how, bool create = true);
    // Removes the folder's contents and the folder (lock file last).
    static void remove(const QString& folder);

private:
    PlaybackCacheFolder(QString path, int fd, bool complete, bool isPrivate);

    QString m_path;
    int m_fd = -1;
    bool m_complete = false;
    bool m_private = false;
};
