#include "media/player/files/RecentFiles.h"

namespace RecentFiles {
QString path() {
    return {};
}
bool add(const QString&, const QString&, const QDateTime&) {
    return false;
}
void addLater(const QString&) {}
} // namespace RecentFiles
