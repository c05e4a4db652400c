/*
 * Reads and writes the player's preferences: some from WindowsSettings (end action, skips, slide
 * time, resume), the rest from the media UserDefaults store (equaliser, pitch, per-item rotation
 * and resume positions). Every reader turns a missing, mistyped or non-finite value into a
 * default. The per-item maps are kept to mapLimit entries and removed from the store once empty.
 */
#include "media/settings/MediaPlayerSettings.h"

#include "common/UserDefaults.h"
#include "common/WindowsSettings.h"

#include <QLocale>
#include <QVariantMap>

#include <cmath>

namespace MediaPlayerSettings {

namespace {

UserDefaults& store() {
    return UserDefaults::media();
}

// Keeps `mapLimit` entries. No age is stored, so the surplus goes in the map's own (key) order,
// but never `written`, the entry just saved: a new key that sorts first would otherwise be
// dropped the moment it is written.
void trim(QVariantMap& map, const QString& written) {
    // Example with mapLimit 2, map {a, b, c} and written "a": a is kept and b erased, leaving {a,
    // c}, and the loop stops.
    for (auto it = map.begin(); map.size() > mapLimit && it != map.end();) {
        if (it.key() == written)
            ++it;
        else
            it = map.erase(it);
    }
}

// An empty map removes the key instead of storing an empty map.
void writeMap(const QString& key, const QVariantMap& map) {
    if (map.isEmpty())
        store().remove(key);
    else
        store().setMap(key, map);
}

double storedLongSkip() {
    return WindowsSettings::shared().doubleValue(Keys::longSkip);
}

} // namespace

QString endAction() {
    return WindowsSettings::shared().string(Keys::endAction);
}

// max(value, floor), where a NaN (another process may write anything) reads as the floor and
// the result stays small enough to be counted in whole seconds.
static double atLeast(double value, double floor) {
    // Examples with floor 5: 3 gives 5, 100000 gives 86400, and NaN fails the comparison and gives
    // 5.
    return value >= floor ? std::min(value, 86400.0) : floor;
}

double longSkip() {
    return atLeast(storedLongSkip(), 5);
}

double slideSeconds() {
    return atLeast(WindowsSettings::shared().doubleValue(Keys::slideSeconds), 1);
}

bool resume() {
    return WindowsSettings::shared().boolValue(Keys::resume);
}

bool eqOn() {
    return store().boolean(Keys::eqOn);
}

void setEqOn(bool on) {
    store().setValue(Keys::eqOn, on);
}

// Anything other than exactly ten finite stored numbers reads as ten zero bands.
std::array<double, 10> eqBands() {
    std::array<double, 10> bands{};
    const QList<double> stored = store().numbers(Keys::eqBands);
    if (stored.size() != 10)
        return bands;
    for (int i = 0; i < 10; ++i) {
        if (!std::isfinite(stored[i]))
            return {};
        bands[std::size_t(i)] = stored[i];
    }
    return bands;
}

void setEqBands(const std::array<double, 10>& bands) {
    store().setNumbers(Keys::eqBands, QList<double>(bands.begin(), bands.end()));
}

QString eqPreset() {
    const QVariant v = store().value(Keys::eqPreset);
    // An absent or non-string value reads as "Flat".
    return v.typeId() == QMetaType::QString ? v.toString() : QStringLiteral("Flat");
}

void setEqPreset(const QString& name) {
    store().setValue(Keys::eqPreset, name);
}

bool keepPitch() {
    const QVariant v = store().value(Keys::keepPitch);
    // An absent or non-bool value reads as true.
    return v.typeId() == QMetaType::Bool ? v.toBool() : true;
}

void setKeepPitch(bool on) {
    store().setValue(Keys::keepPitch, on);
}

int rotation(const QString& key) {
    const QVariant v = store().map(Keys::rotation).value(key);
    if (!UserDefaults::isNumber(v))
        return 0;
    const double degrees = v.toDouble();
    // NaN or values beyond ±3600 read as 0. Others truncate toward zero without being brought into
    // 0-359, so 90.7 gives 90.
    return std::isfinite(degrees) && std::abs(degrees) <= 3600 ? int(degrees) : 0;
}

void saveRotation(const QString& key, int degrees) {
    QVariantMap map = store().map(Keys::rotation);
    // Zero removes the entry, so the map holds only turned items.
    if (degrees == 0)
        map.remove(key);
    else
        map.insert(key, degrees);
    trim(map, key);
    writeMap(Keys::rotation, map);
}

std::optional<double> resumePosition(const QString& key) {
    const QVariant v = store().map(Keys::resumePositions).value(key);
    if (!UserDefaults::isNumber(v))
        return std::nullopt;
    const double seconds = v.toDouble();
    // Written as !(seconds > 5) so NaN is refused too; positions of 5 seconds or less are not
    // resumed.
    if (!(seconds > 5) || !std::isfinite(seconds))
        return std::nullopt;
    return seconds;
}

void saveResume(const QString& key, double seconds, double duration) {
    QVariantMap map = store().map(Keys::resumePositions);
    // Any comparison with NaN is false, so a NaN position or duration forgets the key.
    if (duration >= 120 && seconds > 5 && seconds < duration - 15)
        map.insert(key, seconds);
    else
        map.remove(key);
    trim(map, key);
    writeMap(Keys::resumePositions, map);
}

// nullopt forgets every position; a set removes only its keys, and no trim is needed since the map
// only shrinks.
void forgetResume(const std::optional<QSet<QString>>& keys) {
    if (!keys) {
        store().remove(Keys::resumePositions);
        return;
    }
    QVariantMap map = store().map(Keys::resumePositions);
    for (const QString& key : *keys)
        map.remove(key);
    writeMap(Keys::resumePositions, map);
}

QString rateLabel(double rate) {
    // Rounded to hundredths and shown in the locale's format, so 0.333 gives "0.33×" and 1.5 gives
    // "1.5×".
    const double rounded = std::round(rate * 100) / 100;
    return QLocale().toString(rounded, 'g', 6) + QStringLiteral("×");
}

QString skipSymbol(bool forward) {
    const QString base = forward ? QStringLiteral("goforward") : QStringLiteral("gobackward");
    const double stored = storedLongSkip();
    const int n = int(longSkip());
    // A stored value under 5 reads as 5 and counts as whole. Examples: 10 gives "goforward.10",
    // 7.5 and 20 give the plain symbol, and NaN is not whole.
    const bool whole = stored < 5 || stored == std::floor(stored);
    static const QSet<int> pictured{5, 10, 15, 30, 45, 60, 75, 90};
    if (whole && pictured.contains(n))
        return base + QLatin1Char('.') + QString::number(n);
    return base;
}

QString skipHelp() {
    // Truncates to whole seconds: 7.5 gives "7 seconds".
    return QString::number(int(longSkip())) + QStringLiteral(" seconds");
}

} // namespace MediaPlayerSettings
