/*
 * Each change writes the window's model first and stores the equaliser and pitch settings, though
 * not volume or mute. It then calls apply(), which splits the volume between the engine and the
 * shared effects element.
 */
#include "media/player/controller/PlayerSound.h"

#include "media/player/controller/MediaPlayerModel.h"
#include "media/player/engine/MediaPlaybackEngine.h"
#include "media/player/logic/PlayerRules.h"
#include "media/settings/MediaPlayerSettings.h"

#include <algorithm>
#include <array>

namespace {

// Converts the model's double gains to the effects element's floats, wrapped in an optional so
// apply() can pass none when the equaliser is off.
std::optional<PlayerAudioEffects::Bands> toBands(const std::array<double, 10>& bands) {
    PlayerAudioEffects::Bands out{};
    for (int i = 0; i < 10; ++i)
        out[i] = float(bands[i]);
    return out;
}

} // namespace

PlayerSound::PlayerSound(MediaPlayerModel& model)
    : m_model(model)
    , m_effects(std::make_shared<PlayerAudioEffects>()) {
    m_model.setEqOn(MediaPlayerSettings::eqOn());
    m_model.setEqBands(MediaPlayerSettings::eqBands());
    m_model.setEqPreset(MediaPlayerSettings::eqPreset());
    m_model.setKeepPitch(MediaPlayerSettings::keepPitch());
    // Hands the loaded settings to the effects element before any engine exists.
    apply(nullptr);
}

void PlayerSound::apply(MediaPlaybackEngine* engine) {
    // Volume 1.5 gives the engine 1.0 and the effects gain 1.5; volume 0.4 gives the engine 0.4
    // and the gain 1.0.
    if (engine)
        engine->setVolume(std::min(m_model.volume(), 1.0));
    // Boost above 100 % happens only in the effects element.
    m_effects->setGain(float(std::max(m_model.volume(), 1.0)));
    m_effects->setBands(m_model.eqOn() ? toBands(m_model.eqBands()) : std::nullopt);
}

void PlayerSound::setVolume(double volume, MediaPlaybackEngine* engine) {
    // When the item has no effects, the ceiling is 1.0, so no boost is possible.
    const double most = m_model.effectsAvailable() ? PlayerAudioEffects::maxBoost : 1.0;
    m_model.setVolume(PlayerRules::limitVolume(volume, most));
    // Any volume change unmutes, both in the model and in the engine.
    m_model.setMuted(false);
    if (engine)
        engine->setMuted(false);
    apply(engine);
}

bool PlayerSound::toggleMute(MediaPlaybackEngine* engine) {
    const bool muted = !m_model.muted();
    m_model.setMuted(muted);
    if (engine)
        engine->setMuted(muted);
    return muted;
}

void PlayerSound::setKeepPitch(bool on, MediaPlaybackEngine* engine) {
    m_model.setKeepPitch(on);
    MediaPlayerSettings::setKeepPitch(on);
    if (engine)
        engine->setKeepPitch(on);
}

void PlayerSound::setEQ(bool on, MediaPlaybackEngine* engine) {
    m_model.setEqOn(on);
    MediaPlayerSettings::setEqOn(on);
    apply(engine);
}

void PlayerSound::setEQBand(int band, double db, MediaPlaybackEngine* engine) {
    if (band < 0 || band >= PlayerAudioEffects::bandCount)
        return;
    // Editing one band switches the equaliser on and renames the preset to whatever the new gains
    // match.
    auto bands = m_model.eqBands();
    bands[band] = PlayerRules::eqBand(db);
    m_model.setEqBands(bands);
    m_model.setEqPreset(PlayerRules::presetName(bands));
    if (!m_model.eqOn()) {
        m_model.setEqOn(true);
        MediaPlayerSettings::setEqOn(true);
    }
    MediaPlayerSettings::setEqBands(bands);
    MediaPlayerSettings::setEqPreset(m_model.eqPreset());
    apply(engine);
}

bool PlayerSound::applyPreset(const QString& name, MediaPlaybackEngine* engine) {
    const auto preset = PlayerRules::preset(name);
    if (!preset)
        return false;
    std::array<double, 10> bands{};
    for (int i = 0; i < 10; ++i)
        bands[i] = double(preset->bands[i]);
    m_model.setEqBands(bands);
    m_model.setEqPreset(name);
    // Choosing Flat leaves the equaliser's on/off state as it was; any other preset switches it
    // on.
    if (name != QLatin1String("Flat"))
        m_model.setEqOn(true);
    MediaPlayerSettings::setEqBands(bands);
    MediaPlayerSettings::setEqPreset(name);
    MediaPlayerSettings::setEqOn(m_model.eqOn());
    apply(engine);
    return true;
}
