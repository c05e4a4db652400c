#pragma once

#include "media/audio/PlayerAudioEffects.h"

#include <QString>

#include <memory>

class MediaPlayerModel;
class MediaPlaybackEngine;

// A player window's sound settings: volume and boost, mute, the equaliser and its presets, and
// whether the pitch is kept at other speeds. It keeps them in the window's model and in the
// settings store, and hands them to the engine of the item playing and to the effects element
// that boosts and equalises. Main thread.
class PlayerSound {
public:
    // Reads the stored equaliser and pitch settings into `model`.
    explicit PlayerSound(MediaPlayerModel& model);

    // Shared with the effects element of every pipeline the window builds.
    std::shared_ptr<PlayerAudioEffects> effects() const { return m_effects; }

    // Hands the volume to `engine` (may be null) and gain and bands to the effects element.
    void apply(MediaPlaybackEngine* engine);
    // `volume` within what the item allows (boost only with effects); unmutes.
    void setVolume(double volume, MediaPlaybackEngine* engine);
    // Returns whether it is now muted.
    bool toggleMute(MediaPlaybackEngine* engine);
    void setKeepPitch(bool on, MediaPlaybackEngine* engine);
    void setEQ(bool on, MediaPlaybackEngine* engine);
    // A band outside 0 … 9 changes nothing.
    void setEQBand(int band, double db, MediaPlaybackEngine* engine);
    // A preset by name; false (and nothing changed) for an unknown name.
    bool applyPreset(const QString& name, MediaPlaybackEngine* engine);

private:
    MediaPlayerModel& m_model;
    std::shared_ptr<PlayerAudioEffects> m_effects;
};
