#pragma once

#include "media/entries/MediaEntry.h"

#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <optional>

// The state every view of a player window reads: one field per row, each with its own change
// signal, emitted only when the value really changed. The controller is its only writer (the
// stage reports zoom and the adjust panel its open flag through the controller). Main thread.
class MediaPlayerModel : public QObject {
    Q_OBJECT

public:
    explicit MediaPlayerModel(QObject* parent = nullptr);

    // The playlist.
    QList<MediaEntry> files() const { return m_files; }
    void setFiles(const QList<MediaEntry>& value);
    // Position of the current entry in files.
    int index() const { return m_index; }
    void setIndex(int value);
    // Kind of the current entry.
    PlayerMediaKind kind() const { return m_kind; }
    void setKind(const PlayerMediaKind& value);
    // The media is advancing.
    bool playing() const { return m_playing; }
    void setPlaying(bool value);
    // Playback position, seconds.
    double current() const { return m_current; }
    void setCurrent(double value);
    // Length of the current item, seconds; 0 until known.
    double duration() const { return m_duration; }
    void setDuration(double value);
    // 0 … PlayerAudioEffects::maxBoost; above 1 is boost.
    double volume() const { return m_volume; }
    void setVolume(double value);
    bool muted() const { return m_muted; }
    void setMuted(bool value);
    // Chosen speed, 0.1 … 4.
    double rate() const { return m_rate; }
    void setRate(double value);
    // Stage magnification, reported by the stage.
    double zoom() const { return m_zoom; }
    void setZoom(double value);
    // The control bar and overlays are shown.
    bool controlsVisible() const { return m_controlsVisible; }
    void setControlsVisible(bool value);
    // The window is in full screen.
    bool fullScreen() const { return m_fullScreen; }
    void setFullScreen(bool value);
    // The picture slideshow runs.
    bool slideshow() const { return m_slideshow; }
    void setSlideshow(bool value);
    // Short message over the picture.
    std::optional<QString> toast() const { return m_toast; }
    void setToast(const std::optional<QString>& value);
    // Shown instead of the media when it cannot be shown.
    std::optional<QString> failed() const { return m_failed; }
    void setFailed(const std::optional<QString>& value);
    // Shown while a stream is being prepared.
    std::optional<QString> preparing() const { return m_preparing; }
    void setPreparing(const std::optional<QString>& value);
    // 0, 90, 180 or 270, clockwise.
    int rotation() const { return m_rotation; }
    void setRotation(int value);
    // The speed/volume/equaliser panel is open.
    bool showAdjust() const { return m_showAdjust; }
    void setShowAdjust(bool value);
    // Equaliser enabled.
    bool eqOn() const { return m_eqOn; }
    void setEqOn(bool value);
    // Equaliser gains, dB.
    std::array<double, 10> eqBands() const { return m_eqBands; }
    void setEqBands(const std::array<double, 10>& value);
    // The matching preset's name or "Custom".
    QString eqPreset() const { return m_eqPreset; }
    void setEqPreset(const QString& value);
    // Keep the pitch when the speed changes.
    bool keepPitch() const { return m_keepPitch; }
    void setKeepPitch(bool value);
    // Boost and equaliser can act on the current item.
    bool effectsAvailable() const { return m_effectsAvailable; }
    void setEffectsAvailable(bool value);

    // files[index] when index is within files.
    std::optional<MediaEntry> entry() const;
    // "3 of 12"; empty below two entries. The window's subtitle.
    QString position() const;

Q_SIGNALS:
    void filesChanged();
    void indexChanged();
    void kindChanged();
    void playingChanged();
    void currentChanged();
    void durationChanged();
    void volumeChanged();
    void mutedChanged();
    void rateChanged();
    void zoomChanged();
    void controlsVisibleChanged();
    void fullScreenChanged();
    void slideshowChanged();
    void toastChanged();
    void failedChanged();
    void preparingChanged();
    void rotationChanged();
    void showAdjustChanged();
    void eqOnChanged();
    void eqBandsChanged();
    void eqPresetChanged();
    void keepPitchChanged();
    void effectsAvailableChanged();

private:
    QList<MediaEntry> m_files = {};
    int m_index = 0;
    PlayerMediaKind m_kind = PlayerMediaKind::video;
    bool m_playing = false;
    double m_current = 0;
    double m_duration = 0;
    double m_volume = 1.0;
    bool m_muted = false;
    double m_rate = 1.0;
    double m_zoom = 1.0;
    bool m_controlsVisible = true;
    bool m_fullScreen = false;
    bool m_slideshow = false;
    std::optional<QString> m_toast = std::nullopt;
    std::optional<QString> m_failed = std::nullopt;
    std::optional<QString> m_preparing = std::nullopt;
    int m_rotation = 0;
    bool m_showAdjust = false;
    bool m_eqOn = false;
    std::array<double, 10> m_eqBands = {};
    QString m_eqPreset = QStringLiteral("Flat");
    bool m_keepPitch = true;
    bool m_effectsAvailable = true;
};
