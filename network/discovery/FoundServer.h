#pragma once

#include "network/servers/NetworkServerKind.h"

#include <QString>

// A server found on the local network: the advertised instance name, the kind it was found
// under, its IPv4 address as text (no interface suffix) and its port. Identified by
// kind id + ":" + name. A plain value; any thread.
struct FoundServer {
    QString name;
    NetworkServerKind kind = NetworkServerKind::smb;
    QString host;
    int port = 0;

    bool operator==(const FoundServer&) const = default;

    QString id() const { return key(kind, name); }
    static QString key(NetworkServerKind kind, const QString& name) {
        return kind.id() + QLatin1Char(':') + name;
    }
};
