#pragma once

#include "media/entries/MediaEntry.h"
#include "media/player/stage/MediaVideoFrame.h"
#include "media/transcode/PlaybackTranscoder.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class MediaPlaybackEngine;
class PlayerFrameRelay;

// Everything the player builds for the video or song it plays: the engine, the relay that brings
// its frames to the stage, the transcoder and its answer. One per entry played, owned by the
// controller and destroyed when the player leaves the entry, which stops and lets go of all of
// it; a late answer about the entry then finds nothing to reach. Main thread.
class PlayerEntryPlayback : public QObject {
    Q_OBJECT

public:
    PlayerEntryPlayback(const MediaEntry& entry, QObject* parent);
    // Stops the transcoder and closes the engine.
    ~PlayerEntryPlayback() override;

    const MediaEntry& entry() const { return m_entry; }

    // The engine of a start (for the stream or the file itself), its frames handed to `present`
    // on the main thread. Any engine before is released first.
    MediaPlaybackEngine* startEngine(std::function<void(const MediaVideoFrame& frame)> present);
    MediaPlaybackEngine* engine() const { return m_engine.data(); }
    // Closes the engine (GStreamer could not play the file; the transcoder may try).
    void releaseEngine();
    // Frames handed to the stage so far by the current engine.
    quint64 framesPresented() const;

    PlaybackTranscoder* startTranscoder();
    PlaybackTranscoder* transcoder() const { return m_transcoder.data(); }
    void releaseTranscoder();

    // The transcoder's answer, while its stream plays.
    std::optional<PlaybackTranscoder::Ready> known;
    // The file goes through the transcoder once if GStreamer cannot play it.
    bool fallback = false;
    // The converted stream's playlist; none for direct playback.
    std::optional<QString> streamPlaylist() const {
        return known ? std::optional<QString>(known->playlist) : std::nullopt;
    }

private:
    MediaEntry m_entry;
    QPointer<MediaPlaybackEngine> m_engine;
    std::shared_ptr<PlayerFrameRelay> m_frames;
    QPointer<PlaybackTranscoder> m_transcoder;
};
