/*
 * Sizes the player window using only arithmetic. orDefault() assumes a 1440 × 900 area when no
 * screen geometry is known, and start() and fitted() both fall back on it.
 */
#include "media/ui/PlayerWindowSize.h"

#include <algorithm>
#include <cmath>

namespace PlayerWindowSize {

QRect orDefault(const QRect& available) {
    return available.isEmpty() ? QRect(0, 0, 1440, 900) : available;
}

QSize start(const QRect& available) {
    const QRect area = orDefault(available);
    // For a 1920 × 1080 area: width = min(1190.4, 1120) = 1120 and height = min(756, 630) = 630,
    // giving 1120 × 630.
    const double width = std::min(area.width() * 0.62, 1120.0);
    const double height = std::min(area.height() * 0.7, width * 9 / 16);
    return QSize(std::max(int(std::lround(width)), minimumWidth),
                 std::max(int(std::lround(height)), minimumHeight));
}

QSize fitted(const QSize& media, const QRect& available) {
    const QRect area = orDefault(available);
    if (media.isEmpty())
        return start(area);
    const double maxWidth = area.width() * 0.72;
    const double minWidth = std::min(std::max(area.width() * 0.55, 860.0), maxWidth);
    // The scale can be above 1, which enlarges small media. For 640 × 360 media in a 1920 × 1080
    // area: min(814.4 / 360, 1382.4 / 640) = 2.16, giving 1382 × 778.
    const double scale = std::min((area.height() * 0.78 - 28) / media.height(), maxWidth / media.width());
    // The minimum width can make the window wider than the media's aspect ratio, while its height
    // stays at the scaled value.
    const double width = std::max(media.width() * scale, minWidth);
    const double height = std::max(media.height() * scale, double(minimumHeight));
    return QSize(std::max(int(std::lround(width)), minimumWidth), int(std::lround(height)));
}

} // namespace PlayerWindowSize
