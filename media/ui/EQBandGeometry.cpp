/*
 * Converts a band gain to a knob position and back, linearly around the centre. With height 96,
 * half is 48: +12 dB gives 48 + 42 × −1 = 6, and y 6 gives back +12.
 */
#include "media/ui/EQBandGeometry.h"

#include <algorithm>

namespace EQBandGeometry {

double knobY(double value, double height) {
    const double half = height / 2;
    return half + (half - inset) * (std::clamp(value, -range, range) / -range);
}

double valueAt(double y, double height) {
    const double half = height / 2;
    // A slider no taller than twice the inset has no travel, so 0 is returned instead of dividing
    // by zero or a negative span.
    if (half <= inset)
        return 0;
    return std::clamp((half - y) / (half - inset), -1.0, 1.0) * range;
}

} // namespace EQBandGeometry
