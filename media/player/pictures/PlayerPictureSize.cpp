/*
 * Sizes for the player's pictures, computed without touching any file: the upright size from an
 * orientation, a fit into a box, a drawing's render size held within PictureLimits, an estimate of
 * the pixels each loader decodes, how many animation frames fit in memory, and how a normalised
 * region maps to pixels. The decoder uses them in turn: fit, rendered or wholeForRegion choose the
 * size to load, framesKept and decodable settle the frame count, and regionPixels cuts out the
 * zoomed part.
 */
#include "media/player/pictures/PlayerPictureSize.h"

#include "converter/pictures/PictureLimits.h"

#include <algorithm>
#include <cmath>

namespace PlayerPictureSize {

// Each side is rounded and kept at 1 or more, so a very thin picture never scales to a zero side.
static QSize atLeastOne(double width, double height) {
    return {std::max(1, int(std::lround(width))), std::max(1, int(std::lround(height)))};
}

QSize upright(QSize size, int orientation) {
    // Orientations 5 to 8 turn the picture a quarter turn, so the sides swap: 4000×3000 with
    // orientation 6 gives 3000×4000.
    return orientation >= 5 && orientation <= 8 ? size.transposed() : size;
}

QSize fit(QSize size, QSize box, bool enlarge) {
    if (size.width() < 1 || size.height() < 1)
        return {};
    // An empty box leaves the size as it is, which is how an empty target decodes a raster at its
    // own size.
    if (box.width() < 1 || box.height() < 1)
        return size;
    // 4000×3000 into 800×800: min(0.2, 0.267) = 0.2, giving 800×600.
    double scale = std::min(double(box.width()) / size.width(), double(box.height()) / size.height());
    if (!enlarge)
        scale = std::min(scale, 1.0);
    const QSize scaled = atLeastOne(size.width() * scale, size.height() * scale);
    // Rounding must not step out of the box.
    return scaled.boundedTo(box);
}

QSize rendered(QSize declared, QSize box) {
    const QSize size = fit(declared, box, true);
    if (size.isEmpty())
        return size;
    const double shrink = PictureLimits::renderShrink(size.width(), size.height());
    // A shrink below 1 means the size exceeds the render limits.
    if (shrink >= 1)
        return size;
    // Down, so the limits hold after rounding.
    return {std::max(1, int(std::floor(size.width() * shrink))),
            std::max(1, int(std::floor(size.height() * shrink)))};
}

bool isRendered(const QString& loader) {
    return loader.startsWith(QLatin1String("svgload")) || loader.startsWith(QLatin1String("pdfload"));
}

qint64 decodedPixels(QSize stored, QSize shown, const QString& loader) {
    const qint64 storedPixels = qint64(std::max(stored.width(), 0)) * std::max(stored.height(), 0);
    const qint64 shownPixels = qint64(std::max(shown.width(), 1)) * std::max(shown.height(), 1);
    if (isRendered(loader))
        return shownPixels;
    // libwebp scales while it decodes, to any size.
    if (loader.startsWith(QLatin1String("webpload")))
        return std::min(storedPixels, shownPixels);
    if (loader.startsWith(QLatin1String("jpegload"))) {
        // libjpeg decodes at 1/2, 1/4 or 1/8 of each side; libvips takes the smallest of those
        // still at least as large as what is shown.
        const double factor = std::sqrt(double(storedPixels) / double(shownPixels));
        int shrink = 1;
        while (shrink < 8 && shrink * 2 <= factor)
            shrink *= 2;
        return storedPixels / (qint64(shrink) * shrink);
    }
    return storedPixels;
}

bool decodable(QSize stored, QSize shown, const QString& loader, int pages) {
    // Frames are stacked in one image, so the pixel count scales with the pages.
    return decodedPixels(stored, shown, loader) * std::max(pages, 1) <= kMaxDecodedPixels;
}

int framesKept(QSize frame, int frames) {
    if (frames <= 1)
        return 1;
    // Four bytes per pixel, as in both formats the decoder produces.
    const qint64 bytes = qint64(std::max(frame.width(), 1)) * std::max(frame.height(), 1) * 4;
    return bytes * frames <= kMaxFrameBytes ? frames : 1;
}

int frameDelay(int declared) {
    // A delay of 10 ms or less, 0 for a missing one included, becomes kDefaultDelayMs.
    return declared > 10 ? declared : kDefaultDelayMs;
}

QRectF clampRegion(const QRectF& region) {
    const QRectF clamped = region.normalized().intersected(QRectF(0, 0, 1, 1));
    return clamped.width() > 0 && clamped.height() > 0 ? clamped : QRectF();
}

QSize wholeForRegion(QSize full, const QRectF& region, QSize box, bool rendered) {
    const QRectF part = clampRegion(region);
    if (full.isEmpty() || part.isEmpty())
        return {};
    if (box.width() < 1 || box.height() < 1)
        return rendered ? PlayerPictureSize::rendered(full, {}) : full;
    const double partWidth = part.width() * full.width();
    const double partHeight = part.height() * full.height();
    // The scale makes the region, not the whole picture, fill the box: 4000×3000 with a
    // half-by-half region (2000×1500) into 800×600 gives 0.4, so the whole loads at 1600×1200.
    double scale = std::min(box.width() / partWidth, box.height() / partHeight);
    if (!rendered)
        scale = std::min(scale, 1.0);
    QSize whole = atLeastOne(full.width() * scale, full.height() * scale);
    if (!rendered)
        return whole.boundedTo(full);
    const double shrink = PictureLimits::renderShrink(whole.width(), whole.height());
    if (shrink < 1)
        whole = {std::max(1, int(std::floor(whole.width() * shrink))),
                 std::max(1, int(std::floor(whole.height() * shrink)))};
    return whole;
}

QRect regionPixels(const QRectF& region, QSize whole) {
    const QRectF part = clampRegion(region);
    if (whole.isEmpty() || part.isEmpty())
        return {};
    // Left and top are rounded down and right and bottom up, so the pixels cover the whole region,
    // at least one pixel wide and high and never outside the picture.
    const int left = std::clamp(int(std::floor(part.left() * whole.width())), 0, whole.width() - 1);
    const int top = std::clamp(int(std::floor(part.top() * whole.height())), 0, whole.height() - 1);
    const int right = std::clamp(int(std::ceil(part.right() * whole.width())), left + 1, whole.width());
    const int bottom = std::clamp(int(std::ceil(part.bottom() * whole.height())), top + 1, whole.height());
    return {left, top, right - left, bottom - top};
}

} // namespace PlayerPictureSize
