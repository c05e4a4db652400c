#include "media/player/pictures/PlayerPictureDecoder.h"

#include "converter/pictures/Picture.h"
#include "converter/pictures/PictureDecoder.h"
#include "converter/pictures/VipsStop.h"
#include "media/player/pictures/PlayerPictureSize.h"

#include <vips/vips8>

using vips::VImage;
using vips::VSource;

namespace {

QString unreadableText() {
    return QStringLiteral("This picture couldn't be opened.");
}

PlayerPictureResult failure(const QString& text) {
    PlayerPictureResult result;
    result.error = text;
    return result;
}

PlayerPictureResult cancelled() {
    PlayerPictureResult result = failure(ConvertControl::cancelledText());
    result.cancelled = true;
    return result;
}

bool isCancelled(const ConvertControlPtr& control) {
    return control && control->isCancelled();
}

// Formats whose files may hold an animation that libvips reads frame by frame.
bool animates(const QString& loader) {
    return loader.startsWith(QLatin1String("gifload")) || loader.startsWith(QLatin1String("webpload"));
}

// An animation's frames as its header declares them; one page for a still picture.
struct Frames {
    int pages = 1;
    std::vector<int> delays;
};

Frames framesOf(const PictureSource& source) {
    Frames frames;
    if (!animates(source.loader))
        return frames;
    // Only the header: n=-1 makes the loader count every frame, none is decoded yet.
    const VImage all = VImage::new_from_source(VSource::new_from_file(source.name.constData()), "n=-1",
                                               VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
    const int pageHeight = vips_image_get_page_height(all.get_image());
    if (pageHeight < 1 || pageHeight != source.height || all.height() % pageHeight != 0)
        return frames;
    frames.pages = all.height() / pageHeight;
    if (all.get_typeof("delay") != 0)
        frames.delays = all.get_array_int("delay");
    return frames;
}

// The picture upright, fitting `box` (an upright size), shrunk while loading where the format
// allows; with `pages` above one, that many frames stacked, each fitting the box.
VImage shrunk(const PictureSource& source, QSize box, int pages) {
    const QByteArray& name = source.name;
    // A drawing is rendered at the size asked, larger or smaller; a raster is never enlarged.
    // Pixel errors (a truncated download) leave the rest of the picture grey rather than nothing.
    vips::VOption* options =
        VImage::option()
            ->set("height", box.height())
            ->set("size", PlayerPictureSize::isRendered(source.loader) ? VIPS_SIZE_BOTH : VIPS_SIZE_DOWN);
    if (pages > 1) {
        // The loader options reach the loader only through a source: a file name would have to
        // carry them in brackets, which a name may well contain.
        const std::string frames = "n=" + std::to_string(pages);
        return VImage::thumbnail_source(VSource::new_from_file(name.constData()), box.width(),
                                        options->set("option_string", frames.c_str()));
    }
    return VImage::thumbnail(name.constData(), box.width(), options);
}

// The frames of `stacked` (frames one under the other), sharing its pixels.
QList<QImage> slices(const QImage& stacked, int count) {
    QList<QImage> frames;
    const int height = stacked.height() / count;
    for (int frame = 0; frame < count; ++frame)
        frames.append(QImage(
            stacked.constScanLine(frame * height), stacked.width(), height, stacked.bytesPerLine(),
            stacked.format(), [](void* info) { delete static_cast<QImage*>(info); }, new QImage(stacked)));
    return frames;
}

PlayerPictureResult run(const LocalPath& path, const std::optional<QRectF>& region, QSize target,
                        const ConvertControlPtr& control) {
    if (isCancelled(control))
        return cancelled();
    const std::optional<PictureSource> source = PictureDecoder::open(path.bytes());
    if (!source)
        return failure(unreadableText());
    try {
        const bool rendered = PlayerPictureSize::isRendered(source->loader);
        const QSize stored(source->width, source->height);
        const QSize full = PlayerPictureSize::upright(stored, source->orientation);
        QSize whole;
        if (region)
            whole = PlayerPictureSize::wholeForRegion(full, *region, target, rendered);
        else
            whole = rendered ? PlayerPictureSize::rendered(full, target)
                             : PlayerPictureSize::fit(full, target, false);
        if (whole.isEmpty())
            return failure(unreadableText());

        // A zoomed region shows the first frame: zooming stops an animation.
        const Frames frames = region ? Frames{} : framesOf(*source);
        int pages = PlayerPictureSize::framesKept(whole, frames.pages);
        if (pages > 1 && !PlayerPictureSize::decodable(stored, whole, source->loader, pages))
            pages = 1;
        if (!PlayerPictureSize::decodable(stored, whole, source->loader, pages))
            return failure(QStringLiteral("This picture is too large to show."));
        if (isCancelled(control))
            return cancelled();

        VImage picture = shrunk(*source, whole, pages);
        if (pages > 1 && (vips_image_get_page_height(picture.get_image()) * pages != picture.height())) {
            pages = 1;
            picture = shrunk(*source, whole, 1);
        }
        const VipsStop stop(picture.get_image(), control);
        QRectF shown(0, 0, 1, 1);
        if (region) {
            const QSize size(picture.width(), picture.height());
            const QRect pixels = PlayerPictureSize::regionPixels(*region, size);
            if (pixels.isEmpty())
                return failure(unreadableText());
            picture = picture.extract_area(pixels.x(), pixels.y(), pixels.width(), pixels.height());
            shown = QRectF(double(pixels.x()) / size.width(), double(pixels.y()) / size.height(),
                           double(pixels.width()) / size.width(), double(pixels.height()) / size.height());
        }
        const QImage image = PictureDecoder::toImage(Picture(picture));
        if (stop.stopped())
            return cancelled();
        if (image.isNull())
            return failure(unreadableText());

        PlayerPicture answer;
        answer.fullSize = full;
        answer.region = shown;
        if (pages > 1) {
            answer.frames = slices(image, pages);
            for (int frame = 0; frame < pages; ++frame)
                answer.delays.append(PlayerPictureSize::frameDelay(
                    frame < int(frames.delays.size()) ? frames.delays[size_t(frame)] : 0));
            answer.image = answer.frames.first();
        } else {
            answer.image = image;
            answer.frames = {image};
            // A still picture stays until it is replaced.
            answer.delays = {0};
        }
        PlayerPictureResult result;
        result.picture = std::move(answer);
        return result;
    } catch (const vips::VError&) {
        vips_error_clear();
        if (isCancelled(control))
            return cancelled();
        return failure(unreadableText());
    }
}

} // namespace

namespace PlayerPictureDecoder {

PlayerPictureResult decode(const LocalPath& path, QSize target, const ConvertControlPtr& control) {
    return run(path, std::nullopt, target, control);
}

PlayerPictureResult decodeRegion(const LocalPath& path, const QRectF& region, QSize target,
                                 const ConvertControlPtr& control) {
    if (PlayerPictureSize::clampRegion(region).isEmpty())
        return failure(unreadableText());
    return run(path, region, target, control);
}

} // namespace PlayerPictureDecoder
