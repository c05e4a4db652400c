#pragma once

#include <QString>
#include <QUrl>

// How a share's address meets GIO/GVfs. Pure functions over Qt values; any thread.
namespace MountAddress {

// The address GVfs mounts: WebDAV goes by dav:// and davs:// there (its http:// is a read-only
// web-page reader), every other scheme stays as it is.
QUrl gioUrl(const QUrl& address);

// The share of an address: the first path component, lower-cased; empty when the path has none.
QString share(const QUrl& address);

// Whether a mounted volume's address (`mounted`, as GVfs reports its root) belongs to the share
// `wanted` names: the same scheme text, the same host ignoring case, the same port (a port equal
// to the scheme's usual one counts as none) and the same share. A user name in either is
// ignored.
bool sameShare(const QUrl& wanted, const QUrl& mounted);

// The scheme's usual port in GVfs's terms, -1 for a scheme it does not know.
int defaultPort(const QString& scheme);

} // namespace MountAddress
