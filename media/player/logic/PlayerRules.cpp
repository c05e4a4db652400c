/*
 * Pure formatting and clamping rules for the player: clock and position strings, limits on rate,
 * volume and equalizer bands, preset matching, rotation, seek targets bounded by the duration and
 * by how far a conversion has reached, resume decisions, and what happens at the end of an item.
 * The functions share no state. Rate steps read the ladder in MediaPlayerSettings::rates, and
 * preset lookups read PlayerAudioEffects::presets().
 */
#include "media/player/logic/PlayerRules.h"

#include "media/settings/MediaPlayerSettings.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace PlayerRules {

// Non-finite input shows 0:00 and negatives clamp to zero. Fractions are floored, so 59.9 gives
// 0:59; from an hour up, hours lead, so 3725 gives 1:02:05.
QString clock(double seconds) {
    if (!std::isfinite(seconds))
        return QStringLiteral("0:00");
    const auto t = static_cast<long long>(std::floor(std::max(seconds, 0.0)));
    if (t < 3600)
        return QString::asprintf("%lld:%02lld", t / 60, t % 60);
    return QString::asprintf("%lld:%02lld:%02lld", t / 3600, (t / 60) % 60, t % 60);
}

// Empty for fewer than two items. The index is zero-based, so index 0 of 3 reads "1 of 3".
QString position(int index, int count) {
    if (count < 2)
        return {};
    return QStringLiteral("%1 of %2").arg(index + 1).arg(count);
}

// Rounds to two decimals: 1.236 becomes 1.24.
static double hundredths(double x) {
    return std::round(x * 100) / 100;
}

double limitRate(double rate) {
    if (!std::isfinite(rate))
        return 1;
    return std::clamp(hundredths(rate), 0.1, 4.0);
}

// Faster takes the first ladder entry, in the ladder's order, that is more than 0.001 above
// `rate`. Slower takes the first entry, scanning from the end, that is more than 0.001 below it.
// The margin absorbs float-to-double differences, so a rate equal to an entry moves past it.
// Nothing beyond either end gives nullopt.
std::optional<double> stepRate(double rate, bool faster) {
    const auto& ladder = MediaPlayerSettings::rates;
    if (faster) {
        for (float value : ladder)
            if (value > rate + 0.001)
                return double(value);
        return std::nullopt;
    }
    for (auto it = ladder.rbegin(); it != ladder.rend(); ++it)
        if (*it < rate - 0.001)
            return double(*it);
    return std::nullopt;
}

// Uses the locale's number format: 1.5 reads "1.5×" and 0.5 reads "0.5× slow motion".
QString rateToast(double rate) {
    if (std::abs(rate - 1) < 1e-9)
        return QStringLiteral("Normal speed");
    QString text = QLocale().toString(rate) + QStringLiteral("×");
    if (rate < 1)
        text += QStringLiteral(" slow motion");
    return text;
}

// `ceiling` is the caller's upper bound; a non-finite volume resets to 1.
double limitVolume(double volume, double ceiling) {
    if (!std::isfinite(volume))
        return 1;
    return std::clamp(hundredths(volume), 0.0, ceiling);
}

// 1.5 gives "Volume 150 % (boost)"; the 1.001 margin keeps a volume of 1 from counting as a boost.
QString volumeText(double volume) {
    QString text = QStringLiteral("Volume %1 %").arg(std::lround(volume * 100));
    if (volume > 1.001)
        text += QStringLiteral(" (boost)");
    return text;
}

// Held to ±12 dB and rounded to half-decibel steps: 3.3 gives 3.5 and −20 gives −12; non-finite
// input gives 0.
double eqBand(double db) {
    if (!std::isfinite(db))
        return 0;
    if (db >= 12)
        return 12;
    return std::round(std::max(db, -12.0) * 2) / 2;
}

// Every band is compared exactly after the preset's value is widened to double, so any difference,
// even a float rounding one, yields "Custom".
QString presetName(const std::array<double, 10>& bands) {
    for (const auto& preset : PlayerAudioEffects::presets()) {
        bool same = true;
        for (int i = 0; i < 10; ++i)
            same = same && double(preset.bands[i]) == bands[i];
        if (same)
            return QString::fromUtf8(preset.name.data(), qsizetype(preset.name.size()));
    }
    return QStringLiteral("Custom");
}

std::optional<PlayerAudioEffects::Preset> preset(const QString& name) {
    for (const auto& preset : PlayerAudioEffects::presets())
        if (QString::fromUtf8(preset.name.data(), qsizetype(preset.name.size())) == name)
            return preset;
    return std::nullopt;
}

// Adding 360 before the second modulo keeps negatives in range: −90 gives 270 and 450 gives 90.
int normalizedRotation(int degrees) {
    return ((degrees % 360) + 360) % 360;
}

QString rotationToast(int degrees) {
    if (degrees == 0)
        return QStringLiteral("Original orientation");
    return QStringLiteral("Rotated %1°").arg(degrees);
}

// Seconds are truncated toward zero, so 4.9 shows "+4 s" and −10.5 shows "−10 s".
QString seekToast(double delta) {
    if (delta > 0)
        return QStringLiteral("+%1 s").arg(static_cast<long long>(delta));
    return QStringLiteral("\u2212%1 s").arg(static_cast<long long>(-delta));
}

// Keeps the target at or above 0 and, with a known duration, 0.1 s short of the end. When
// `available` (the converted length) is given, a target past available − 2 is pulled back to that
// point with a toast. Example: x 100, duration 200, available 60 gives 58 and "Converted up to
// 1:00 so far".
Reach reachable(double x, double duration, std::optional<double> available) {
    if (!std::isfinite(x))
        x = 0;
    const double upper = duration > 0 ? duration - 0.1 : x;
    Reach reach{std::max(std::min(x, upper), 0.0), std::nullopt};
    if (available && reach.seconds > *available - 2) {
        reach.toast = QStringLiteral("Converted up to ") + clock(*available) + QStringLiteral(" so far");
        reach.seconds = std::max(*available - 2, 0.0);
    }
    return reach;
}

// A coarse wheel moves 5 s per unit against delta's sign. Precise scrolling scales with the
// duration (duration/1200 held to 0.1…3, so a 600 s file gives 0.5) and flips the sign unless
// inverted. The result is capped 2 s before the end.
double scrollTarget(double current, double duration, double delta, bool precise, bool inverted) {
    double factor = -5;
    if (precise) {
        factor = std::clamp(duration / 1200, 0.1, 3.0);
        if (!inverted)
            delta = -delta;
    }
    return std::min(current + delta * factor, std::max(duration - 2, 0.0));
}

QString edgeToast(int count) {
    return count > 0 ? QStringLiteral("Last file in this folder")
                     : QStringLiteral("First file in this folder");
}

// Resumes only when the setting is on, a place is stored, and that place lies more than 10 s
// before the end; the negated comparison also refuses NaN. If the conversion has not reached 4 s
// past the place, playback starts at 0 with a toast instead. Example: stored 300, duration 600,
// available 250 gives fromStartNotConverted.
ResumePlan resumePlan(bool resumeOn, std::optional<double> stored, double duration,
                      std::optional<double> available) {
    if (!resumeOn || !stored || !(*stored < duration - 10))
        return {};
    const double p = *stored;
    if (available && *available < p + 4)
        return {ResumePlan::Action::fromStartNotConverted, 0,
                QStringLiteral("Starting from the beginning: not converted up to ") + clock(p) +
                    QStringLiteral(" yet")};
    return {ResumePlan::Action::resume, p, QStringLiteral("Resumed at ") + clock(p)};
}

// Uses the same 4 s margin as resumePlan: stored 300 needs available above 304.
bool mustWaitForStream(double stored, double available) {
    return stored + 4 > available;
}

// Any setting other than repeat or stop advances, except on the last item: index 4 of 5 gives
// stopAtLast.
EndAction endAction(const QString& setting, int index, int count) {
    if (setting == QLatin1String("repeat"))
        return EndAction::repeat;
    if (setting == QLatin1String("stop"))
        return EndAction::stop;
    return index < count - 1 ? EndAction::next : EndAction::stopAtLast;
}

} // namespace PlayerRules
