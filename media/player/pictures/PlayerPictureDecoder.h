#pragma once

#include "converter/catalogue/ConvertControl.h"
#include "media/entries/LocalPath.h"

#include <QImage>
#include <QList>
#include <QMetaType>
#include <QRectF>
#include <QSize>
#include <QString>

#include <optional>

// A picture decoded for the player's screen.
struct PlayerPicture {
    // What to draw: the whole picture (the first frame of an animation), or the region asked for.
    // Format_ARGB32_Premultiplied when the picture has transparency, Format_RGB32 otherwise.
    QImage image;
    // The whole picture's size upright, in its own pixels (a drawing: the size it declares).
    QSize fullSize;
    // The part of the picture `image` shows, normalised to 0-1 of `fullSize` on both axes.
    QRectF region{0, 0, 1, 1};
    // Every frame shown, in order, with its delay in milliseconds; `frames.first()` is `image`.
    // A still picture (or an animation whose frames would take too much memory, see
    // PlayerPictureSize::kMaxFrameBytes) has one frame, with a delay of 0: shown until replaced.
    QList<QImage> frames;
    QList<int> delays;

    bool animated() const { return frames.size() > 1; }
};

// A decode's outcome: the picture, or why there is none.
struct PlayerPictureResult {
    std::optional<PlayerPicture> picture;
    // A sentence to show when there is no picture.
    QString error;
    // Stopped on request rather than failed.
    bool cancelled = false;

    bool ok() const { return picture.has_value(); }
};
Q_DECLARE_METATYPE(PlayerPictureResult)

// Decoding the player's pictures with libvips: every format the converter reads, upright, shrunk
// while loading to the size shown, animations frame by frame. Blocking; any thread, each call on
// its own objects. Paths are opened by their bytes, which need not decode as text.
namespace PlayerPictureDecoder {

// The whole picture at `path`, fitting `target` (device pixels): a raster never beyond its own
// size, a drawing rendered at the target size within PictureLimits. An empty target decodes a
// raster at its own size. Stops early once `control` is cancelled.
PlayerPictureResult decode(const LocalPath& path, QSize target, const ConvertControlPtr& control = {});

// `region` of the picture (normalised to its upright size) fitting `target`, at as much detail
// as the file holds: what zooming in shows, without decoding the rest at that size.
PlayerPictureResult decodeRegion(const LocalPath& path, const QRectF& region, QSize target,
                                 const ConvertControlPtr& control = {});

} // namespace PlayerPictureDecoder
