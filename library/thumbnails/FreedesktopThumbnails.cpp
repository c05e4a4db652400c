#include "library/thumbnails/FreedesktopThumbnails.h"

#include "common/Paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Bytes a path keeps as they are in a file URI: letters, digits and the marks GLib leaves alone
// in a path. Everything else (space, '#', '%', '?', ';', non-ASCII bytes ...) is escaped.
bool keptInPath(unsigned char byte) {
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9'))
        return true;
    // The zero byte is excluded first because strchr also finds the string's terminating zero.
    return byte != 0 && std::strchr("!$&'()*+,-./:=@_~", byte) != nullptr;
}

// The CRC-32 of PNG chunks (ISO 3309, reflected polynomial 0xEDB88320).
constexpr std::array<quint32, 256> crcTable() {
    std::array<quint32, 256> table{};
    for (quint32 n = 0; n < 256; ++n) {
        quint32 c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

quint32 crc32(const QByteArray& bytes) {
    static constexpr std::array<quint32, 256> table = crcTable();
    // Starts at all ones and inverts at the end, as PNG requires; the table is built at compile
    // time.
    quint32 c = 0xFFFFFFFFu;
    for (const char byte : bytes)
        c = table[(c ^ static_cast<unsigned char>(byte)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

QByteArray bigEndian(quint32 value) {
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray textChunk(const QByteArray& key, const QByteArray& value) {
    const QByteArray body = QByteArray("tEXt") + key + '\0' + value;
    // The length counts only key, zero byte and value, not the 4-byte type, while the CRC covers
    // type and data: key "Thumb::MTime" with value "1700" gives length 17.
    return bigEndian(quint32(body.size() - 4)) + body + bigEndian(crc32(body));
}

// Only decimal digits, as thumbnailers write times and sizes; "+5" or " 5" describe nothing.
std::optional<qint64> decimal(const QString& text) {
    // At most 18 digits, so toLongLong cannot overflow a qint64.
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    return text.toLongLong();
}

} // namespace

namespace FreedesktopThumbnails {

// Side lengths of the four folders; an unlisted value falls back to 128.
int side(Bucket bucket) {
    switch (bucket) {
    case Bucket::normal:
        return 128;
    case Bucket::large:
        return 256;
    case Bucket::xLarge:
        return 512;
    case Bucket::xxLarge:
        return 1024;
    }
    return 128;
}

QString folderName(Bucket bucket) {
    switch (bucket) {
    case Bucket::normal:
        return QStringLiteral("normal");
    case Bucket::large:
        return QStringLiteral("large");
    case Bucket::xLarge:
        return QStringLiteral("x-large");
    case Bucket::xxLarge:
        return QStringLiteral("xx-large");
    }
    return QStringLiteral("normal");
}

// Returns the first bucket in kBuckets whose side is at least the box's longest side; a 300×200
// box needs a side of 300 or more. Returns none when the box is empty or larger than every side.
std::optional<Bucket> bucketFor(QSize box) {
    if (box.isEmpty())
        return std::nullopt;
    const int longest = std::max(box.width(), box.height());
    for (const Bucket bucket : kBuckets)
        if (side(bucket) >= longest)
            return bucket;
    return std::nullopt;
}

QString uri(const QString& path) {
    // Made absolute and cleaned first, so "a/../b" and "b" give the same URI and hash. The path is
    // then converted to the local file-name encoding, so a non-ASCII name is escaped as its raw
    // bytes.
    const QByteArray bytes = QFile::encodeName(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    QByteArray out("file://");
    out.reserve(out.size() + bytes.size() * 3);
    static const char digits[] = "0123456789ABCDEF";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (keptInPath(byte)) {
            out.append(c);
        } else {
            out.append('%');
            // Uppercase hex escapes: a space becomes %20.
            out.append(digits[byte >> 4]);
            out.append(digits[byte & 0x0F]);
        }
    }
    return QString::fromLatin1(out);
}

QString fileName(const QString& uri) {
    // The hash is taken over the URI's text, so any difference in escaping gives a different file
    // name.
    return QString::fromLatin1(QCryptographicHash::hash(uri.toUtf8(), QCryptographicHash::Md5).toHex()) +
           QStringLiteral(".png");
}

QString root() {
    return Paths::cacheHome() + QStringLiteral("/thumbnails");
}

QString entryPath(Bucket bucket, const QString& uri) {
    return root() + QLatin1Char('/') + folderName(bucket) + QLatin1Char('/') + fileName(uri);
}

QString failPath(const QString& uri) {
    return root() + QStringLiteral("/fail/halcyrin/") + fileName(uri);
}

bool isValid(const EntryText& text, const QString& uri, qint64 mtime, qint64 size) {
    // An entry without a URI, or one made for another file, never matches.
    if (text.uri.isEmpty() || text.uri != uri)
        return false;
    const std::optional<qint64> stamp = decimal(text.mtime);
    if (!stamp || *stamp != mtime)
        return false;
    // Thumb::Size is optional: when it is absent, URI and mtime decide alone.
    if (text.size.isEmpty())
        return true;
    const std::optional<qint64> bytes = decimal(text.size);
    return bytes && *bytes == size;
}

EntryText readEntryText(QIODevice& device) {
    EntryText text;
    // Anything that does not start with the PNG signature gives empty fields, which isValid
    // rejects.
    if (device.read(8) != QByteArray("\x89PNG\r\n\x1a\n", 8))
        return text;
    // Text chunks are small; a larger one is not ours to parse.
    constexpr quint32 kMaxTextChunk = 64 * 1024;
    // Looks at no more than 256 chunks and stops at the image data; chunks written by
    // withTextChunks lie before it.
    for (int chunks = 0; chunks < 256; ++chunks) {
        const QByteArray head = device.read(8);
        if (head.size() != 8)
            break;
        const quint32 length = qFromBigEndian<quint32>(head.constData());
        const QByteArray type = head.mid(4);
        if (type == "IDAT" || type == "IEND")
            break;
        if (type == "tEXt" && length <= kMaxTextChunk) {
            const QByteArray data = device.read(length);
            if (data.size() != qsizetype(length))
                break;
            // zero > 0: a chunk with an empty key or no separator is skipped.
            const qsizetype zero = data.indexOf('\0');
            if (zero > 0) {
                const QByteArray key = data.left(zero);
                const QString value = QString::fromLatin1(data.mid(zero + 1));
                if (key == "Thumb::URI")
                    text.uri = value;
                else if (key == "Thumb::MTime")
                    text.mtime = value;
                else if (key == "Thumb::Size")
                    text.size = value;
            }
            // Steps over the chunk's CRC without checking it.
            if (!device.skip(4))
                break;
        } else if (!device.skip(qint64(length) + 4)) {
            break;
        }
    }
    return text;
}

QByteArray withTextChunks(const QByteArray& png, const QList<std::pair<QByteArray, QByteArray>>& texts) {
    // Signature (8 bytes), then IHDR: length (4), type (4), 13 bytes of data, CRC (4).
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    constexpr qsizetype headerEnd = 8 + 4 + 4 + 13 + 4;
    // Requires the signature and an IHDR chunk first; otherwise the result is empty.
    if (png.size() < headerEnd || !png.startsWith(signature) || png.mid(12, 4) != "IHDR")
        return {};
    QByteArray out = png.left(headerEnd);
    // Inserted right after IHDR, before any other chunk, so readEntryText meets them before IDAT.
    for (const auto& [key, value] : texts)
        out += textChunk(key, value);
    out += png.mid(headerEnd);
    return out;
}

} // namespace FreedesktopThumbnails
