/*
 * Turns status codes into user-facing text and tells which of them mean the server was not
 * reached. Several codes share one sentence, and any unlisted code is shown by number, for example
 * 1000 as "Couldn't connect (error 1000).".
 */
#include "network/mount/MountError.h"

QString MountError::description() const {
    switch (code) {
    case 1:
    case -128:
        return QStringLiteral("The connection was cancelled.");
    case 2:
    case -6602:
        return QStringLiteral("That share or folder doesn't exist on the server.");
    case 13:
    case 80:
    case -6003:
    case -5045:
        return QStringLiteral("The server didn't accept the user name or password.");
    case 43:
    case 45:
        return QStringLiteral("The server doesn't support this kind of connection.");
    case 51:
    case 60:
    case 64:
    case 65:
    case -6600:
    case -5023:
        return QStringLiteral(
            "Couldn't reach the server. Check the address and that it's on the same network (or VPN).");
    case 61:
        return QStringLiteral(
            "The server refused the connection. Is file sharing turned on, and is the port right?");
    default:
        return QStringLiteral("Couldn't connect (error ") + QString::number(code) + QStringLiteral(").");
    }
}

// Code 2 counts as a reach failure. Credential codes such as 13 and cancellation (-128) do not.
bool MountError::isReachFailure() const {
    switch (code) {
    case 2:
    case 51:
    case 60:
    case 61:
    case 64:
    case 65:
    case -6602:
    case -6600:
    case -5023:
        return true;
    default:
        return false;
    }
}
