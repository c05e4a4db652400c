#pragma once

#include "converter/catalogue/ConvertTarget.h"

#include <QString>

namespace FFmpeg {
struct Probe;
}

// Whether what `ffmpeg` wrote is whole before it is given its name. The tool can end without an
// error after a full disk or a source that shrank under it (a download still running, a file
// truncated meanwhile); the output then opens short or not at all.
namespace OutputCheck {

enum class Verdict { complete, unreadable, tooShort };

// The seconds the output of `target` should last, from the source's probe: the longest of the
// streams the target keeps (sound formats the first sound track, the animated GIF the picture),
// else the container's duration; 0 when the source does not say, or only guesses (raw streams
// such as MP3, whose length comes from the bit rate).
double expectedDuration(const FFmpeg::Probe& source, const ConvertTarget& target);
// Whether an output of `actual` seconds falls short of `expected` by more than encoders' timing
// slack (frame rounding, audio priming) explains. Never short when either is unknown (0).
bool isShort(double expected, double actual);
// The seconds a probed output lasts: its container's duration, else its longest stream.
double actualDuration(const FFmpeg::Probe& output);
// Probes `path` (blocking: background threads only) and judges it against `expected` seconds.
Verdict check(const QString& path, double expected);

} // namespace OutputCheck
