#pragma once

#include <QRect>
#include <QSize>

// The player window's sizes as pure arithmetic over the screen's available area: the size a new
// window opens at, its minimum, and the size it takes for its first picture or video (small
// media enlarged, large media reduced, never narrower than is comfortable for the controls).
namespace PlayerWindowSize {

inline constexpr int minimumWidth = 420;
inline constexpr int minimumHeight = 260;

// The area assumed when there is no screen.
QRect orDefault(const QRect& available);

// A new window: 0.62 of the area's width, at most 1120; 0.7 of its height, at most 16:9 of that.
QSize start(const QRect& available);

// The window for media of `media` pixels (already turned for a quarter rotation): scaled to fit
// 0.72 of the area's width and 0.78 of its height less 28, at least 0.55 of the width or 860,
// whichever is more (but not beyond the 0.72), and at least the minimum height.
QSize fitted(const QSize& media, const QRect& available);

} // namespace PlayerWindowSize
