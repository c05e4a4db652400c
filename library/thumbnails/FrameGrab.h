#pragma once

#include <QString>
#include <QStringList>

// The rules of a video frame grab for library thumbnails: where in the file the frame is taken,
// the `ffmpeg` arguments and the name of the JPEG kept in the disk cache. Pure; any thread.
namespace FrameGrab {

inline constexpr int smallWidth = 480;
inline constexpr int largeWidth = 1280;
inline constexpr double smallAt = 0.1;
inline constexpr double largeAt = 0.2;

// duration × at, 0 when not positive, at most 120 s for at ≤ 0.1 and 600 s above.
double position(double duration, double at);
// The shortest decimal that reads back as the same double, always with a fractional part
// ("1700000000.0", "1700000000.25").
QString shortestDecimal(double value);
// The cache file's name: the first 12 bytes of SHA-256(path + "|" + shortestDecimal(mtime)) in
// hex, "-" + width when the width is over 480, and ".jpg".
QString cacheName(const QString& path, double modificationTime, int width);
// The arguments after the runner's common prefix: a fast seek before the input to the key frame
// at or before the position, one frame, scaled to `width` with an even height, JPEG quality 3.
QStringList arguments(double position, const QString& input, int width, const QString& output);
// The file's content modification time as seconds since 1970 (nanoseconds kept); 0 when it
// cannot be read.
double modificationTime(const QString& path);

} // namespace FrameGrab
