#pragma once

#include "network/discovery/FoundServer.h"
#include "network/servers/NetworkServer.h"
#include "network/servers/NetworkServerState.h"

#include <QList>
#include <QString>

// What the server list says about each server: the subtitle by state, the actions it offers by
// state and kind, and the line and record of a server found on the network. Pure; any thread.
namespace ServerRowText {

enum class Action { spinner, connect, browse, open, library, disconnect };

// Kind, user and host, and path: "SMB · alice@nas/Media".
QString addressLine(const NetworkServer& server);
// The line under the name. `home` is abbreviated to "~" at the start of a mount point.
QString subtitle(const NetworkServer& server, const NetworkServerState& state, const QString& home);
// What the row offers, left to right.
QList<Action> actions(const NetworkServer& server, const NetworkServerState& state);
// "Found on your network · SMB · 10.0.0.5".
QString foundCaption(const FoundServer& found);
// A new record for a found server: its name, kind and host; the port only when not the default.
NetworkServer recordFor(const FoundServer& found);

} // namespace ServerRowText
