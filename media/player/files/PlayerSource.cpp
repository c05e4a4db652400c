#include "media/player/files/PlayerSource.h"

#include <cerrno>

#include <sys/stat.h>

namespace PlayerSource {

State state(const LocalPath& path) {
    struct stat status {};
    // stat, not lstat: a link to a media file plays like the file.
    if (::stat(path.constData(), &status) != 0)
        // Anything else (no permission, an I/O error) is for the player's own reading to report.
        return errno == ENOENT || errno == ENOTDIR ? State::missing : State::file;
    return S_ISREG(status.st_mode) ? State::file : State::notAFile;
}

std::optional<QString> failure(State state) {
    switch (state) {
    case State::file:
        return std::nullopt;
    case State::missing:
        return QStringLiteral("This file is no longer there. It may have been moved or deleted.");
    case State::notAFile:
        return QStringLiteral("This isn't a file the player can open.");
    }
    return std::nullopt;
}

} // namespace PlayerSource
