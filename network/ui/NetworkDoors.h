#pragma once

#include "network/servers/NetworkServer.h"

#include <QUrl>

#include <functional>
#include <optional>

// What the network windows ask of windows in other modules: the library window and the player.
// `halcyrin` sets the answers at start; where none is set, the desktop's nearest answer is used
// (the default application for a file, the file manager for a folder). Main thread.
namespace NetworkDoors {

// The media library window, on `folder` (a mounted share) or where it was.
void setOpenLibrary(std::function<void(const std::optional<QUrl>& folder)> answer);
void openLibrary(const std::optional<QUrl>& folder = std::nullopt);

// The application's own player, for a local file it can play.
void setPlay(std::function<void(const QUrl& file)> answer);
void play(const QUrl& file);

// The SFTP browser window of a server.
void setBrowse(std::function<void(const NetworkServer& server)> answer);
void browse(const NetworkServer& server);

} // namespace NetworkDoors
