#pragma once

#include "media/audio/PlayerAudioEffects.h"

#include <QString>

#include <array>
#include <optional>

// The player's rules as values in, values out: time texts, the speed ladder, volume and
// equaliser rounding, seeking limits, the resume and end-of-item decisions and the toasts'
// texts. Pure logic; any thread.
namespace PlayerRules {

// "0:59", "1:02:05"; "0:00" for a value that is not finite.
QString clock(double seconds);

// "3 of 12"; empty below 2 entries.
QString position(int index, int count);

// --- Speed
// Rounded to hundredths within 0.1 … 4.
double limitRate(double rate);
// The next ladder value above (faster) or below the rate; none at the end of the ladder.
std::optional<double> stepRate(double rate, bool faster);
// "Normal speed", "1.5×", "0.5× slow motion".
QString rateToast(double rate);

// --- Volume
// Rounded to hundredths within 0 … ceiling.
double limitVolume(double volume, double ceiling);
// "Volume 150 % (boost)".
QString volumeText(double volume);

// --- Equaliser
// Half-decibel steps within −12 … +12.
double eqBand(double db);
// The first preset whose gains equal the bands exactly, else "Custom".
QString presetName(const std::array<double, 10>& bands);
// The preset of that name, if any.
std::optional<PlayerAudioEffects::Preset> preset(const QString& name);

// --- Rotation
// Degrees mod 360, non-negative.
int normalizedRotation(int degrees);
// "Rotated 90°", "Original orientation".
QString rotationToast(int degrees);

// --- Seeking
// "+10 s", "−5 s".
QString seekToast(double delta);
// Where a seek to `x` may land: within 0 … duration − 0.1 (no upper limit while the duration is
// unknown), and, while a converted stream plays, no later than 2 s before the end of what is
// converted (`available` seconds; none for a direct play).
struct Reach {
    double seconds = 0;
    // "Converted up to 1:00 so far" when the converted part limited the seek.
    std::optional<QString> toast;
};
Reach reachable(double x, double duration, std::optional<double> available);

// A scroll event turned into a scrub target: `delta` the dominant axis's delta, `precise` for
// trackpad deltas, `inverted` for natural scrolling.
double scrollTarget(double current, double duration, double delta, bool precise, bool inverted);

// --- Stepping through the list
// The toast for a step beyond the ends: forward (count > 0) or backward.
QString edgeToast(int count);

// --- Resume
// What to do when an item starts, from the stored position `stored`, the duration and, for a
// converted stream, whether it is re-encoded and how much of it exists.
struct ResumePlan {
    enum class Action { fromStart, resume, fromStartNotConverted } action = Action::fromStart;
    double seconds = 0;
    // "Resumed at 1:00" or "Starting from the beginning: not converted up to 1:00 yet".
    std::optional<QString> toast;
};
ResumePlan resumePlan(bool resumeOn, std::optional<double> stored, double duration,
                      std::optional<double> available);
// Whether the start must wait for a rewrapped stream to cover the position (p + 4 > available).
bool mustWaitForStream(double stored, double available);

// --- End of item
enum class EndAction { repeat, stop, next, stopAtLast };
// "repeat", "stop" or anything else ("next") for the entry at `index` of `count`.
EndAction endAction(const QString& setting, int index, int count);

} // namespace PlayerRules
