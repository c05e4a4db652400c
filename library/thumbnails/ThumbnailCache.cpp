#include "library/thumbnails/ThumbnailCache.h"

#include "library/thumbnails/ThumbnailRenderer.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryFile>

#include <cstdio>
#include <sys/stat.h>

using namespace FreedesktopThumbnails;

namespace {

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// `folder` and the folders between it and the cache home, each made 0700 when we make it:
// thumbnails reveal what a user looks at.
bool ensureFolder(const QString& folder) {
    if (QFileInfo(folder).isDir())
        return true;
    const QString home = QFileInfo(root()).absolutePath();
    if (!QDir().mkpath(home))
        return false;
    QString path = home;
    for (const QString& part :
         QDir(home).relativeFilePath(folder).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path += QLatin1Char('/') + part;
        if (!QFileInfo(path).isDir() && !QDir().mkdir(path, kOwnerOnly) && !QFileInfo(path).isDir())
            return false;
    }
    return true;
}

// The entry's text, from its leading tEXt chunks, else from a whole decode (a writer that
// compressed its text or put it after the pixels); the decoded picture comes along then.
FreedesktopThumbnails::EntryText textOf(const QString& entry, QImage* decoded) {
    QFile file(entry);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    EntryText text = readEntryText(file);
    if (!text.uri.isEmpty() && !text.mtime.isEmpty())
        return text;
    file.seek(0);
    QImageReader reader(&file, "png");
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > ThumbnailCache::kMaxEntrySide ||
        size.height() > ThumbnailCache::kMaxEntrySide)
        return {};
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    *decoded = image;
    return {image.text(QStringLiteral("Thumb::URI")), image.text(QStringLiteral("Thumb::MTime")),
            image.text(QStringLiteral("Thumb::Size"))};
}

bool valid(const QString& entry, const ThumbnailCache::FileState& file, QImage* decoded) {
    return isValid(textOf(entry, decoded), file.uri, file.mtime, file.size);
}

QImage decode(const QString& entry) {
    QImageReader reader(entry, "png");
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > ThumbnailCache::kMaxEntrySide ||
        size.height() > ThumbnailCache::kMaxEntrySide)
        return {};
    return reader.read();
}

// Writes `image` as a PNG with `file`'s text to `entry`, through a temporary file in the same
// folder renamed over it.
bool writeEntry(const QString& entry, const QImage& image, const ThumbnailCache::FileState& file,
                const QString& mimeType) {
    if (!ensureFolder(QFileInfo(entry).absolutePath()))
        return false;
    // Straight (not premultiplied) alpha is what a PNG holds; opaque pictures go as RGB.
    const QImage pixels =
        image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // zlib level 1: a thumbnail is written once and read often; the fast level costs a few
    // per cent in size and saves most of the writing time.
    if (!pixels.save(&buffer, "png", 80))
        return false;
    QList<std::pair<QByteArray, QByteArray>> texts{
        {"Thumb::URI", file.uri.toLatin1()},
        {"Thumb::MTime", QByteArray::number(file.mtime)},
        {"Thumb::Size", QByteArray::number(file.size)},
        {"Software", "Halcyrin"},
    };
    if (!mimeType.isEmpty())
        texts.append({"Thumb::Mimetype", mimeType.toLatin1()});
    const QByteArray png = withTextChunks(buffer.data(), texts);
    if (png.isEmpty())
        return false;
    // QTemporaryFile makes its file 0600, as entries must be.
    QTemporaryFile temporary(entry + QStringLiteral(".XXXXXX"));
    if (!temporary.open() || temporary.write(png) != png.size() || !temporary.flush())
        return false;
    // rename(2) replaces an existing entry in one step; QFile::rename would refuse to.
    if (std::rename(QFile::encodeName(temporary.fileName()).constData(),
                    QFile::encodeName(entry).constData()) != 0)
        return false;
    temporary.setAutoRemove(false);
    return true;
}

} // namespace

namespace ThumbnailCache {

std::optional<FileState> stat(const QString& path) {
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    struct ::stat info {};
    if (::stat(QFile::encodeName(absolute).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return FileState{absolute, FreedesktopThumbnails::uri(absolute), qint64(info.st_mtime),
                     qint64(info.st_size)};
}

QImage find(const FileState& file, QSize box) {
    const std::optional<Bucket> first = bucketFor(box);
    if (!first)
        return {};
    for (const Bucket bucket : kBuckets) {
        if (side(bucket) < side(*first))
            continue;
        const QString entry = entryPath(bucket, file.uri);
        if (!QFileInfo::exists(entry))
            continue;
        QImage image;
        if (!valid(entry, file, &image))
            continue;
        if (image.isNull())
            image = decode(entry);
        if (!image.isNull())
            return image;
    }
    return {};
}

bool hasValid(const FileState& file, Bucket bucket) {
    const QString entry = entryPath(bucket, file.uri);
    QImage ignored;
    return QFileInfo::exists(entry) && valid(entry, file, &ignored);
}

bool failed(const FileState& file) {
    const QString entry = failPath(file.uri);
    QImage ignored;
    return QFileInfo::exists(entry) && valid(entry, file, &ignored);
}

bool write(const FileState& file, Bucket bucket, const QImage& image, const QString& mimeType) {
    const QImage scaled = ThumbnailRenderer::fitted(image, QSize(side(bucket), side(bucket)));
    return !scaled.isNull() && writeEntry(entryPath(bucket, file.uri), scaled, file, mimeType);
}

bool writeFailure(const FileState& file) {
    QImage empty(1, 1, QImage::Format_ARGB32);
    empty.fill(Qt::transparent);
    return writeEntry(failPath(file.uri), empty, file, {});
}

} // namespace ThumbnailCache
