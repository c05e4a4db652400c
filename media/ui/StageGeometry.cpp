/*
 * Pure arithmetic for showing the stage's picture: each function takes the current rotation, zoom
 * or pan and returns a new value, with no shared state. zoomBy finishes through clampOffset, so
 * every zoom it returns already has a legal pan, and contentTransform turns that zoom, pan and
 * rotation into one painter transform.
 */
#include "media/ui/StageGeometry.h"

#include <QtMath>

#include <algorithm>

namespace StageGeometry {

int normalized(int degrees) {
    // C++ keeps the sign of a negative remainder, so 360 is added before the second modulo: −90 %
    // 360 is −90, plus 360 gives 270, and an input of 0 gives 360 % 360 = 0.
    return ((degrees % 360) + 360) % 360;
}

QSizeF contentSize(const QSizeF& view, int turned) {
    return normalized(turned) % 180 != 0 ? view.transposed() : view;
}

QPointF clampOffset(const QPointF& offset, const QSizeF& view, double zoom) {
    // Zoomed content is wider than the view by view·(zoom − 1), half on each side: at zoom 2 on an
    // 800-wide view the pan may run from −400 to 400. At zoom 1 or below the limit is 0.
    const double limitX = std::max(0.0, view.width() * (zoom - 1) / 2);
    const double limitY = std::max(0.0, view.height() * (zoom - 1) / 2);
    return {std::clamp(offset.x(), -limitX, limitX), std::clamp(offset.y(), -limitY, limitY)};
}

Zoom zoomBy(double zoom, const QPointF& offset, double factor, std::optional<QPointF> around,
            const QSizeF& view) {
    const double next = std::clamp(zoom * factor, minZoom, maxZoom);
    if (next == zoom)
        return {zoom, offset, false};
    const QPointF centre(view.width() / 2, view.height() / 2);
    const QPointF p = around.value_or(centre) - centre;
    // The content point under p is (p − offset) / zoom, and the new offset puts that point back
    // under p. Example: zoom 1 to 2 with p = (100, 0) and offset 0 gives offset 100 − 2·100 =
    // −100.
    Zoom result{next, p - next * ((p - offset) / zoom), true};
    if (result.zoom <= snapZoom) {
        result.zoom = 1;
        result.offset = {};
    }
    result.offset = clampOffset(result.offset, view, result.zoom);
    return result;
}

int shortestTurn(int turned, int target) {
    const int e = normalized(turned);
    // Adding 540 keeps the sum positive, because the first remainder is never below −359. Example:
    // turned 350, target 0: −350 + 540 = 190, then 190 − 180 = 10, ten degrees forward.
    return (((target - e) % 360) + 540) % 360 - 180;
}

QTransform contentTransform(const QSizeF& view, double zoom, const QPointF& offset, double turned) {
    QTransform transform;
    // Points go through the last call first: rotate, then scale, then move.
    transform.translate(view.width() / 2 + offset.x(), view.height() / 2 + offset.y());
    transform.scale(zoom, zoom);
    transform.rotate(turned);
    return transform;
}

QRectF fitted(const QSizeF& picture, const QRectF& box) {
    if (picture.isEmpty() || box.isEmpty())
        return {};
    const QSizeF size = picture.scaled(box.size(), Qt::KeepAspectRatio);
    return {box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(),
            size.height()};
}

} // namespace StageGeometry
