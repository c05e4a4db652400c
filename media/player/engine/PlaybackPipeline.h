#pragma once

#include "media/gst/GstRef.h"
#include "media/player/engine/MediaPlaybackEngine.h"
#include "media/player/engine/PipelineFacts.h"

#include <gst/gst.h>

#include <QPointer>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

// One playbin for one item of the engine, and the serial work queue its state changes and seeks
// run on (tasks drain on the player's own pipeline threads, one at a time, in order). The engine
// holds it through a shared pointer and so does every queued task, so the last task of a closed
// item tears it down off the main thread. Bus messages are turned, on the thread that posts them,
// into queued calls to the engine carrying this pipeline's generation; after detach() nothing
// more reaches the engine and no frame reaches the frame handler.
//
// The main thread never calls into playbin: a source blocked in open() (a FIFO, a share whose
// server stopped answering) holds playbin's locks, and a position query would wait with it. What
// the main thread reads (position, duration, the facts of the check) is asked on the work queue
// and published here.
class PlaybackPipeline : public std::enable_shared_from_this<PlaybackPipeline> {
public:
    PlaybackPipeline(MediaPlaybackEngine* engine, quint64 generation,
                     MediaPlaybackEngine::FrameHandler frames);
    ~PlaybackPipeline();
    PlaybackPipeline(const PlaybackPipeline&) = delete;
    PlaybackPipeline& operator=(const PlaybackPipeline&) = delete;

    // Worker: builds playbin for the URL and starts prerolling to PAUSED.
    void build(const QUrl& url, const MediaPlaybackEngine::Options& options);
    // Runs `task` on the work queue after every task posted before it.
    void post(std::function<void(PlaybackPipeline& pipeline)> task);
    // Main thread: the engine forgets this item; the pipeline goes to NULL on the work queue.
    void detach();
    // Worker: GStreamer refused the seek numbered `serial`; the engine hears of it on the main
    // thread (no preroll follows a refused seek, so nothing else would answer it).
    void seekRefused(quint64 serial);
    // Main thread, before the first post: a pipeline built to return to a place shows no frame
    // until the first seek sent to it has landed, so the item never flashes its beginning.
    void holdFramesUntilSeek() { m_holdFrames = true; }
    // Waits for every pipeline task of the process (at application exit; tests), for at most
    // `ms` milliseconds: a thread blocked in a source that never answers is left behind rather
    // than holding up the exit.
    static bool waitForWork(int ms = 5000);
    // Worker: asks playbin for its position and duration and publishes them.
    void publish();
    // Worker: the facts the check and the main thread's readers need, published too.
    PipelineFacts gather();
    // Any thread: the newest published values.
    struct Published {
        // Nanoseconds; negative while unknown.
        qint64 positionNs = -1;
        qint64 durationNs = -1;
        // The time of the newest video frame handed to the sink; negative before the first.
        qint64 frameNs = -1;
    };
    Published published() const;
    // Main thread: posts a publish() unless one is still waiting on the work queue.
    void poll();
    // The first picture in `tags` (a song's cover); null without one. Any thread.
    static QImage artworkFromTags(const GstTagList* tags);

    // Null until build() has run on the work queue; any thread.
    GstElement* playbin() const { return m_playbinReady.load(); }
    GstElement* videoSink() const { return m_videoSinkReady.load(); }
    // The item's volume stage (0 … 1); null until build() has run.
    GstElement* volume() const { return m_volumeReady.load(); }
    quint64 generation() const { return m_generation; }
    // Worker: the seek numbered `serial` was sent with GStreamer's sequence number `seqnum`.
    void seekSent(guint32 seqnum, quint64 serial);

private:
    static GstBusSyncReply busSync(GstBus* bus, GstMessage* message, gpointer self);
    // Streaming thread: hands what the engine reads of `message` on (the caller keeps it).
    void relayMessage(GstMessage* message);
    static GstFlowReturn newSample(GstElement* sink, gpointer self);
    static GstFlowReturn newPreroll(GstElement* sink, gpointer self);
    // Streaming threads: a segment reaching a sink carries the sequence number of the seek that
    // made it.
    static GstPadProbeReturn segmentSeen(GstPad* pad, GstPadProbeInfo* info, gpointer self);
    void watchSegments(GstElement* element);
    void deliver(GstSample* sample);
    void drain();
    // Worker: `call` runs on the main thread with the engine, unless it was detached meanwhile.
    void relay(std::function<void(MediaPlaybackEngine* engine)> call);

    std::mutex m_relayLock;
    QPointer<MediaPlaybackEngine> m_engine; // guarded by m_relayLock
    const quint64 m_generation;
    MediaPlaybackEngine::FrameHandler m_frames;
    std::atomic<bool> m_detached{false};
    GstRef<GstElement> m_playbin;
    GstRef<GstElement> m_videoSink;
    GstRef<GstElement> m_volume;
    // Published once build() is done, for the main thread's queries.
    std::atomic<GstElement*> m_playbinReady{nullptr};
    std::atomic<GstElement*> m_videoSinkReady{nullptr};
    std::atomic<GstElement*> m_volumeReady{nullptr};

    // The last seeks sent, by sequence number, the number of the newest segment the sinks saw,
    // and the newest seek landed.
    std::mutex m_seekLock;
    std::deque<std::pair<guint32, quint64>> m_seeksSent;
    guint32 m_segmentSeqnum = GST_SEQNUM_INVALID;
    quint64 m_seeksLanded = 0;
    std::atomic<bool> m_holdFrames{false};

    mutable std::mutex m_publishLock;
    Published m_published; // guarded by m_publishLock
    std::atomic<bool> m_polling{false};

    std::mutex m_queueLock;
    std::deque<std::function<void(PlaybackPipeline&)>> m_queue;
    bool m_draining = false;
};
