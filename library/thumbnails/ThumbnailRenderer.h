#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// Drawing a thumbnail of a local file in-process: pictures with libvips (upright, shrunk while
// loading), a PDF's first page with Poppler and cairo, a song's cover from the picture bytes its
// tags hold. Each result fits `box` (a picture or cover is never enlarged; a page is drawn to fit
// the box) and is Format_RGB32, or Format_ARGB32_Premultiplied when it has transparency. A null
// image when nothing can be drawn. Blocking; any thread, each call on objects of its own.
namespace ThumbnailRenderer {

// A picture file libvips reads. Refused (null) when showing it would make libvips decode more
// pixels than the player allows (PlayerPictureSize::kMaxDecodedPixels): a tiny PNG declaring
// 30000 × 30000 pixels must not hold a worker for seconds.
QImage picture(const QString& path, QSize box);

// The same for a picture held in memory (a cover from a song's tags), with the same limits.
QImage pictureData(const QByteArray& bytes, QSize box);

// The first page of a PDF over white, scaled to fit the box, within PictureLimits.
QImage pdfPage(const QString& path, QSize box);

// `image` scaled down to fit `box`, keeping its shape (never enlarged), in a format for painting.
QImage fitted(const QImage& image, QSize box);

} // namespace ThumbnailRenderer
