#include "converter/pictures/PictureWriter.h"

#include "converter/pictures/PictureDecoder.h"
#include "converter/pictures/VipsStop.h"

#include <QFile>
#include <QImage>
#include <QImageWriter>

#include <vips/vips8>

#include <algorithm>

using vips::VImage;

namespace PictureWriter {

static bool hasOperation(const char* name) {
    return PictureDecoder::ensureInitialised() && vips_type_find("VipsOperation", name) != 0;
}

static bool hasMagickSaver() {
    static const bool available = hasOperation("magicksave");
    return available;
}

static const char* qtFormat(Format format) {
    return format == Format::ico ? "ico" : "bmp";
}

static bool qtCanWrite(Format format) {
    return QImageWriter::supportedImageFormats().contains(QByteArray(qtFormat(format)));
}

Format formatFor(const QString& targetId) {
    if (targetId == QLatin1String("jpeg"))
        return Format::jpeg;
    if (targetId == QLatin1String("png"))
        return Format::png;
    if (targetId == QLatin1String("heic"))
        return Format::heic;
    if (targetId == QLatin1String("tiff"))
        return Format::tiff;
    if (targetId == QLatin1String("bmp"))
        return Format::bmp;
    if (targetId == QLatin1String("ico"))
        return Format::ico;
    return Format::gif;
}

bool canWrite(Format format, Backend backend) {
    switch (format) {
    case Format::jpeg:
        return hasOperation("jpegsave");
    case Format::png:
        return hasOperation("pngsave");
    case Format::heic:
        return hasOperation("heifsave");
    case Format::tiff:
        return hasOperation("tiffsave");
    case Format::gif:
        return hasOperation("gifsave");
    case Format::bmp:
    case Format::ico:
        if (backend == Backend::automatic && hasMagickSaver())
            return true;
        return qtCanWrite(format);
    }
    return false;
}

// HEIC's encoder (libheif with x265) crashes the process once the interleaved pixels it is handed
// reach 2 GiB, a size it seems to count in a signed 32-bit integer: 27000 × 27000 in RGB crashes,
// 26500 × 26500 does not; 24000 × 24000 with alpha crashes. Half that leaves a wide margin and
// still takes 16384 × 16384 with alpha, a picture that already takes minutes to encode.
constexpr qint64 kMaxHeicBytes = qint64(1) << 30;
// JPEG's and GIF's headers hold a side in 16 bits; libjpeg stops a little short of that. libvips'
// GIF saver holds the frame as 32-bit pixels counted in an int: 65535 × 8192 is the most it takes.
constexpr int kMaxJpegSide = 65500;
constexpr int kMaxGifSide = 65535;
constexpr qint64 kMaxGifPixels = 0x7FFFFFFF / 4;
// BMP goes through ImageMagick, whose pixel cache the system's policy limits (Debian's: 16384
// pixels a side, 1 GiB at 8 bytes a pixel, so 11585 × 11585 at most); Qt's writer, where that
// saver is missing, holds the whole picture in memory. One cap for both.
constexpr int kMaxBmpSide = 16384;
constexpr qint64 kMaxBmpPixels = qint64(1) << 27;

bool fits(Format format, int width, int height, int bands, int bytesPerSample) {
    if (width < 1 || height < 1)
        return false;
    switch (format) {
    case Format::heic: {
        // Grey is encoded as RGB, grey with alpha as RGBA.
        const int channels = std::max(bands, 3) + (bands == 2 ? 1 : 0);
        return qint64(width) * height * channels * std::max(bytesPerSample, 1) <= kMaxHeicBytes;
    }
    case Format::jpeg:
        return width <= kMaxJpegSide && height <= kMaxJpegSide;
    case Format::gif:
        return width <= kMaxGifSide && height <= kMaxGifSide && qint64(width) * height <= kMaxGifPixels;
    case Format::bmp:
    case Format::ico:
        return width <= kMaxBmpSide && height <= kMaxBmpSide && qint64(width) * height <= kMaxBmpPixels;
    case Format::png:
    case Format::tiff:
        return true;
    }
    return true;
}

bool fits(Format format, const Picture& picture) {
    return fits(format, picture.width(), picture.height(), picture.bands(), picture.bytesPerSample());
}

// BMP and ICO carry no colour profile and at most 8 bits a channel: hand Qt 8-bit sRGB.
static bool writeWithQt(const Picture& picture, const QString& path, Format format) {
    const VImage rgb = PictureDecoder::srgb8(picture).image();
    const bool alpha = rgb.bands() == 4;
    if (rgb.bands() != 3 && !alpha)
        return false;
    size_t size = 0;
    void* pixels = rgb.write_to_memory(&size);
    if (!pixels)
        return false;
    const int width = rgb.width();
    const int height = rgb.height();
    QImage image(
        static_cast<const uchar*>(pixels), width, height, qsizetype(width) * rgb.bands(),
        alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888, [](void* data) { g_free(data); }, pixels);
    QImageWriter writer(path, qtFormat(format));
    return writer.write(image);
}

bool write(const Picture& picture, const QString& path, Format format, int quality, Backend backend,
           const ConvertControlPtr& control) {
    if (picture.isNull() || !PictureDecoder::ensureInitialised())
        return false;
    const QByteArray name = QFile::encodeName(path);
    try {
        const VImage image = picture.image();
        const VipsStop stop(image.get_image(), control);
        if (stop.stopped())
            return false;
        switch (format) {
        case Format::jpeg:
            image.jpegsave(name.constData(), VImage::option()->set("Q", quality));
            break;
        case Format::png:
            image.pngsave(name.constData());
            break;
        case Format::heic:
            image.heifsave(
                name.constData(),
                VImage::option()->set("Q", quality)->set("compression", VIPS_FOREIGN_HEIF_COMPRESSION_HEVC));
            break;
        case Format::tiff:
            image.tiffsave(name.constData());
            break;
        case Format::gif:
            PictureDecoder::srgb8(picture).image().gifsave(name.constData());
            break;
        case Format::bmp:
        case Format::ico:
            if (backend == Backend::qt || !hasMagickSaver())
                return writeWithQt(picture, path, format);
            PictureDecoder::srgb8(picture).image().magicksave(
                name.constData(), VImage::option()->set("format", qtFormat(format)));
            break;
        }
        return true;
    } catch (const vips::VError&) {
        vips_error_clear();
        return false;
    }
}

} // namespace PictureWriter
