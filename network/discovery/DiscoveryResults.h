#pragma once

#include "network/discovery/FoundServer.h"
#include "network/servers/NetworkServer.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// What the found servers turn into for the user. Pure functions; any thread.
namespace DiscoveryResults {

// An address as the resolver writes it, cut at the first "%" (an interface scope suffix).
QString hostText(const QString& address);

// Found servers worth offering: not this computer's own (its names in `ownNames`), not one a
// saved record already has (same kind and host text); by name, ties by kind.
QList<FoundServer> unsavedFound(const QHash<QString, FoundServer>& found, const QList<NetworkServer>& saved,
                                const QStringList& ownNames);

// (name, host) pairs for the editor's computer menu: by name, the first entry per host only.
QList<QPair<QString, QString>> suggestedHosts(const QHash<QString, FoundServer>& found);

} // namespace DiscoveryResults
