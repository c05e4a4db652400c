/*
 * Starts and stops the engine and the transcoder of one entry. Each start first releases the one
 * before. Each release clears the stored pointer before it stops the object and defers its
 * deletion.
 */
#include "media/player/controller/PlayerEntryPlayback.h"

#include "media/player/controller/PlayerFrameRelay.h"
#include "media/player/engine/MediaPlaybackEngine.h"

PlayerEntryPlayback::PlayerEntryPlayback(const MediaEntry& entry, QObject* parent)
    : QObject(parent)
    , m_entry(entry) {}

PlayerEntryPlayback::~PlayerEntryPlayback() {
    releaseTranscoder();
    releaseEngine();
}

MediaPlaybackEngine*
PlayerEntryPlayback::startEngine(std::function<void(const MediaVideoFrame& frame)> present) {
    releaseEngine();
    auto* engine = new MediaPlaybackEngine;
    m_engine = engine;
    m_frames = std::make_shared<PlayerFrameRelay>(this, std::move(present));
    // The handler holds the relay by shared pointer, not `this`, so a frame that arrives after
    // release meets a stopped relay rather than a freed object.
    engine->setFrameHandler([relay = m_frames](const MediaVideoFrame& frame) { relay->push(frame); });
    return engine;
}

void PlayerEntryPlayback::releaseEngine() {
    if (m_frames) {
        m_frames->stop();
        m_frames.reset();
    }
    if (MediaPlaybackEngine* engine = m_engine.data()) {
        // Cleared first, so engine() already returns null while this engine closes.
        m_engine = nullptr;
        engine->disconnect();
        engine->close();
        // May be inside one of the engine's own signals.
        engine->deleteLater();
    }
}

quint64 PlayerEntryPlayback::framesPresented() const {
    // Zero before any start and after release, because the relay goes with the engine.
    return m_frames ? m_frames->presented() : 0;
}

PlaybackTranscoder* PlayerEntryPlayback::startTranscoder() {
    releaseTranscoder();
    m_transcoder = new PlaybackTranscoder;
    return m_transcoder.data();
}

void PlayerEntryPlayback::releaseTranscoder() {
    if (PlaybackTranscoder* transcoder = m_transcoder.data()) {
        m_transcoder = nullptr;
        transcoder->stop();
        transcoder->deleteLater();
    }
}
