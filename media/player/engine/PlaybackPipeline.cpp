#include "media/player/engine/PlaybackPipeline.h"

#include "media/audio/PlayerAudioTapElement.h"

#include <gst/app/gstappsink.h>
#include <gst/pbutils/missing-plugins.h>
#include <gst/video/video.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// State changes, seeks and teardowns run on threads of their own: on a machine with two cores the
// shared pool's folder listings and picture decoding must never hold up play, pause or a seek.
// Several threads, so that one pipeline stuck going to NULL (a dead network source) does not
// hold up the next item. Stopped and joined when the application object goes away.
QThreadPool* pipelineThreads() {
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setObjectName(QStringLiteral("PlaybackPipeline"));
        // A thread blocked in a source that never opens is lost until it does; more threads than
        // a few such items keep the player working meanwhile.
        made->setMaxThreadCount(8);
        qAddPostRoutine([] { PlaybackPipeline::waitForWork(); });
        return made;
    }();
    return pool;
}

void nameThisThread() {
    thread_local bool named = false;
    if (named)
        return;
    named = true;
    QThread::currentThread()->setObjectName(QStringLiteral("PlaybackPipeline"));
    pthread_setname_np(pthread_self(), "qc-playback");
}

GstElement* make(const char* factory, const char* name = nullptr) {
    return gst_element_factory_make(factory, name);
}

// The audio filter: scaletempo (kept pitch), our effects element and our volume, in one bin.
// The volume is ours rather than playbin's soft volume, whose element playbin never frees.
GstElement* audioFilter(const MediaPlaybackEngine::Options& options, GstElement* volume) {
    std::vector<GstElement*> chain;
    if (options.keepPitch)
        if (GstElement* tempo = make("scaletempo"))
            chain.push_back(tempo);
    if (options.effects)
        if (GstElement* tap = PlayerAudioTapElement::createFilter(options.effects))
            chain.push_back(tap);
    if (volume)
        chain.push_back(volume);
    if (chain.empty())
        return nullptr;
    if (chain.size() == 1)
        return chain.front();
    GstElement* bin = gst_bin_new("audio-filter");
    for (GstElement* element : chain)
        gst_bin_add(GST_BIN(bin), element);
    for (size_t i = 1; i < chain.size(); ++i)
        gst_element_link(chain[i - 1], chain[i]);
    GstRef<GstPad> sink = GstRef<GstPad>::adopt(gst_element_get_static_pad(chain.front(), "sink"));
    GstRef<GstPad> src = GstRef<GstPad>::adopt(gst_element_get_static_pad(chain.back(), "src"));
    gst_element_add_pad(bin, gst_ghost_pad_new("sink", sink.get()));
    gst_element_add_pad(bin, gst_ghost_pad_new("src", src.get()));
    return bin;
}

GstElement* audioSink(const MediaPlaybackEngine::Options& options) {
    if (!options.audioSinkDescription.isEmpty()) {
        GError* error = nullptr;
        GstElement* sink =
            gst_parse_bin_from_description(options.audioSinkDescription.toUtf8().constData(), TRUE, &error);
        if (error)
            g_error_free(error);
        return sink;
    }
    if (MediaPlaybackEngine::hasSoundDevice())
        return make("autoaudiosink");
    // No sound device: the clock still runs, so playback goes on silently in real time.
    GstElement* sink = make("fakesink", MediaPlaybackEngine::silentSinkName);
    g_object_set(sink, "sync", TRUE, nullptr);
    return sink;
}

} // namespace

PlaybackPipeline::PlaybackPipeline(MediaPlaybackEngine* engine, quint64 generation,
                                   MediaPlaybackEngine::FrameHandler frames)
    : m_engine(engine)
    , m_generation(generation)
    , m_frames(std::move(frames)) {}

PlaybackPipeline::~PlaybackPipeline() {
    if (!m_playbin)
        return;
    gst_element_set_state(m_playbin.get(), GST_STATE_NULL);
    GstRef<GstBus> bus = GstRef<GstBus>::adopt(gst_element_get_bus(m_playbin.get()));
    gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
}

void PlaybackPipeline::build(const QUrl& url, const MediaPlaybackEngine::Options& options) {
    PlayerAudioTapElement::registerElement();
    m_playbin = GstRef<GstElement>::adopt(make("playbin"));
    if (!m_playbin)
        return;
    GstElement* playbin = m_playbin.get();

    GstElement* sink = make("appsink");
    // Caps are not GObjects: plain reference counting.
    GstCaps* caps = gst_caps_from_string("video/x-raw,format=BGRx");
    g_object_set(sink, "caps", caps, "sync", TRUE, "enable-last-sample", FALSE, "max-buffers", 2, "qos", TRUE,
                 nullptr);
    gst_caps_unref(caps);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink* appsink, gpointer self) {
        return newSample(GST_ELEMENT(appsink), self);
    };
    callbacks.new_preroll = [](GstAppSink* appsink, gpointer self) {
        return newPreroll(GST_ELEMENT(appsink), self);
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
    m_videoSink = GstRef<GstElement>::share(sink);
    watchSegments(sink);
    g_object_set(playbin, "video-sink", sink, nullptr);

    // Turns the picture by the file's orientation tag; passes frames through untouched otherwise.
    if (GstElement* flip = make("videoflip")) {
        gst_util_set_object_arg(G_OBJECT(flip), "video-direction", "auto");
        g_object_set(playbin, "video-filter", flip, nullptr);
    }
    if (GstElement* volume = make("volume")) {
        m_volume = GstRef<GstElement>::share(volume);
        m_volumeReady = volume;
        watchSegments(volume);
    }
    if (GstElement* filter = audioFilter(options, m_volume.get()))
        g_object_set(playbin, "audio-filter", filter, nullptr);
    if (GstElement* audio = audioSink(options))
        g_object_set(playbin, "audio-sink", audio, nullptr);
    // No subtitles drawn into the picture; no visualisation for songs.
    gint flags = 0;
    g_object_get(playbin, "flags", &flags, nullptr);
    flags &= ~((1 << 2) | (1 << 3) | (1 << 4)); // GST_PLAY_FLAG_TEXT | GST_PLAY_FLAG_VIS | _SOFT_VOLUME
    g_object_set(playbin, "flags", flags, nullptr);

    g_object_set(playbin, "uri", url.toString(QUrl::FullyEncoded).toUtf8().constData(), nullptr);
    GstRef<GstBus> bus = GstRef<GstBus>::adopt(gst_element_get_bus(playbin));
    gst_bus_set_sync_handler(bus.get(), &PlaybackPipeline::busSync, this, nullptr);
    m_videoSinkReady = m_videoSink.get();
    m_playbinReady = playbin;
    gst_element_set_state(playbin, GST_STATE_PAUSED);
}

void PlaybackPipeline::post(std::function<void(PlaybackPipeline&)> task) {
    std::lock_guard lock(m_queueLock);
    m_queue.push_back(std::move(task));
    if (m_draining)
        return;
    m_draining = true;
    pipelineThreads()->start([self = shared_from_this()] { self->drain(); });
}

bool PlaybackPipeline::waitForWork(int ms) {
    // Joins the threads too, so none is left running GStreamer code after the application.
    return pipelineThreads()->waitForDone(ms);
}

void PlaybackPipeline::drain() {
    nameThisThread();
    for (;;) {
        std::function<void(PlaybackPipeline&)> task;
        {
            std::lock_guard lock(m_queueLock);
            if (m_queue.empty()) {
                m_draining = false;
                return;
            }
            task = std::move(m_queue.front());
            m_queue.pop_front();
        }
        task(*this);
    }
}

void PlaybackPipeline::detach() {
    {
        std::lock_guard lock(m_relayLock);
        m_engine = nullptr;
    }
    m_detached = true;
    post([](PlaybackPipeline& pipeline) {
        if (pipeline.m_playbin)
            gst_element_set_state(pipeline.m_playbin.get(), GST_STATE_NULL);
    });
}

void PlaybackPipeline::seekRefused(quint64 serial) {
    // No seek will land: the frames from where the pipeline is are the ones to show.
    m_holdFrames = false;
    std::lock_guard lock(m_relayLock);
    MediaPlaybackEngine* engine = m_engine.data();
    if (!engine)
        return;
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
        engine, [engine, generation, serial] { engine->seekRefused(generation, serial); },
        Qt::QueuedConnection);
}

GstBusSyncReply PlaybackPipeline::busSync(GstBus*, GstMessage* message, gpointer data) {
    static_cast<PlaybackPipeline*>(data)->relayMessage(message);
    // A sync handler that drops a message owns it: left alone, every message would hold its
    // source, and through it the whole pipeline, its threads and its bus's sockets, for ever.
    gst_message_unref(message);
    return GST_BUS_DROP;
}

void PlaybackPipeline::relayMessage(GstMessage* message) {
    // Keep only what the engine reads; state changes of every element would flood the main thread.
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR:
    case GST_MESSAGE_EOS:
    case GST_MESSAGE_ASYNC_DONE:
    case GST_MESSAGE_TAG:
        break;
    case GST_MESSAGE_ELEMENT:
        if (!gst_is_missing_plugin_message(message))
            return;
        break;
    default:
        return;
    }
    if (m_detached)
        return;
    const quint64 generation = m_generation;
    quint64 seeks = 0;
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ASYNC_DONE) {
        // playbin announces a preroll with a sequence number of its own; the seek it ends is the
        // one whose number the sinks' newest segment carries. Any other preroll (the first, a
        // state change) lands no seek.
        std::lock_guard lock(m_seekLock);
        for (const auto& [sent, serial] : m_seeksSent)
            if (sent == m_segmentSeqnum)
                m_seeksLanded = std::max(m_seeksLanded, serial);
        seeks = m_seeksLanded;
    }
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ASYNC_DONE || GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
        // The engine reads the pipeline's facts and position when these arrive: asked for on the
        // work queue first, so the main thread finds them published. (The streaming thread that
        // posts them must not query the pipeline itself.)
        const std::shared_ptr<PlaybackPipeline> pipeline = weak_from_this().lock();
        if (!pipeline)
            return;
        const bool ended = GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
        pipeline->post([generation, seeks, ended](PlaybackPipeline& on) {
            const PipelineFacts facts = on.gather();
            on.relay([generation, seeks, ended, facts](MediaPlaybackEngine* engine) {
                if (ended)
                    engine->ended(generation);
                else
                    engine->prerolled(generation, seeks, facts);
            });
        });
        return;
    }
    std::lock_guard lock(m_relayLock);
    MediaPlaybackEngine* engine = m_engine.data();
    if (!engine)
        return;
    std::shared_ptr<GstMessage> held(gst_message_ref(message), gst_message_unref);
    QMetaObject::invokeMethod(
        engine, [engine, generation, held] { engine->handleMessage(generation, held.get()); },
        Qt::QueuedConnection);
}

void PlaybackPipeline::seekSent(guint32 seqnum, quint64 serial) {
    std::lock_guard lock(m_seekLock);
    m_seeksSent.emplace_back(seqnum, serial);
    // A few are plenty: a newer seek's preroll answers every older one.
    while (m_seeksSent.size() > 16)
        m_seeksSent.pop_front();
}

GstPadProbeReturn PlaybackPipeline::segmentSeen(GstPad*, GstPadProbeInfo* info, gpointer data) {
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (event && GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
        auto* self = static_cast<PlaybackPipeline*>(data);
        std::lock_guard lock(self->m_seekLock);
        self->m_segmentSeqnum = gst_event_get_seqnum(event);
        if (self->m_holdFrames) {
            for (const auto& [seqnum, serial] : self->m_seeksSent)
                if (seqnum == self->m_segmentSeqnum)
                    self->m_holdFrames = false;
        }
    }
    return GST_PAD_PROBE_OK;
}

void PlaybackPipeline::watchSegments(GstElement* element) {
    if (GstRef<GstPad> pad = GstRef<GstPad>::adopt(gst_element_get_static_pad(element, "sink")))
        gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &PlaybackPipeline::segmentSeen,
                          this, nullptr);
}

void PlaybackPipeline::relay(std::function<void(MediaPlaybackEngine* engine)> call) {
    std::lock_guard lock(m_relayLock);
    MediaPlaybackEngine* engine = m_engine.data();
    if (!engine)
        return;
    QMetaObject::invokeMethod(
        engine, [engine, call = std::move(call)] { call(engine); }, Qt::QueuedConnection);
}

void PlaybackPipeline::poll() {
    if (m_polling.exchange(true))
        return;
    post([](PlaybackPipeline& pipeline) {
        pipeline.publish();
        pipeline.m_polling = false;
    });
}

PlaybackPipeline::Published PlaybackPipeline::published() const {
    std::lock_guard lock(m_publishLock);
    return m_published;
}

void PlaybackPipeline::publish() {
    GstElement* playbin = m_playbinReady.load();
    if (!playbin || m_detached)
        return;
    gint64 position = -1;
    gint64 duration = -1;
    if (!gst_element_query_position(playbin, GST_FORMAT_TIME, &position) || position < 0)
        position = -1;
    if (!gst_element_query_duration(playbin, GST_FORMAT_TIME, &duration) || duration <= 0)
        duration = -1;
    std::lock_guard lock(m_publishLock);
    if (position >= 0)
        m_published.positionNs = position;
    if (duration > 0)
        m_published.durationNs = duration;
}

namespace {

QImage imageFromTags(const GstTagList* tags) {
    if (!tags)
        return {};
    for (const char* tag : {GST_TAG_IMAGE, GST_TAG_PREVIEW_IMAGE}) {
        GstSample* sample = nullptr;
        if (!gst_tag_list_get_sample(tags, tag, &sample))
            continue;
        QImage image;
        GstMapInfo map;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            image = QImage::fromData(map.data, int(map.size));
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
        if (!image.isNull())
            return image;
    }
    return {};
}

} // namespace

QImage PlaybackPipeline::artworkFromTags(const GstTagList* tags) {
    return imageFromTags(tags);
}

PipelineFacts PlaybackPipeline::gather() {
    PipelineFacts facts;
    GstElement* playbin = m_playbinReady.load();
    if (!playbin || m_detached)
        return facts;
    publish();
    facts.durationNs = published().durationNs;
    g_object_get(playbin, "n-video", &facts.videoStreams, "n-audio", &facts.audioStreams, nullptr);
    if (facts.videoStreams > 0 && m_videoSink) {
        GstRef<GstPad> pad = GstRef<GstPad>::adopt(gst_element_get_static_pad(m_videoSink.get(), "sink"));
        if (GstCaps* caps = pad ? gst_pad_get_current_caps(pad.get()) : nullptr) {
            GstVideoInfo info;
            if (gst_video_info_from_caps(&info, caps)) {
                // The sink's caps come after the orientation flip; widen by the pixel aspect.
                int width = info.width;
                if (info.par_n > 0 && info.par_d > 0 && info.par_n != info.par_d)
                    width = int(std::lround(double(width) * info.par_n / info.par_d));
                facts.videoSize = QSize(width, info.height);
                if (info.fps_d > 0)
                    facts.frameRate = double(info.fps_n) / info.fps_d;
            }
            gst_caps_unref(caps);
        }
    }
    if (facts.audioStreams > 0) {
        GstTagList* tags = nullptr;
        g_signal_emit_by_name(playbin, "get-audio-tags", 0, &tags);
        if (tags) {
            facts.audioArtwork = imageFromTags(tags);
            gst_tag_list_unref(tags);
        }
    }
    return facts;
}

GstFlowReturn PlaybackPipeline::newSample(GstElement* sink, gpointer self) {
    GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink));
    if (sample) {
        static_cast<PlaybackPipeline*>(self)->deliver(sample);
        gst_sample_unref(sample);
    }
    return GST_FLOW_OK;
}

GstFlowReturn PlaybackPipeline::newPreroll(GstElement* sink, gpointer self) {
    GstSample* sample = gst_app_sink_pull_preroll(GST_APP_SINK(sink));
    if (sample) {
        static_cast<PlaybackPipeline*>(self)->deliver(sample);
        gst_sample_unref(sample);
    }
    return GST_FLOW_OK;
}

namespace {
struct MappedSample {
    GstSample* sample;
    GstMapInfo map;
};
} // namespace

void PlaybackPipeline::deliver(GstSample* sample) {
    if (m_detached || !m_frames || m_holdFrames)
        return;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstVideoInfo info;
    if (!buffer || !gst_video_info_from_caps(&info, gst_sample_get_caps(sample)))
        return;
    auto* mapped = new MappedSample{gst_sample_ref(sample), {}};
    if (!gst_buffer_map(buffer, &mapped->map, GST_MAP_READ)) {
        gst_sample_unref(mapped->sample);
        delete mapped;
        return;
    }
    // The image reads the decoder's buffer in place; the last copy unmaps it.
    QImage image(
        mapped->map.data + GST_VIDEO_INFO_PLANE_OFFSET(&info, 0), GST_VIDEO_INFO_WIDTH(&info),
        GST_VIDEO_INFO_HEIGHT(&info), GST_VIDEO_INFO_PLANE_STRIDE(&info, 0), QImage::Format_RGB32,
        [](void* data) {
            auto* m = static_cast<MappedSample*>(data);
            gst_buffer_unmap(gst_sample_get_buffer(m->sample), &m->map);
            gst_sample_unref(m->sample);
            delete m;
        },
        mapped);
    MediaVideoFrame frame;
    frame.image = image;
    if (GST_VIDEO_INFO_PAR_N(&info) > 0 && GST_VIDEO_INFO_PAR_D(&info) > 0)
        frame.pixelAspect = double(GST_VIDEO_INFO_PAR_N(&info)) / GST_VIDEO_INFO_PAR_D(&info);
    if (GST_BUFFER_PTS_IS_VALID(buffer)) {
        const GstSegment* segment = gst_sample_get_segment(sample);
        const guint64 stream =
            segment ? gst_segment_to_stream_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer))
                    : GST_BUFFER_PTS(buffer);
        if (stream != GST_CLOCK_TIME_NONE) {
            frame.seconds = double(stream) / GST_SECOND;
            std::lock_guard lock(m_publishLock);
            m_published.frameNs = qint64(stream);
        }
    }
    m_frames(frame);
}
