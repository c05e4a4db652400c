#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

#include <optional>

// The stage's content transform as pure arithmetic: where the picture sits for a rotation, zoom
// and pan, how far it may be panned, how a zoom keeps the point under the pointer still, and the
// short way round for a rotation. Offsets are in view points, y pointing down.
namespace StageGeometry {

inline constexpr double minZoom = 1.0;
inline constexpr double maxZoom = 10.0;
// A zoom this close to 1 is 1: no pan is left over that could not be undone.
inline constexpr double snapZoom = 1.001;

// `degrees` mod 360, never negative.
int normalized(int degrees);
// The content's size for the view: the view's, with the sides swapped for a quarter turn.
QSizeF contentSize(const QSizeF& view, int turned);
// `offset` limited so the zoomed content never leaves a gap at the view's edge.
QPointF clampOffset(const QPointF& offset, const QSizeF& view, double zoom);

struct Zoom {
    double zoom = 1;
    QPointF offset;
    bool changed = false;
};
// Multiplies `zoom` by `factor` (limited to 1 … 10), keeping `around` (the view's centre when
// absent) still; snaps to 1 with no pan near 1, then clamps. `changed` is false when the limited
// zoom equals the current one.
Zoom zoomBy(double zoom, const QPointF& offset, double factor, std::optional<QPointF> around,
            const QSizeF& view);

// The signed turn in −180 … 179 that takes `turned` (any accumulated value) to `target`.
int shortestTurn(int turned, int target);

// Painter transform that maps content coordinates centred on (0, 0) to the view: rotate
// clockwise by `turned`, scale by `zoom`, then move to the view's centre plus `offset`.
QTransform contentTransform(const QSizeF& view, double zoom, const QPointF& offset, double turned);

// `picture` scaled to fit inside `box` keeping its proportions, centred in it.
QRectF fitted(const QSizeF& picture, const QRectF& box);

} // namespace StageGeometry
