// Every kind's address as GVfs mounts it, and which mounted volume belongs to which share.
#include "network/mount/MountAddress.h"
#include "network/servers/ServerAddress.h"

#include <gtest/gtest.h>

namespace {

// Each case goes through ServerAddress::url and then MountAddress::gioUrl. The kind picks the
// scheme (webdav becomes dav, webdavs becomes davs); a given port stays unless it is the scheme's
// usual one, so 548 for afp and 443 for davs drop out; a path's leading slash is not doubled, and
// an empty path leaves no trailing slash.
TEST(MountAddressTest, EveryKindsMountAddress) {
    const struct {
        NetworkServerKind kind;
        const char* host;
        std::optional<int> port;
        const char* path;
        const char* expected;
    } cases[] = {
        {NetworkServerKind::smb, "nas", std::nullopt, "Media/Movies", "smb://nas/Media/Movies"},
        {NetworkServerKind::smb, "127.0.0.1", 4450, "Share", "smb://127.0.0.1:4450/Share"},
        {NetworkServerKind::afp, "timecapsule.local", 548, "Data", "afp://timecapsule.local/Data"},
        {NetworkServerKind::nfs, "10.0.0.5", std::nullopt, "/volume1/media", "nfs://10.0.0.5/volume1/media"},
        {NetworkServerKind::nfs, "nas", 2050, "export", "nfs://nas:2050/export"},
        {NetworkServerKind::webdav, "files", std::nullopt, "/remote.php/dav", "dav://files/remote.php/dav"},
        {NetworkServerKind::webdav, "127.0.0.1", 8080, "", "dav://127.0.0.1:8080"},
        {NetworkServerKind::webdavs, "files", 8443, "", "davs://files:8443"},
        {NetworkServerKind::webdavs, "files", 443, "", "davs://files"},
        {NetworkServerKind::ftp, "127.0.0.1", 2121, "pub", "ftp://127.0.0.1:2121/pub"},
        {NetworkServerKind::ftp, "ftp.example", std::nullopt, "", "ftp://ftp.example"},
    };
    for (const auto& c : cases) {
        NetworkServer server;
        server.kind = c.kind;
        server.host = QString::fromUtf8(c.host);
        server.port = c.port;
        server.path = QString::fromUtf8(c.path);
        const auto url = ServerAddress::url(server);
        // Every case must make a URL; the failure message names the expected one.
        ASSERT_TRUE(url.has_value()) << c.expected;
        EXPECT_EQ(MountAddress::gioUrl(*url).toString(), QString::fromUtf8(c.expected));
    }
}

TEST(MountAddressTest, AMountedVolumeBelongsToTheSameShare) {
    const struct {
        const char* wanted;
        const char* mounted;
        bool same;
    } cases[] = {
        {"smb://nas/Media/Movies", "smb://nas/media/", true},
        {"smb://NAS/Media", "smb://alice@nas/MEDIA/", true},
        {"smb://nas/Media", "smb://nas/Photos/", false},
        {"smb://nas/Media", "smb://other/Media/", false},
        {"smb://nas/Media", "afp://nas/Media/", false},
        {"ftp://127.0.0.1:2121", "ftp://127.0.0.1:2121/", true},
        {"ftp://127.0.0.1:2121/pub", "ftp://alice@127.0.0.1:2121/", false},
        {"ftp://127.0.0.1:2121", "ftp://127.0.0.1:2122/", false},
        {"ftp://127.0.0.1", "ftp://127.0.0.1:21/", true},
        {"dav://127.0.0.1:8080", "dav://127.0.0.1:8080/", true},
        {"davs://files", "davs://files:443/", true},
        {"nfs://nas/volume1/media", "nfs://nas/volume1/", true},
    };
    // Prints both URLs for a failing pair.
    for (const auto& c : cases)
        EXPECT_EQ(
            MountAddress::sameShare(QUrl(QString::fromUtf8(c.wanted)), QUrl(QString::fromUtf8(c.mounted))),
            c.same)
            << c.wanted << " / " << c.mounted;
}

} // namespace
