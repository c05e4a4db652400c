#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QSize>
#include <QString>

#include <optional>
#include <utility>

// The shared thumbnail cache's rules, as GIO, file managers and other thumbnailers apply them:
// where an entry for a file lives, which size folder answers a box, and whether an entry still
// describes the file. Pure functions over QtCore (the cache folder is read from XDG_CACHE_HOME on
// each call); any thread.
namespace FreedesktopThumbnails {

// The size folders, smallest first; an entry in one is at most `side()` pixels on its longest side.
enum class Bucket { normal, large, xLarge, xxLarge };
inline constexpr Bucket kBuckets[] = {Bucket::normal, Bucket::large, Bucket::xLarge, Bucket::xxLarge};

// 128, 256, 512 or 1024.
int side(Bucket bucket);
// "normal", "large", "x-large" or "xx-large".
QString folderName(Bucket bucket);
// The smallest bucket whose square holds `box` (side ≥ the box's longest side); none when the
// box is larger than the largest bucket or empty.
std::optional<Bucket> bucketFor(QSize box);

// The file's URI exactly as GLib's g_filename_to_uri writes it for an absolute path: "file://"
// then the path's bytes (UTF-8 on disk), with every byte outside the unreserved set and
// "!$&'()*+,-./:=@_~" written as %XX with upper-case digits. A relative path is made absolute
// first and "." and ".." are folded, as GIO does before it looks a file up; symbolic links are
// kept, since the cache is keyed by the name the file was opened by.
QString uri(const QString& path);
// The lower-case hexadecimal MD5 of the URI's bytes, with ".png": an entry's file name.
QString fileName(const QString& uri);

// $XDG_CACHE_HOME/thumbnails.
QString root();
// root()/<bucket>/<fileName(uri)>.
QString entryPath(Bucket bucket, const QString& uri);
// root()/fail/halcyrin/<fileName(uri)>: where a file we could not render is remembered.
QString failPath(const QString& uri);

// The text an entry carries about its file; empty when the entry has no such chunk.
struct EntryText {
    QString uri;
    QString mtime;
    QString size;
};
// True when an entry with `text` describes the file at `uri` as it is now: the same URI, and a
// modification time equal to `mtime` whole seconds. A file size, when present, must equal `size`
// too, as GIO rejects entries whose size is wrong.
bool isValid(const EntryText& text, const QString& uri, qint64 mtime, qint64 size);

// The Thumb:: text of the PNG read from `device`'s current position, from its uncompressed tEXt
// chunks before the pixel data: the pixels are not read, so checking an entry costs a few
// hundred bytes. Empty fields when the PNG keeps its text elsewhere (compressed, or after the
// pixels); the caller may then decode it whole and ask QImage::text().
EntryText readEntryText(QIODevice& device);

// `png` with uncompressed tEXt chunks holding `texts` (key, Latin-1 value) inserted right after
// its header chunk. Empty when `png` does not start with a PNG signature and header. GIO checks
// entries by reading tEXt chunks only, so the writer must not compress them (Qt's PNG writer
// compresses values of 40 characters or more, which a URI usually is).
QByteArray withTextChunks(const QByteArray& png, const QList<std::pair<QByteArray, QByteArray>>& texts);

} // namespace FreedesktopThumbnails
