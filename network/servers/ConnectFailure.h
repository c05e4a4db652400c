#pragma once

#include "network/mount/MountError.h"
#include "network/servers/NetworkServer.h"

#include <QString>

// What the user reads when connecting a share failed. Pure; any thread.
namespace ConnectFailure {

// The mount error's own sentence, except that a server asked for with an empty user name and
// refused for another reason than reaching it or finding the share says it needs a user name
// (for SMB: the Windows account's).
QString message(const NetworkServer& server, const MountError& error);

} // namespace ConnectFailure
