/*
 * Keeps the player's state as fields read through getters and written through setters; each setter
 * compares the new value with the stored one and emits that field's change signal only when they
 * differ, so repeated writes of the same value send nothing. Two getters are derived rather than
 * stored: the entry in view comes from the file list and index, and the position text from the
 * same pair through PlayerRules.
 */
#include "media/player/controller/MediaPlayerModel.h"

#include "media/player/logic/PlayerRules.h"

MediaPlayerModel::MediaPlayerModel(QObject* parent)
    : QObject(parent) {}

// An index outside the list, such as -1 or one equal to its size after the list shrank, gives no
// entry rather than an out-of-range read; setFiles and setIndex are separate writes, so the pair
// can briefly disagree.
std::optional<MediaEntry> MediaPlayerModel::entry() const {
    if (m_index < 0 || m_index >= m_files.size())
        return std::nullopt;
    return m_files.at(m_index);
}

QString MediaPlayerModel::position() const {
    return PlayerRules::position(m_index, int(m_files.size()));
}

// Compares the whole list element by element, so a list equal to the stored one emits nothing even
// if it is a separate copy; only filesChanged is sent, and indexChanged is left to setIndex.
void MediaPlayerModel::setFiles(const QList<MediaEntry>& value) {
    if (m_files == value)
        return;
    m_files = value;
    Q_EMIT filesChanged();
}

void MediaPlayerModel::setIndex(int value) {
    if (m_index == value)
        return;
    m_index = value;
    Q_EMIT indexChanged();
}

void MediaPlayerModel::setKind(const PlayerMediaKind& value) {
    if (m_kind == value)
        return;
    m_kind = value;
    Q_EMIT kindChanged();
}

void MediaPlayerModel::setPlaying(bool value) {
    if (m_playing == value)
        return;
    m_playing = value;
    Q_EMIT playingChanged();
}

// The comparison is exact: writing 1.5 and then 1.5000001 emits twice, while a second 1.5 emits
// nothing.
void MediaPlayerModel::setCurrent(double value) {
    if (m_current == value)
        return;
    m_current = value;
    Q_EMIT currentChanged();
}

void MediaPlayerModel::setDuration(double value) {
    if (m_duration == value)
        return;
    m_duration = value;
    Q_EMIT durationChanged();
}

void MediaPlayerModel::setVolume(double value) {
    if (m_volume == value)
        return;
    m_volume = value;
    Q_EMIT volumeChanged();
}

void MediaPlayerModel::setMuted(bool value) {
    if (m_muted == value)
        return;
    m_muted = value;
    Q_EMIT mutedChanged();
}

void MediaPlayerModel::setRate(double value) {
    if (m_rate == value)
        return;
    m_rate = value;
    Q_EMIT rateChanged();
}

void MediaPlayerModel::setZoom(double value) {
    if (m_zoom == value)
        return;
    m_zoom = value;
    Q_EMIT zoomChanged();
}

void MediaPlayerModel::setControlsVisible(bool value) {
    if (m_controlsVisible == value)
        return;
    m_controlsVisible = value;
    Q_EMIT controlsVisibleChanged();
}

void MediaPlayerModel::setFullScreen(bool value) {
    if (m_fullScreen == value)
        return;
    m_fullScreen = value;
    Q_EMIT fullScreenChanged();
}

void MediaPlayerModel::setSlideshow(bool value) {
    if (m_slideshow == value)
        return;
    m_slideshow = value;
    Q_EMIT slideshowChanged();
}

// An empty optional and one holding a text are unequal, so clearing a shown toast emits; two
// optionals holding the same text are equal and emit nothing.
void MediaPlayerModel::setToast(const std::optional<QString>& value) {
    if (m_toast == value)
        return;
    m_toast = value;
    Q_EMIT toastChanged();
}

void MediaPlayerModel::setFailed(const std::optional<QString>& value) {
    if (m_failed == value)
        return;
    m_failed = value;
    Q_EMIT failedChanged();
}

void MediaPlayerModel::setPreparing(const std::optional<QString>& value) {
    if (m_preparing == value)
        return;
    m_preparing = value;
    Q_EMIT preparingChanged();
}

void MediaPlayerModel::setRotation(int value) {
    if (m_rotation == value)
        return;
    m_rotation = value;
    Q_EMIT rotationChanged();
}

void MediaPlayerModel::setShowAdjust(bool value) {
    if (m_showAdjust == value)
        return;
    m_showAdjust = value;
    Q_EMIT showAdjustChanged();
}

void MediaPlayerModel::setEqOn(bool value) {
    if (m_eqOn == value)
        return;
    m_eqOn = value;
    Q_EMIT eqOnChanged();
}

void MediaPlayerModel::setEqBands(const std::array<double, 10>& value) {
    if (m_eqBands == value)
        return;
    m_eqBands = value;
    Q_EMIT eqBandsChanged();
}

void MediaPlayerModel::setEqPreset(const QString& value) {
    if (m_eqPreset == value)
        return;
    m_eqPreset = value;
    Q_EMIT eqPresetChanged();
}

void MediaPlayerModel::setKeepPitch(bool value) {
    if (m_keepPitch == value)
        return;
    m_keepPitch = value;
    Q_EMIT keepPitchChanged();
}

void MediaPlayerModel::setEffectsAvailable(bool value) {
    if (m_effectsAvailable == value)
        return;
    m_effectsAvailable = value;
    Q_EMIT effectsAvailableChanged();
}
