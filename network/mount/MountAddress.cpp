/*
 * Maps WebDAV schemes to GVfs's names and decides whether two addresses name the same share by
 * comparing scheme, host, port and the first path component.
 */
#include "network/mount/MountAddress.h"

#include <QHash>
#include <QStringList>

namespace MountAddress {

namespace {

int effectivePort(const QUrl& address) {
    const int port = address.port();
    return port == defaultPort(address.scheme()) ? -1 : port;
}

} // namespace

QUrl gioUrl(const QUrl& address) {
    QUrl url = address;
    if (url.scheme() == QLatin1String("http"))
        url.setScheme(QStringLiteral("dav"));
    else if (url.scheme() == QLatin1String("https"))
        url.setScheme(QStringLiteral("davs"));
    return url;
}

// For example, "/Media/Photos" gives "media".
QString share(const QUrl& address) {
    const QStringList parts = address.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.first().toLower();
}

bool sameShare(const QUrl& wanted, const QUrl& mounted) {
    return wanted.scheme() == mounted.scheme() &&
           wanted.host().compare(mounted.host(), Qt::CaseInsensitive) == 0 &&
           effectivePort(wanted) == effectivePort(mounted) && share(wanted) == share(mounted);
}

int defaultPort(const QString& scheme) {
    static const QHash<QString, int> ports = {
        {QStringLiteral("smb"), 445},   {QStringLiteral("afp"), 548}, {QStringLiteral("nfs"), 2049},
        {QStringLiteral("dav"), 80},    {QStringLiteral("http"), 80}, {QStringLiteral("davs"), 443},
        {QStringLiteral("https"), 443}, {QStringLiteral("ftp"), 21},  {QStringLiteral("sftp"), 22},
    };
    return ports.value(scheme, -1);
}

} // namespace MountAddress
