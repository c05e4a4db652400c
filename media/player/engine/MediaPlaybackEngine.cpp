#include "media/player/engine/MediaPlaybackEngine.h"

MediaPlaybackEngine::MediaPlaybackEngine(QObject* parent)
    : QObject(parent) {}
MediaPlaybackEngine::~MediaPlaybackEngine() = default;
void MediaPlaybackEngine::setFrameHandler(FrameHandler handler) {
    m_frameHandler = std::move(handler);
}
void MediaPlaybackEngine::open(const QUrl& url, const Options& options) {
    m_url = url;
    m_options = options;
}
void MediaPlaybackEngine::close() {}
bool MediaPlaybackEngine::isOpen() const {
    return false;
}
void MediaPlaybackEngine::play(double rate) {
    m_rate = rate;
    m_playing = true;
}
void MediaPlaybackEngine::pause() {
    m_playing = false;
}
double MediaPlaybackEngine::position() const {
    return 0;
}
double MediaPlaybackEngine::duration() const {
    return m_check.duration;
}
void MediaPlaybackEngine::seek(double, SeekMode, SeekDone) {}
void MediaPlaybackEngine::step(int) {}
void MediaPlaybackEngine::setKeepPitch(bool on) {
    m_options.keepPitch = on;
}
void MediaPlaybackEngine::setVolume(double volume) {
    m_volume = volume;
}
void MediaPlaybackEngine::setMuted(bool muted) {
    m_muted = muted;
}
double MediaPlaybackEngine::frameRate() const {
    return 0;
}
bool MediaPlaybackEngine::hasSoundDevice() {
    return false;
}
void MediaPlaybackEngine::handleMessage(quint64, int, const QVariant&) {}
