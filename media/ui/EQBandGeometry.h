#pragma once

// An equaliser band's vertical slider: 0 dB at the centre, +12 dB 6 points below the top and
// −12 dB 6 points above the bottom.
namespace EQBandGeometry {

inline constexpr double range = 12;
inline constexpr double inset = 6;

// The knob's centre, from the top, for `value` dB on a slider `height` points tall.
double knobY(double value, double height);
// The dB a pointer at `y` (from the top) asks for, limited to ±12.
double valueAt(double y, double height);

} // namespace EQBandGeometry
