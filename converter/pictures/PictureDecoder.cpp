#include "converter/pictures/PictureDecoder.h"

#include "converter/pictures/PictureLimits.h"
#include "converter/pictures/VipsStop.h"

#include <QFile>

#include <vips/vips8>

#include <algorithm>
#include <cmath>
#include <mutex>

using vips::VImage;

namespace PictureDecoder {

bool ensureInitialised() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] {
        if (VIPS_INIT("quorvane-converter") != 0) {
            vips_error_clear();
            return;
        }
        // The operation cache is keyed by file name: a file replaced on disk between two
        // conversions would come back from the cache as it was.
        vips_cache_set_max(0);
        vips_leak_set(FALSE);
        ready = true;
    });
    return ready;
}

std::optional<PictureSource> open(const QString& path) {
    return open(QFile::encodeName(path));
}

std::optional<PictureSource> open(const QByteArray& name) {
    if (!ensureInitialised())
        return std::nullopt;
    const char* loader = vips_foreign_find_load(name.constData());
    if (!loader) {
        vips_error_clear();
        return std::nullopt;
    }
    try {
        const VImage header =
            VImage::new_from_file(name.constData(), VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
        PictureSource source;
        source.path = QFile::decodeName(name);
        source.name = name;
        source.width = header.width();
        source.height = header.height();
        source.bands = header.bands();
        // vips names the loader's class ("VipsForeignLoadJpegFile"); keep its short name.
        const char* nickname = vips_nickname_find(g_type_from_name(loader));
        source.loader = QString::fromLatin1(nickname ? nickname : loader);
        if (header.get_typeof(VIPS_META_ORIENTATION) != 0) {
            const int orientation = header.get_int(VIPS_META_ORIENTATION);
            source.orientation = orientation >= 1 && orientation <= 8 ? orientation : 1;
        }
        if (source.width < 1 || source.height < 1)
            return std::nullopt;
        return source;
    } catch (const vips::VError&) {
        vips_error_clear();
        return std::nullopt;
    }
}

// Loaders that draw the picture at any size asked of them rather than decode stored pixels: the
// size such a file declares costs it nothing, so it gets no more pixels than a PDF page.
static bool isRendered(const QString& loader) {
    return loader.startsWith(QLatin1String("svgload")) || loader.startsWith(QLatin1String("pdfload"));
}

static VImage thumbnail(const PictureSource& source, int maxSize) {
    int longest = std::max({source.width, source.height, 1});
    if (isRendered(source.loader))
        longest =
            std::max(1, int(std::floor(longest * PictureLimits::renderShrink(source.width, source.height))));
    const int limit = maxSize < 1 ? longest : std::min(maxSize, longest);
    // thumbnail applies the orientation tag and lets JPEG, WebP, HEIF and others decode at a
    // reduced size; "down" guarantees nothing is enlarged.
    return VImage::thumbnail(source.name.constData(), limit,
                             VImage::option()
                                 ->set("height", limit)
                                 ->set("size", VIPS_SIZE_DOWN)
                                 ->set("fail_on", VIPS_FAIL_ON_TRUNCATED));
}

static VImage toSrgb8(const VImage& in) {
    VImage out = in;
    const bool hasProfile = out.get_typeof(VIPS_META_ICC_NAME) != 0;
    bool transformed = false;
    if (hasProfile && out.interpretation() != VIPS_INTERPRETATION_CMYK) {
        try {
            out = out.icc_transform("srgb", VImage::option()->set("embedded", true)->set("depth", 8));
            transformed = true;
        } catch (const vips::VError&) {
            // A broken profile: show the numbers as they are rather than fail.
            vips_error_clear();
            out = in;
        }
    }
    if (out.interpretation() != VIPS_INTERPRETATION_sRGB || out.format() != VIPS_FORMAT_UCHAR)
        out = out.colourspace(VIPS_INTERPRETATION_sRGB);
    if (out.format() != VIPS_FORMAT_UCHAR)
        out = out.cast(VIPS_FORMAT_UCHAR);
    if (hasProfile && !transformed) {
        // The embedded profile described the old numbers, not these.
        out = out.copy();
        out.remove(VIPS_META_ICC_NAME);
    }
    return out;
}

std::optional<Picture> image(const PictureSource& source, int maxSize, bool flatten) {
    if (!ensureInitialised())
        return std::nullopt;
    try {
        VImage picture = thumbnail(source, maxSize);
        if (flatten && picture.has_alpha()) {
            picture =
                toSrgb8(picture).flatten(VImage::option()->set("background", std::vector<double>{255.0}));
            if (picture.format() != VIPS_FORMAT_UCHAR)
                picture = picture.cast(VIPS_FORMAT_UCHAR);
        }
        if (picture.width() < 1 || picture.height() < 1)
            return std::nullopt;
        return Picture(picture);
    } catch (const vips::VError&) {
        vips_error_clear();
        return std::nullopt;
    }
}

Picture srgb8(const Picture& picture) {
    if (picture.isNull())
        return picture;
    try {
        return Picture(toSrgb8(picture.image()));
    } catch (const vips::VError&) {
        vips_error_clear();
        return picture;
    }
}

bool decodes(const PictureSource& source, int maxSize, const ConvertControlPtr& control) {
    if (!ensureInitialised())
        return false;
    try {
        const VImage picture = thumbnail(source, maxSize);
        const VipsStop stop(picture.get_image(), control);
        (void)picture.avg();
        return !stop.stopped();
    } catch (const vips::VError&) {
        vips_error_clear();
        return false;
    }
}

// Through 8-bit RGBA in memory, which the QImage takes over.
QImage toImage(const Picture& picture) {
    VImage rgb = srgb8(picture).image();
    if (rgb.format() != VIPS_FORMAT_UCHAR)
        rgb = rgb.cast(VIPS_FORMAT_UCHAR);
    const bool alpha = rgb.has_alpha();
    VImage colour = rgb.extract_band(0, VImage::option()->set("n", std::min(rgb.bands(), 3)));
    if (colour.bands() < 3) {
        const VImage grey = colour.extract_band(0);
        colour = VImage::bandjoin({grey, grey, grey});
    }
    const VImage rgba = alpha ? colour.bandjoin(rgb.extract_band(rgb.bands() - 1))
                              : colour.bandjoin_const(std::vector<double>{255.0});
    size_t size = 0;
    void* data = rgba.write_to_memory(&size);
    const int width = rgba.width();
    const int height = rgba.height();
    if (!data || size != size_t(width) * size_t(height) * 4) {
        g_free(data);
        return {};
    }
    // The image takes libvips' buffer as it is, freeing it when the last copy goes.
    QImage image(static_cast<uchar*>(data), width, height, qsizetype(width) * 4,
                 alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888, g_free, data);
    image.convertTo(alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    return image;
}

} // namespace PictureDecoder
