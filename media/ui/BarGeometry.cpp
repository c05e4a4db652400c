/*
 * Pure geometry for the floating control bar. barWidth sizes it; xLimit and clamp keep a dragged
 * place inside the content. fromFraction and toFraction convert between a place and the stored
 * fractions, and parseStored and storedValue move those to and from a list of numbers.
 */
#include "media/ui/BarGeometry.h"

#include <algorithm>

namespace BarGeometry {

double barWidth(double contentWidth, double minimumWidth, double naturalWidth) {
    const double available = std::max(contentWidth - sideInset, 0.0);
    // Example: content 100 and minimum 200 give an available width of 64, so the minimum raises
    // the width to 200 and the outer min cuts it back to 64; the available width always wins.
    return std::min(std::max(std::min({available, maxWidth, naturalWidth}), minimumWidth), available);
}

double xLimit(double contentWidth, double width) {
    // The span is at least the widest bar the content allows, so a narrow bar moves no further
    // than a full one. Example: content 1000, bar 300: span max(300, min(964, 640)) = 640, limit
    // (1000 − 640) / 2 − 8 = 172.
    const double span = std::max(width, std::min(contentWidth - sideInset, maxWidth));
    return std::max((contentWidth - span) / 2 - edgeMargin, 0.0);
}

Place clamp(const Place& place, const QSizeF& content, const QSizeF& bar, bool fullScreen) {
    const double limit = xLimit(content.width(), bar.width());
    const double top = fullScreen ? edgeMargin : titleBarMargin;
    // Example: content height 400, bar 50, windowed: highest = −(400 − 50 − 34) = −316.
    const double highest = -(content.height() - bar.height() - top);
    Place result;
    result.x = std::clamp(place.x, -limit, limit);
    // In a window too short for both margins the bottom margin wins.
    result.bottom = std::min(std::max(place.bottom, highest), -edgeMargin);
    return result;
}

Place fromFraction(const Fraction& fraction, const QSizeF& content) {
    return {fraction.x * content.width(), restingBottom - fraction.y * content.height()};
}

std::optional<Fraction> toFraction(const Place& place, const QSizeF& content) {
    if (content.width() <= 0 || content.height() <= 0)
        return std::nullopt;
    return Fraction{place.x / content.width(), (restingBottom - place.bottom) / content.height()};
}

std::optional<Fraction> parseStored(const QList<double>& stored) {
    if (stored.isEmpty())
        return std::nullopt;
    // Example: [0.1] gives {0.1, 0}.
    return Fraction{stored.value(0, 0.0), stored.value(1, 0.0)};
}

QList<double> storedValue(const Fraction& fraction) {
    return {fraction.x, fraction.y};
}

} // namespace BarGeometry
