/*
 * Holds three replaceable handlers: one for opening the library, one for playing a file and one
 * for browsing a server. Each setter stores its handler, and each action calls it when set.
 * Otherwise openLibrary and play fall back to the desktop's URL opener, while browse does nothing.
 */
#include "network/ui/NetworkDoors.h"

#include <QDesktopServices>

namespace {

// Function-local statics are created on first use, so the order of static initialisation across
// files does not matter.
std::function<void(const std::optional<QUrl>&)>& libraryAnswer() {
    static std::function<void(const std::optional<QUrl>&)> answer;
    return answer;
}

std::function<void(const QUrl&)>& playAnswer() {
    static std::function<void(const QUrl&)> answer;
    return answer;
}

std::function<void(const NetworkServer&)>& browseAnswer() {
    static std::function<void(const NetworkServer&)> answer;
    return answer;
}

} // namespace

namespace NetworkDoors {

void setOpenLibrary(std::function<void(const std::optional<QUrl>&)> answer) {
    libraryAnswer() = std::move(answer);
}

void openLibrary(const std::optional<QUrl>& folder) {
    if (libraryAnswer())
        libraryAnswer()(folder);
    else if (folder)
        QDesktopServices::openUrl(*folder);
}

void setPlay(std::function<void(const QUrl&)> answer) {
    playAnswer() = std::move(answer);
}

void play(const QUrl& file) {
    if (playAnswer())
        playAnswer()(file);
    else
        QDesktopServices::openUrl(file);
}

void setBrowse(std::function<void(const NetworkServer&)> answer) {
    browseAnswer() = std::move(answer);
}

void browse(const NetworkServer& server) {
    if (browseAnswer())
        browseAnswer()(server);
}

} // namespace NetworkDoors
