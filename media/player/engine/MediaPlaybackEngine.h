#pragma once

#include "media/audio/PlayerAudioEffects.h"
#include "media/player/engine/PipelineFacts.h"
#include "media/player/stage/MediaVideoFrame.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

typedef struct _GstMessage GstMessage;
typedef struct _GstElement GstElement;

class PlaybackPipeline;

// The player's media engine over GStreamer's playbin: one item at a time, video into an appsink
// as BGRx frames turned by the orientation tag, audio through playbin's audio-filter (scaletempo
// while the pitch is kept, then our effects element), and a clock-synchronised fakesink when the
// machine has no sound device. The engine is a main-thread object; every GStreamer state change
// runs on the engine's own worker thread, and every bus message reaches the main thread tagged
// with the generation of the item it is about, so an answer about an item already closed is
// dropped. Signals are emitted on the main thread, only for the current item. The main thread
// never calls into GStreamer here: position, duration and the check's facts are published by the
// pipeline's thread, so a source that does not answer never holds up the window.
class MediaPlaybackEngine : public QObject {
    Q_OBJECT

public:
    // What open() needs besides the URL.
    struct Options {
        bool keepPitch = true;
        // Shared with the effects element in the pipeline; none plays without effects.
        std::shared_ptr<const PlayerAudioEffects> effects;
        // Tests: a GStreamer launch line for the audio sink ("appsink name=…"); empty picks the
        // sound device, or a synchronised fakesink without one.
        QString audioSinkDescription;
    };

    // The answer of the "playable" check, once per open().
    struct Check {
        // Prerolled to PAUSED with a decoder for every selected stream.
        bool playable = false;
        // GStreamer's reason when not playable (for the log, not for the user).
        QString error;
        // Seconds; 0 when unknown (a growing stream).
        double duration = 0;
        bool hasVideo = false;
        bool hasAudio = false;
        // The video's size with its orientation tag applied; invalid without video.
        QSize videoSize;
        // The first picture in the tags (a song's cover); null without one.
        QImage artwork;
    };

    enum class SeekMode {
        // Lands exactly on the position (GST_SEEK_FLAG_ACCURATE).
        exact,
        // The nearest key frame (KEY_UNIT + SNAP_NEAREST); for scrubbing.
        tolerant,
    };
    using SeekDone = std::function<void(bool ok)>;
    using FrameHandler = std::function<void(const MediaVideoFrame& frame)>;

    explicit MediaPlaybackEngine(QObject* parent = nullptr);
    // Closes the item; the pipeline is torn down on the worker thread.
    ~MediaPlaybackEngine() override;

    // Streaming thread: every new frame. Set before open(); the handler must be thread-safe.
    void setFrameHandler(FrameHandler handler);

    // Closes any item and starts prerolling `url` to PAUSED; `checked` answers.
    void open(const QUrl& url, const Options& options);
    // Leaves the item: nothing about it is reported any more.
    void close();
    bool isOpen() const;
    QUrl url() const { return m_url; }

    // Plays at `rate` (0.1 … 4). A rate change on a running item is a flushing seek at the
    // current position.
    void play(double rate);
    void pause();
    // Not paused: the rate last given to play(), else 0.
    double rate() const { return m_playing ? m_rate : 0; }
    bool isPlaying() const { return m_playing; }
    // Played to its end and not moved since: play() starts it again from the beginning.
    bool isEnded() const { return m_ended; }
    // Ended and resting: the pipeline let go of its decoders and buffers (READY); the next play,
    // seek or step builds it again at its place.
    bool isResting() const { return m_resting; }

    // Seconds; the newest position the pipeline published (a tenth of a second old at most while
    // it answers), the target of a seek while one runs, 0 before the first.
    double position() const;
    // Seconds; 0 while unknown.
    double duration() const;

    // `done` is called on the main thread when the seek's new position prerolled (true) or the
    // seek was refused (false); never after the item was closed.
    void seek(double seconds, SeekMode mode, SeekDone done = {});
    // Pauses and moves by whole frames: forward by step events, backward by an exact seek one
    // frame back.
    void step(int frames);

    // Scaletempo in the audio filter or not; applied by rebuilding the item at its position
    // (also while the check is still running). The item keeps playing, and seeks asked for
    // before or during the rebuild are answered once it has returned to its place.
    void setKeepPitch(bool on);
    bool keepPitch() const { return m_options.keepPitch; }
    // The sink's volume, 0 … 1 (boost happens in the effects element).
    void setVolume(double volume);
    void setMuted(bool muted);

    // Known after the check.
    const Check& check() const { return m_check; }
    // The frame rate of the video, frames per second; 0 when unknown.
    double frameRate() const;

    // Tests: an element of the current pipeline by name (a new reference), or null.
    GstElement* findElementForTesting(const char* name) const;
    // Tests: the GstState the current pipeline is in now (no wait for a change under way).
    int stateForTesting() const;

    // Whether this machine has a sound device GStreamer can open (checked once per process).
    static bool hasSoundDevice();
    // The name of the audio sink that plays silently without a sound device.
    static constexpr const char* silentSinkName = "silent-audio-sink";

Q_SIGNALS:
    void checked(const MediaPlaybackEngine::Check& check);
    void endOfStream();
    // A runtime error after the check (the item stops).
    void failed(const QString& error);
    // The playing state changed (play, pause, end).
    void playingChanged(bool playing);
    // A seek was asked for / has landed (tests and benchmarks watch them).
    void seekStarted(double seconds, MediaPlaybackEngine::SeekMode mode);
    void seekLanded(double seconds, MediaPlaybackEngine::SeekMode mode, bool ok);

private:
    friend class PlaybackPipeline;
    // A bus message of the item `generation` (errors, tags, missing plugins).
    void handleMessage(quint64 generation, GstMessage* message);
    // The item `generation` prerolled (its check, a seek or a rebuild) with `facts`; every seek
    // numbered up to `seeksLanded` has landed.
    void prerolled(quint64 generation, quint64 seeksLanded, const PipelineFacts& facts);
    // The item `generation` played to its end.
    void ended(quint64 generation);
    // The work queue of the item `generation` could not start the seek numbered `serial`.
    void seekRefused(quint64 generation, quint64 serial);
    // A new pipeline for m_url and m_options (the old one, if any, is let go); `holdFrames` when
    // it is going back to a place, so that it shows nothing before it is there.
    void startPipeline(bool holdFrames = false);
    void rebuild();
    // An ended item gives its memory back (an 8K decoder holds most of a gigabyte).
    void rest();
    // A resting item gets a pipeline again, at the place it rested at.
    void wake();
    // Posts a flushing seek numbered `serial` to the work queue.
    void postSeek(quint64 serial, double seconds, SeekMode mode, double rate);
    void finishCheck();
    void restore();
    // The newest published position, when there is one.
    void readPosition();
    void finishSeeks(quint64 seeksLanded, bool ok);
    void applyVolume();

    struct PendingSeek {
        quint64 serial;
        double seconds;
        SeekMode mode;
        SeekDone done;
    };
    // Takes the pending seeks `which` picks and answers them, oldest first.
    void answerSeeks(const std::function<bool(const PendingSeek&)>& which, bool ok);
    // Rebuilding for a pitch change: where and how the item is to be once the new pipeline has
    // prerolled. Play, pause and seeks asked for meanwhile only change it.
    struct Restore {
        double seconds;
        bool playing;
        // Return to `seconds` (false: the item was never moved and starts where it starts).
        bool seek;
    };

    std::shared_ptr<PlaybackPipeline> m_pipeline;
    std::vector<PendingSeek> m_seeks;
    quint64 m_seekSerial = 0;
    bool m_checked = false;
    bool m_missingPlugin = false;
    QString m_error;
    QImage m_tagArtwork;
    PipelineFacts m_facts;
    // Asks the pipeline to publish its position while an item is open.
    QTimer m_poll;
    std::optional<Restore> m_restore;
    double m_lastPosition = 0;
    // The place of the newest seek until it has landed.
    std::optional<double> m_seekTarget;
    // The rate of the pipeline's current segment (play() at another rate seeks).
    double m_segmentRate = 1.0;
    FrameHandler m_frameHandler;
    Options m_options;
    QUrl m_url;
    Check m_check;
    quint64 m_generation = 0;
    double m_rate = 1.0;
    bool m_playing = false;
    bool m_ended = false;
    bool m_resting = false;
    double m_volume = 1.0;
    bool m_muted = false;
};
