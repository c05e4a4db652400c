#include "media/player/controller/MediaPlayerController.h"

#include "media/player/logic/PlayerRules.h"

MediaPlayerController::MediaPlayerController(const QList<MediaEntry>& entries, int index, QObject* parent)
    : QObject(parent)
    , m_model(new MediaPlayerModel(this))
    , m_audio(std::make_shared<PlayerAudioEffects>()) {
    m_model->setFiles(entries);
    m_model->setIndex(index);
}
MediaPlayerController::~MediaPlayerController() = default;
void MediaPlayerController::attach(MediaStage* stage, MediaPlayerWindow* window) {
    m_stage = stage;
    m_window = window;
}
void MediaPlayerController::start() {}
void MediaPlayerController::togglePlay() {}
void MediaPlayerController::toggleSlideshow() {}
void MediaPlayerController::step(int) {}
void MediaPlayerController::seekBy(double) {}
void MediaPlayerController::seekTo(double) {}
void MediaPlayerController::beginScrub() {}
void MediaPlayerController::scrubTo(double) {}
void MediaPlayerController::endScrub() {}
void MediaPlayerController::scrollSeek(const Scroll&) {}
void MediaPlayerController::frameStep(int) {}
void MediaPlayerController::setVolume(double, bool) {}
void MediaPlayerController::toggleMute() {}
void MediaPlayerController::setRate(double) {}
void MediaPlayerController::stepRate(bool) {}
void MediaPlayerController::setKeepPitch(bool) {}
void MediaPlayerController::setEQ(bool) {}
void MediaPlayerController::setEQBand(int, double) {}
void MediaPlayerController::applyPreset(const QString&) {}
QString MediaPlayerController::volumeText() const {
    return PlayerRules::volumeText(m_model->volume());
}
void MediaPlayerController::applyAudio() {}
void MediaPlayerController::rotateBy(int) {}
void MediaPlayerController::setRotation(int) {}
void MediaPlayerController::toggleFullScreen() {}
void MediaPlayerController::resetZoom() {}
void MediaPlayerController::zoomBy(double) {}
void MediaPlayerController::zoomChanged(double zoom) {
    m_model->setZoom(zoom);
}
void MediaPlayerController::setShowAdjust(bool open) {
    m_model->setShowAdjust(open);
}
void MediaPlayerController::trashCurrent() {}
void MediaPlayerController::revealInFinder() {}
void MediaPlayerController::showToast(const QString& text) {
    m_model->setToast(text);
}
void MediaPlayerController::showControls() {}
void MediaPlayerController::refocus() {}
void MediaPlayerController::windowClosed() {}
void MediaPlayerController::fullScreenChanged(bool fullScreen) {
    m_model->setFullScreen(fullScreen);
}
bool MediaPlayerController::handleKey(int, Qt::KeyboardModifiers, const QString&) {
    return false;
}
QString MediaPlayerController::clock(double seconds) {
    return PlayerRules::clock(seconds);
}
