/*
 * Turns the map of found servers into lists for the user. Both lists start from the same order, by
 * name and then by kind, so their content does not depend on the hash's order. Ties are broken the
 * same way on every call.
 */
#include "network/discovery/DiscoveryResults.h"

#include <QSet>

#include <algorithm>

namespace DiscoveryResults {

namespace {

QList<FoundServer> byName(const QHash<QString, FoundServer>& found) {
    // QHash order is arbitrary, so sorting makes both outputs stable from call to call.
    QList<FoundServer> servers = found.values();
    std::sort(servers.begin(), servers.end(), [](const FoundServer& a, const FoundServer& b) {
        if (a.name != b.name)
            return a.name < b.name;
        // Ties go by the stored text of the kind ("afp" before "smb"), not by the picker's order.
        return a.kind.id() < b.kind.id();
    });
    return servers;
}

} // namespace

QString hostText(const QString& address) {
    // "fe80::1%eth0" becomes "fe80::1"; text without "%" is returned whole.
    const qsizetype scope = address.indexOf(QLatin1Char('%'));
    return scope < 0 ? address : address.left(scope);
}

QList<FoundServer> unsavedFound(const QHash<QString, FoundServer>& found, const QList<NetworkServer>& saved,
                                const QStringList& ownNames) {
    QList<FoundServer> offered;
    for (const FoundServer& server : byName(found)) {
        // Host names are not case-sensitive, and Samba advertises ours in capitals.
        if (ownNames.contains(server.name, Qt::CaseInsensitive))
            continue;
        // A saved record hides a found server only when both kind and host match, so the same host
        // under another kind is still offered.
        const bool known = std::any_of(saved.cbegin(), saved.cend(), [&](const NetworkServer& record) {
            return record.kind == server.kind && record.host == server.host;
        });
        if (!known)
            offered.append(server);
    }
    return offered;
}

QList<QPair<QString, QString>> suggestedHosts(const QHash<QString, FoundServer>& found) {
    QList<QPair<QString, QString>> hosts;
    QSet<QString> seen;
    for (const FoundServer& server : byName(found)) {
        // The first server on a host in name order wins: "A" (smb) and "B" (afp) on one host give
        // only ("A", host).
        if (seen.contains(server.host))
            continue;
        seen.insert(server.host);
        hosts.append({server.name, server.host});
    }
    return hosts;
}

} // namespace DiscoveryResults
