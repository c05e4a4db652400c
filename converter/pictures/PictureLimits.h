#pragma once

// How many pixels the converter is willing to make when it renders rather than decodes: PDF
// pages and vector pictures (SVG, PDF through libvips) declare a size in points or user units,
// and a few bytes can declare 100000 × 100000 of them. Such a rendering is made smaller instead,
// keeping its shape. Pure arithmetic; any thread.
namespace PictureLimits {

constexpr double kMaxSide = 20000;
constexpr double kMaxPixels = 120e6;

// The factor, at most 1, that brings a `width` × `height` rendering within the limits above;
// 1 for sizes that are not positive.
double renderShrink(double width, double height);

} // namespace PictureLimits
