/*
 * Turns a failed connection into the sentence shown to the user: the mount error's own
 * description, unless no user name was given and the error is not a reach failure.
 */
#include "network/servers/ConnectFailure.h"

namespace ConnectFailure {

QString message(const NetworkServer& server, const MountError& error) {
    if (!server.user.isEmpty() || error.isReachFailure())
        return error.description();
    if (server.kind == NetworkServerKind::smb)
        return QStringLiteral("This share needs a user name and password. For a Windows PC, use its Windows "
                              "account (the name and password you sign in to the PC with).");
    return QStringLiteral("This server needs a user name and password.");
}

} // namespace ConnectFailure
