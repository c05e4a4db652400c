/*
 * Computes the factor that shrinks an oversized rendering to within both limits while keeping its
 * shape.
 */
#include "converter/pictures/PictureLimits.h"

#include <algorithm>
#include <cmath>

namespace PictureLimits {

double renderShrink(double width, double height) {
    if (!(width > 0) || !(height > 0))
        return 1;
    // For example, 40000 × 10000 gives min(1, 0.5, 2, √0.3 ≈ 0.548) = 0.5.
    return std::min({1.0, kMaxSide / width, kMaxSide / height, std::sqrt(kMaxPixels / (width * height))});
}

} // namespace PictureLimits
