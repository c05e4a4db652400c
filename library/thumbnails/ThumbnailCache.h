#pragma once

#include "library/thumbnails/FreedesktopThumbnails.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

// Reading and writing entries of the shared thumbnail cache ($XDG_CACHE_HOME/thumbnails) the way
// GIO and file managers read and write them: PNGs named by the file URI's MD5 with the URI and
// modification time in uncompressed tEXt chunks, written to a temporary file in the same folder
// and renamed into place (readers never see half an entry), folders 0700, files 0600. Blocking
// file access; any thread (two writers of one entry each rename a whole file of their own).
namespace ThumbnailCache {

// What an entry must agree with: the file as it is on disk now.
struct FileState {
    QString path;
    QString uri;
    // Whole seconds since the epoch, as stat reports them.
    qint64 mtime = 0;
    qint64 size = 0;
};

// The state of the regular file at `path`; none when it is missing or not a regular file.
std::optional<FileState> stat(const QString& path);

// The picture of a valid entry for `file` that covers `box`: the smallest covering bucket first,
// then larger ones. Null when there is none (or when the box is larger than every bucket).
QImage find(const FileState& file, QSize box);

// True when `bucket` holds an entry valid for `file`.
bool hasValid(const FileState& file, FreedesktopThumbnails::Bucket bucket);

// True when a fail entry of ours says the file, unchanged since, could not be rendered.
bool failed(const FileState& file);

// Writes `image`, scaled down to fit the bucket's side when larger, as the bucket's entry for
// `file`; `mimeType` is recorded when not empty. False when nothing could be written.
bool write(const FileState& file, FreedesktopThumbnails::Bucket bucket, const QImage& image,
           const QString& mimeType);

// Remembers that `file` could not be rendered: a 1 × 1 transparent PNG under fail/halcyrin/.
bool writeFailure(const FileState& file);

// An entry larger than this on either side is not ours to decode: nobody writes one beyond the
// largest bucket, and a hostile one must not make us decode an enormous picture.
inline constexpr int kMaxEntrySide = 2048;

} // namespace ThumbnailCache
