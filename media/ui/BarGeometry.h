#pragma once

#include <QList>
#include <QSizeF>

#include <optional>

// Where the floating control bar may go. `x` is the offset of the bar's centre from the window
// content's centre; `bottom` the offset of its bottom edge from the content's bottom edge
// (negative is upward). The stored position is the pair of fractions of the content size, so a
// resized window keeps the bar in the same proportional place.
namespace BarGeometry {

inline constexpr double sideInset = 36; // the bar is at most the content width minus this
inline constexpr double maxWidth = 640;
inline constexpr double restingBottom = -16;
inline constexpr double edgeMargin = 8;
inline constexpr double titleBarMargin = 34;

struct Place {
    double x = 0;
    double bottom = restingBottom;
    bool operator==(const Place&) const = default;
};

struct Fraction {
    double x = 0;
    double y = 0;
    bool operator==(const Fraction&) const = default;
};

// The bar's width for a content width, the bar content's smallest width and its natural width
// (a bar with a position slider grows as wide as it may; a picture's bar keeps its own size).
double barWidth(double contentWidth, double minimumWidth, double naturalWidth = maxWidth);
// How far the centre may move left or right.
double xLimit(double contentWidth, double barWidth);
// `place` kept at least 8 points from the sides and bottom and clear of the title bar (8 points
// from the top in full screen).
Place clamp(const Place& place, const QSizeF& content, const QSizeF& bar, bool fullScreen);
// The place a stored fraction stands for, before clamping.
Place fromFraction(const Fraction& fraction, const QSizeF& content);
// What is stored for a place; none for an empty content.
std::optional<Fraction> toFraction(const Place& place, const QSizeF& content);
// The stored list of numbers as a fraction (missing entries read as 0); an empty list, which is
// how the store reads anything that is not a list of numbers, is no position.
std::optional<Fraction> parseStored(const QList<double>& stored);
QList<double> storedValue(const Fraction& fraction);

} // namespace BarGeometry
