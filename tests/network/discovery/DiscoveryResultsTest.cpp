// What found servers offer: addresses without a scope, this computer's own shares and saved
// servers left out, and the editor's menu of computers.
#include "network/discovery/DiscoveryResults.h"

#include <gtest/gtest.h>

namespace {

// Builds the map the discovery code works on, keyed by each server's id(); QHash::insert replaces
// an earlier entry with the same id, so duplicates keep the last one.
QHash<QString, FoundServer> foundOf(const QList<FoundServer>& servers) {
    QHash<QString, FoundServer> found;
    for (const FoundServer& server : servers)
        found.insert(server.id(), server);
    return found;
}

// The scope suffix after '%' is dropped for both the IPv6 link-local address and the IPv4 address
// with a numeric suffix, and a plain address passes unchanged; key() joins the kind's name and the
// server name with a colon.
TEST(DiscoveryResultsTest, AddressesLoseTheirScope) {
    EXPECT_EQ(DiscoveryResults::hostText(QStringLiteral("192.168.1.20")), QStringLiteral("192.168.1.20"));
    EXPECT_EQ(DiscoveryResults::hostText(QStringLiteral("fe80::1%en0")), QStringLiteral("fe80::1"));
    EXPECT_EQ(DiscoveryResults::hostText(QStringLiteral("10.0.0.2%2")), QStringLiteral("10.0.0.2"));
    EXPECT_EQ(FoundServer::key(NetworkServerKind::smb, QStringLiteral("Living Room PC")),
              QStringLiteral("smb:Living Room PC"));
}

TEST(DiscoveryResultsTest, OffersOnlyOtherComputersServersNotSavedYet) {
    const auto found = foundOf({
        {QStringLiteral("Nas"), NetworkServerKind::smb, QStringLiteral("10.0.0.5"), 445},
        {QStringLiteral("Nas"), NetworkServerKind::afp, QStringLiteral("10.0.0.5"), 548},
        {QStringLiteral("Attic"), NetworkServerKind::ftp, QStringLiteral("10.0.0.9"), 21},
        {QStringLiteral("Me"), NetworkServerKind::smb, QStringLiteral("10.0.0.2"), 445},
        // Samba advertises this computer's name in capitals.
        {QStringLiteral("ME"), NetworkServerKind::afp, QStringLiteral("10.0.0.2"), 548},
        {QStringLiteral("Den"), NetworkServerKind::webdav, QStringLiteral("10.0.0.7"), 80},
        // Same name, another kind: "ftp" sorts before "webdav" though the picker lists WebDAV first.
        {QStringLiteral("Den"), NetworkServerKind::ftp, QStringLiteral("10.0.0.8"), 21},
    });
    // Only kind and host are set, so the match against found servers rests on those two fields
    // alone.
    NetworkServer saved;
    saved.kind = NetworkServerKind::smb;
    saved.host = QStringLiteral("10.0.0.5");
    NetworkServer otherKind;
    otherKind.kind = NetworkServerKind::ftp;
    otherKind.host = QStringLiteral("10.0.0.7");
    const auto offered = DiscoveryResults::unsavedFound(found, {saved, otherKind}, {QStringLiteral("Me")});
    QStringList ids;
    for (const FoundServer& server : offered)
        ids.append(server.id());
    EXPECT_EQ(ids, (QStringList{QStringLiteral("ftp:Attic"), QStringLiteral("ftp:Den"),
                                QStringLiteral("webdav:Den"), QStringLiteral("afp:Nas")}));
}

TEST(DiscoveryResultsTest, SuggestsEachHostOnceByName) {
    const auto found = foundOf({
        {QStringLiteral("Nas"), NetworkServerKind::smb, QStringLiteral("10.0.0.5"), 445},
        {QStringLiteral("Nas"), NetworkServerKind::afp, QStringLiteral("10.0.0.5"), 548},
        {QStringLiteral("Attic"), NetworkServerKind::ftp, QStringLiteral("10.0.0.9"), 21},
        {QStringLiteral("Zed"), NetworkServerKind::ftp, QStringLiteral("10.0.0.9"), 21},
    });
    const QList<QPair<QString, QString>> expected{{QStringLiteral("Attic"), QStringLiteral("10.0.0.9")},
                                                  {QStringLiteral("Nas"), QStringLiteral("10.0.0.5")}};
    EXPECT_EQ(DiscoveryResults::suggestedHosts(found), expected);
}

} // namespace
