/*
 * Stream operators for QSize, QRect and QRectF, so the picture tests can append these values to
 * assertions with << and see them as numbers.
 */
#pragma once

#include <QRect>
#include <QRectF>
#include <QSize>

#include <ostream>

// Sizes and rectangles written plainly in GoogleTest's failure messages.
inline std::ostream& operator<<(std::ostream& out, const QSize& size) {
    return out << size.width() << " × " << size.height();
}
inline std::ostream& operator<<(std::ostream& out, const QRect& rect) {
    // Prints the origin, then the size through the QSize operator above, which must therefore be
    // declared first.
    return out << "(" << rect.x() << ", " << rect.y() << ") " << rect.size();
}
inline std::ostream& operator<<(std::ostream& out, const QRectF& rect) {
    return out << "(" << rect.x() << ", " << rect.y() << ") " << rect.width() << " × " << rect.height();
}
