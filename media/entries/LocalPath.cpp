#include "media/entries/LocalPath.h"

#include <QDir>
#include <QFile>

namespace {

// Path cleaning only looks at "/" and ".", so it works on a byte-for-byte Latin-1 view of the
// path: every byte stays itself, decodable or not.
QByteArray cleanBytes(const QByteArray& bytes) {
    return QDir::cleanPath(QString::fromLatin1(bytes)).toLatin1();
}

} // namespace

LocalPath::LocalPath(const QString& path)
    : m_bytes(QFile::encodeName(path)) {}

LocalPath LocalPath::fromBytes(const QByteArray& bytes) {
    LocalPath path;
    path.m_bytes = bytes;
    return path;
}

LocalPath LocalPath::fromUrl(const QUrl& url) {
    if (!url.isLocalFile())
        return {};
    // The encoded form keeps the bytes a decoded QString has lost; percent escapes of valid UTF-8
    // decode to the same bytes QFile::encodeName(url.toLocalFile()) gives.
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    // A file URL with a host (file://server/share) names the path on that host, as toLocalFile().
    if (!url.host().isEmpty())
        return LocalPath(url.toLocalFile());
    return fromBytes(bytes);
}

bool LocalPath::readable() const {
    return QFile::encodeName(QFile::decodeName(m_bytes)) == m_bytes;
}

QString LocalPath::text() const {
    return QFile::decodeName(m_bytes);
}

QString LocalPath::fileName() const {
    const qsizetype slash = m_bytes.lastIndexOf('/');
    return QFile::decodeName(slash < 0 ? m_bytes : m_bytes.mid(slash + 1));
}

QUrl LocalPath::url() const {
    if (readable())
        return QUrl::fromLocalFile(text());
    // Every byte outside the unreserved set is escaped, so the URL carries the bytes exactly;
    // QUrl keeps escapes of bytes that are not UTF-8 as they are.
    return QUrl::fromEncoded(QByteArrayLiteral("file://") + m_bytes.toPercentEncoding("/"), QUrl::StrictMode);
}

LocalPath LocalPath::child(const QByteArray& name) const {
    if (m_bytes.endsWith('/'))
        return fromBytes(m_bytes + name);
    return fromBytes(m_bytes + '/' + name);
}

LocalPath LocalPath::folder() const {
    const qsizetype slash = m_bytes.lastIndexOf('/');
    if (slash < 0)
        return fromBytes(QByteArrayLiteral("."));
    if (slash == 0)
        return fromBytes(QByteArrayLiteral("/"));
    return fromBytes(m_bytes.left(slash));
}

LocalPath LocalPath::cleaned() const {
    return fromBytes(cleanBytes(m_bytes));
}
