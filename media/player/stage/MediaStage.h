#pragma once

#include "media/player/stage/MediaVideoFrame.h"

#include <QImage>
#include <QPointF>
#include <QRectF>

#include <optional>

// What the player controller needs from the surface that shows the picture or video. The
// window's stage view implements it; tests and benchmarks use a small drawing stage of their
// own. The controller calls it on the main thread only and never owns it; the stage tells the
// controller about zoom changes, input and keys by calling the controller's operations
// (zoomChanged, showControls, scrollSeek, handleKey).
class MediaStage {
public:
    virtual ~MediaStage() = default;

    // Video follows: drop any still picture; frames arrive through presentFrame.
    virtual void showVideo() = 0;
    // The newest frame of the playing video. Frames the stage has not drawn yet may be replaced.
    virtual void presentFrame(const MediaVideoFrame& frame) = 0;
    // A still picture fitted inside the stage, or artwork for a song drawn centred at 55 % of the
    // shorter side; a null image clears the stage.
    virtual void showImage(const QImage& image, bool isArtwork) = 0;
    // Zoom 1, no pan; reports the change back through the controller's zoomChanged.
    virtual void resetZoom(bool animated) = 0;
    // 0, 90, 180 or 270 degrees clockwise, turning the short way; resets the zoom.
    virtual void setRotation(int degrees, bool animated) = 0;
    // Multiplies the zoom (kept within 1 … 10) keeping `around` (stage coordinates; none = the
    // centre) still.
    virtual void zoomBy(double factor, std::optional<QPointF> around = std::nullopt) = 0;
    // The pointer is over or near the control bar (the controls then stay visible).
    virtual bool pointerOverControls() const = 0;
    // Full detail for `region` of the picture shown (normalised to it), decoded for the zoom the
    // stage asked for through the controller's pictureDetailWanted; drawn over the picture until
    // the view or the picture changes. Stages that never zoom may ignore it.
    virtual void showDetail(const QImage& detail, const QRectF& region) {
        Q_UNUSED(detail);
        Q_UNUSED(region);
    }
};
