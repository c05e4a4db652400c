#pragma once

#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>

// The size arithmetic of the player's pictures: how large to decode, what is too large to decode
// at all, how many animation frames to keep and which pixels a zoomed region covers. Pure
// arithmetic; any thread.
namespace PlayerPictureSize {

// The most pixels a picture may make libvips decode before it is scaled down for the screen.
// Formats that shrink while loading (JPEG by up to 8 per side, WebP to any size) and drawings
// rendered at the size asked (SVG, PDF) count the pixels they really decode; every other raster
// (PNG, GIF, TIFF, BMP, HEIF...) must decode every stored pixel whatever size is shown. Above this,
// a picture is refused rather than decoded: a 30000 × 30000 PNG of a few kilobytes would keep a
// core busy for many seconds to show a thumbnail of a flat colour, while a 50-megapixel camera
// JPEG (8160 × 6120) and a panorama of 100 megapixels stay well within it.
constexpr qint64 kMaxDecodedPixels = 120'000'000;

// The memory all frames of an animation may take at the size shown (4 bytes a pixel). An
// animation whose frames do not all fit shows its first frame only, still: a loop cut short
// would jump back where the animation never does.
constexpr qint64 kMaxFrameBytes = qint64(256) << 20;

// The delay given to a frame that declares none, or one too short to be meant (10 ms or less):
// the 100 ms browsers use, so that such animations run at the speed people know them at.
constexpr int kDefaultDelayMs = 100;

// The size a stored `size` shows at once EXIF `orientation` (1-8) is applied: 5-8 turn it.
QSize upright(QSize size, int orientation);

// `size` scaled to fit within `box`, keeping its shape, each side at least one pixel. Without
// `enlarge`, never larger than `size`. An empty box leaves the size as it is (never enlarged).
QSize fit(QSize size, QSize box, bool enlarge);

// The size to render a drawing declaring `declared` so that it fits `box`: enlarged or reduced
// freely, then brought within PictureLimits' render limits.
QSize rendered(QSize declared, QSize box);

// True for loaders that draw at any size asked rather than decode stored pixels (SVG, PDF).
bool isRendered(const QString& loader);

// The pixels libvips decodes to show a `stored`-sized picture of `loader` at `shown` (per frame).
qint64 decodedPixels(QSize stored, QSize shown, const QString& loader);

// False when showing `pages` frames of it at `shown` would decode more than kMaxDecodedPixels.
bool decodable(QSize stored, QSize shown, const QString& loader, int pages = 1);

// How many of `frames` frames of `frame` size to keep: all of them when they fit
// kMaxFrameBytes, otherwise the first only.
int framesKept(QSize frame, int frames);

// A frame's delay as declared (milliseconds; 0 or negative when none) to the delay shown.
int frameDelay(int declared);

// `region` (normalised, 0-1 on both axes) brought within the picture; empty when nothing is left.
QRectF clampRegion(const QRectF& region);

// The size at which to decode the whole (upright) picture of `full` pixels so that `region` of it
// fills `box`: never beyond `full` for a raster, within the render limits for a drawing.
QSize wholeForRegion(QSize full, const QRectF& region, QSize box, bool rendered);

// The pixels of `whole` that `region` covers, at least one pixel, within `whole`.
QRect regionPixels(const QRectF& region, QSize whole);

} // namespace PlayerPictureSize
