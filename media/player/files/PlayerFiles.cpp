#include "media/player/files/PlayerFiles.h"

namespace PlayerFiles {
void trash(const QString&, QObject*, std::function<void(bool)>) {}
void reveal(const QString&) {}
} // namespace PlayerFiles
