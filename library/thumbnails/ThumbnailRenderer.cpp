/*
 * Turns a picture file, picture bytes held in memory, or a PDF's first page into a QImage for a
 * thumbnail box. Both picture paths first gather a Header (stored size, loader, orientation).
 * decodeSize then picks the size of the upright result or refuses it, and libvips' thumbnail
 * operation loads, orients and shrinks in one step. Any libvips exception is cleared and becomes a
 * null image. The PDF path draws page one with Poppler onto a white cairo surface and copies the
 * pixels out. fitted scales an image that is already decoded into the box and normalises its
 * format.
 */
#include "library/thumbnails/ThumbnailRenderer.h"

#include "converter/pictures/PdfDocument.h"
#include "converter/pictures/Picture.h"
#include "converter/pictures/PictureDecoder.h"
#include "converter/pictures/PictureLimits.h"
#include "media/player/pictures/PlayerPictureSize.h"

#include <QFile>

#include <cairo.h>
#include <poppler.h>
#include <vips/vips8>

#include <algorithm>
#include <cmath>

using vips::VImage;

namespace {

// What libvips needs to know before it decodes: the stored size, the loader and the orientation.
struct Header {
    // The size as the file stores it, before orientation; orientation is 1 to 8, with 1 used when
    // the tag is absent or out of range.
    QSize stored;
    QString loader;
    int orientation = 1;
};

// The size to decode so that the upright picture fits `box`; empty when it must not be decoded.
QSize decodeSize(const Header& header, QSize box) {
    // The box is matched against the picture as it will be shown, so the stored size goes through
    // upright with the orientation before any fitting.
    const QSize full = PlayerPictureSize::upright(header.stored, header.orientation);
    const QSize size = PlayerPictureSize::isRendered(header.loader)
                           ? PlayerPictureSize::rendered(full, box)
                           : PlayerPictureSize::fit(full, box, false);
    // Both a size that comes out empty and one that decodable rejects for this stored size and
    // loader return an empty QSize, which each caller here reads as "do not decode".
    if (size.isEmpty() || !PlayerPictureSize::decodable(header.stored, size, header.loader))
        return {};
    return size;
}

// Only the height goes in the options; the width is the thumbnail call's own argument, and libvips
// fits the result within width × height.
vips::VOption* thumbnailOptions(const Header& header, QSize size) {
    // "down" keeps a raster from being enlarged; a drawing is drawn at the size asked. The
    // thumbnail operation applies the orientation tag and shrinks JPEG and WebP while loading.
    return VImage::option()
        ->set("height", size.height())
        ->set("size", PlayerPictureSize::isRendered(header.loader) ? VIPS_SIZE_BOTH : VIPS_SIZE_DOWN);
}

// Maps the loader class name that vips_foreign_find_load_buffer returns to libvips' nickname for
// it, falling back to the class name when no nickname is found.
QString nickname(const char* loaderClass) {
    const char* name = vips_nickname_find(g_type_from_name(loaderClass));
    return QString::fromLatin1(name ? name : loaderClass);
}

// get_typeof returns 0 when the field is missing, which counts as upright, as does any value
// outside 1 to 8.
int orientationOf(const VImage& image) {
    if (image.get_typeof(VIPS_META_ORIENTATION) == 0)
        return 1;
    const int orientation = image.get_int(VIPS_META_ORIENTATION);
    return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

// Owns a cairo object and destroys it with the matching function.
template <typename T, void (*destroy)(T*)> struct CairoOwner {
    // The destructor skips a null object, and copying is deleted so two owners never destroy one
    // object twice.
    T* object;
    explicit CairoOwner(T* owned)
        : object(owned) {}
    ~CairoOwner() {
        if (object)
            destroy(object);
    }
    CairoOwner(const CairoOwner&) = delete;
    CairoOwner& operator=(const CairoOwner&) = delete;
};

} // namespace

namespace ThumbnailRenderer {

// A null image comes back when the file cannot be opened or its size is refused; only after both
// checks is VImage::thumbnail asked to read pixels.
QImage picture(const QString& path, QSize box) {
    const std::optional<PictureSource> source = PictureDecoder::open(path);
    if (!source)
        return {};
    const Header header{QSize(source->width, source->height), source->loader, source->orientation};
    const QSize size = decodeSize(header, box);
    if (size.isEmpty())
        return {};
    try {
        // QFile::encodeName turns the path into the local file-name encoding, as the bytes libvips
        // passes on to the file system.
        return PictureDecoder::toImage(Picture(VImage::thumbnail(
            QFile::encodeName(path).constData(), size.width(), thumbnailOptions(header, size))));
    } catch (const vips::VError&) {
        // Clears libvips' error buffer so this failure's text does not linger into later error
        // messages.
        vips_error_clear();
        return {};
    }
}

QImage pictureData(const QByteArray& bytes, QSize box) {
    if (bytes.isEmpty() || !PictureDecoder::ensureInitialised())
        return {};
    const char* loader = vips_foreign_find_load_buffer(bytes.constData(), size_t(bytes.size()));
    if (!loader) {
        vips_error_clear();
        return {};
    }
    // The blob borrows the bytes, which outlive every image made from it here.
    VipsBlob* blob = vips_blob_new(nullptr, bytes.constData(), size_t(bytes.size()));
    QImage image;
    try {
        // new_from_buffer is lazy: width, height and orientation are read from the header here,
        // and pixels are decoded only by thumbnail_buffer below.
        const VImage head = VImage::new_from_buffer(bytes.constData(), size_t(bytes.size()), "",
                                                    VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
        const Header header{QSize(head.width(), head.height()), nickname(loader), orientationOf(head)};
        const QSize size = decodeSize(header, box);
        if (!size.isEmpty())
            image = PictureDecoder::toImage(
                Picture(VImage::thumbnail_buffer(blob, size.width(), thumbnailOptions(header, size))));
    } catch (const vips::VError&) {
        vips_error_clear();
        image = {};
    }
    // The blob was made before the try, so it is released here on both the success and the
    // exception path.
    vips_area_unref(VIPS_AREA(blob));
    return image;
}

QImage pdfPage(const QString& path, QSize box) {
    if (box.isEmpty())
        return {};
    const PdfDocument document(path);
    if (document.pageCount() < 1)
        return {};
    PopplerPage* page = document.page(0);
    if (!page)
        return {};
    double width = 0;
    double height = 0;
    poppler_page_get_size(page, &width, &height);
    QImage image;
    if (width > 0 && height > 0) {
        // Example: a 612 × 792 point page in a 256 × 256 box gives scale = min(0.418, 0.323) =
        // 0.323, about 198 × 256 pixels before renderShrink.
        double scale = std::min(box.width() / width, box.height() / height);
        scale *= PictureLimits::renderShrink(width * scale, height * scale);
        // Clamping keeps each side between 1 pixel and the box after rounding, so a very thin page
        // still gets a surface.
        const int pixelsWide = std::clamp(int(std::lround(width * scale)), 1, box.width());
        const int pixelsHigh = std::clamp(int(std::lround(height * scale)), 1, box.height());
        const CairoOwner<cairo_surface_t, cairo_surface_destroy> surface(
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelsWide, pixelsHigh));
        // When the surface cannot be made the image stays null, and the page is still released
        // below.
        if (cairo_surface_status(surface.object) == CAIRO_STATUS_SUCCESS) {
            {
                // The inner block destroys the cairo context before the surface is flushed and its
                // pixels read.
                const CairoOwner<cairo_t, cairo_destroy> cr(cairo_create(surface.object));
                // A page is paper: what it leaves transparent shows white, as a viewer shows it.
                cairo_set_source_rgb(cr.object, 1, 1, 1);
                cairo_paint(cr.object);
                // Scaling each axis by pixels over points maps the page exactly onto the surface,
                // absorbing the rounding and clamping above.
                cairo_scale(cr.object, double(pixelsWide) / width, double(pixelsHigh) / height);
                poppler_page_render(page, cr.object);
            }
            // Flushing makes cairo finish pending drawing before its memory is read directly.
            cairo_surface_flush(surface.object);
            // cairo's ARGB32 is Qt's premultiplied ARGB32 (native-endian words); copy it out
            // before the surface goes.
            image =
                QImage(cairo_image_surface_get_data(surface.object), pixelsWide, pixelsHigh,
                       cairo_image_surface_get_stride(surface.object), QImage::Format_ARGB32_Premultiplied)
                    .convertToFormat(QImage::Format_RGB32);
        }
    }
    // The page from document.page(0) is unreffed on every path past its null check.
    g_object_unref(page);
    return image;
}

QImage fitted(const QImage& image, QSize box) {
    if (image.isNull() || box.isEmpty())
        return {};
    QImage out = image;
    const QSize size = PlayerPictureSize::fit(image.size(), box, false);
    if (size != image.size())
        out = out.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Images already in RGB32 or premultiplied ARGB32 are kept as they are; any other format
    // becomes one of the two by whether it has alpha, so an indexed PNG with transparency becomes
    // premultiplied ARGB32.
    if (out.format() != QImage::Format_RGB32 && out.format() != QImage::Format_ARGB32_Premultiplied)
        out.convertTo(out.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    return out;
}

} // namespace ThumbnailRenderer
