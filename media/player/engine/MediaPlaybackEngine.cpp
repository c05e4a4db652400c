#include "media/player/engine/MediaPlaybackEngine.h"

#include "media/gst/GstStartup.h"
#include "media/player/engine/PlaybackPipeline.h"

#include <gst/pbutils/missing-plugins.h>
#include <gst/video/video.h>

#include <malloc.h>

#include <cmath>
#include <mutex>

namespace {

constexpr double kNs = double(GST_SECOND);

gint64 toNs(double seconds) {
    return gint64(std::llround(std::max(seconds, 0.0) * kNs));
}

// `ns`, or the end of what the pipeline can seek to when `ns` lies past it. A growing HLS playlist
// (a stream still being converted) is seekable only up to three segments before its newest one:
// GStreamer moves a tolerant seek past that back to the end, but refuses an exact one.
gint64 withinSeekRange(GstElement* playbin, gint64 ns) {
    GstQuery* query = gst_query_new_seeking(GST_FORMAT_TIME);
    if (gst_element_query(playbin, query)) {
        gboolean seekable = FALSE;
        gint64 start = -1;
        gint64 end = -1;
        gst_query_parse_seeking(query, nullptr, &seekable, &start, &end);
        if (seekable && start >= 0 && end > start && ns > end)
            ns = end;
    }
    gst_query_unref(query);
    return ns;
}

} // namespace

MediaPlaybackEngine::MediaPlaybackEngine(QObject* parent)
    : QObject(parent) {
    qRegisterMetaType<MediaVideoFrame>();
    m_poll.setInterval(100);
    connect(&m_poll, &QTimer::timeout, this, [this] {
        if (m_pipeline)
            m_pipeline->poll();
    });
}

MediaPlaybackEngine::~MediaPlaybackEngine() {
    close();
}

void MediaPlaybackEngine::setFrameHandler(FrameHandler handler) {
    m_frameHandler = std::move(handler);
}

void MediaPlaybackEngine::open(const QUrl& url, const Options& options) {
    close();
    m_url = url;
    m_options = options;
    m_check = {};
    m_checked = false;
    m_tagArtwork = {};
    m_facts = {};
    m_ended = false;
    m_resting = false;
    m_lastPosition = 0;
    m_seekTarget.reset();
    startPipeline();
}

void MediaPlaybackEngine::startPipeline(bool holdFrames) {
    if (m_pipeline) {
        m_pipeline->detach();
        m_pipeline.reset();
    }
    m_missingPlugin = false;
    m_resting = false;
    m_error.clear();
    m_seekSerial = 0;
    m_segmentRate = 1.0;
    m_pipeline = std::make_shared<PlaybackPipeline>(this, ++m_generation, m_frameHandler);
    if (holdFrames)
        m_pipeline->holdFramesUntilSeek();
    const QUrl url = m_url;
    const Options options = m_options;
    const double volume = m_muted ? 0 : m_volume;
    m_pipeline->post([url, options, volume](PlaybackPipeline& pipeline) {
        // GStreamer starts here, off the main thread: its first start scans every plugin.
        if (!GstStartup::ensure())
            return;
        pipeline.build(url, options);
        if (pipeline.volume())
            g_object_set(pipeline.volume(), "volume", volume, nullptr);
    });
    m_poll.start();
}

void MediaPlaybackEngine::close() {
    ++m_generation;
    m_poll.stop();
    if (m_pipeline) {
        m_pipeline->detach();
        m_pipeline.reset();
    }
    m_seeks.clear();
    m_restore.reset();
    if (m_playing) {
        m_playing = false;
        Q_EMIT playingChanged(false);
    }
}

bool MediaPlaybackEngine::isOpen() const {
    return m_pipeline != nullptr;
}

void MediaPlaybackEngine::play(double rate) {
    if (!m_pipeline)
        return;
    m_rate = rate;
    wake();
    // An item that played to its end starts again from its beginning: playing on from the end
    // would do nothing at all, whatever position was last published (a decoder that could not
    // keep up, say with 8K video, publishes one far behind the end).
    if (m_ended)
        seek(0, SeekMode::exact);
    if (m_restore) {
        // The new pipeline starts playing once it is back at its place.
        m_restore->playing = true;
    } else {
        // A new rate is a flushing seek at the current position (the one being sought, if any).
        if (std::abs(m_segmentRate - rate) > 1e-6) {
            const double position = this->position();
            m_segmentRate = rate;
            m_seekTarget = position;
            postSeek(++m_seekSerial, position, SeekMode::exact, rate);
        }
        m_pipeline->post([](PlaybackPipeline& pipeline) {
            if (pipeline.playbin())
                gst_element_set_state(pipeline.playbin(), GST_STATE_PLAYING);
        });
    }
    if (!m_playing) {
        m_playing = true;
        Q_EMIT playingChanged(true);
    }
}

void MediaPlaybackEngine::pause() {
    if (!m_pipeline)
        return;
    if (m_restore) {
        m_restore->playing = false;
    } else {
        m_pipeline->post([](PlaybackPipeline& pipeline) {
            if (pipeline.playbin())
                gst_element_set_state(pipeline.playbin(), GST_STATE_PAUSED);
        });
    }
    if (m_playing) {
        m_playing = false;
        Q_EMIT playingChanged(false);
    }
}

double MediaPlaybackEngine::position() const {
    // While a seek runs the pipeline still reports the old place.
    if (m_seekTarget)
        return *m_seekTarget;
    const_cast<MediaPlaybackEngine*>(this)->readPosition();
    return m_lastPosition;
}

void MediaPlaybackEngine::readPosition() {
    // A rebuilt pipeline publishes nothing until it is back at its place, so the place kept
    // stands until then, and so does the place an ended item rests at.
    if (!m_pipeline || m_restore || m_resting)
        return;
    const PlaybackPipeline::Published published = m_pipeline->published();
    if (published.positionNs >= 0)
        m_lastPosition = double(published.positionNs) / kNs;
}

double MediaPlaybackEngine::duration() const {
    if (m_pipeline && m_checked && !m_restore) {
        const qint64 ns = m_pipeline->published().durationNs;
        if (ns > 0)
            return double(ns) / kNs;
    }
    return m_check.duration;
}

void MediaPlaybackEngine::seek(double seconds, SeekMode mode, SeekDone done) {
    if (!m_pipeline) {
        return;
    }
    wake();
    m_ended = false;
    m_lastPosition = std::max(seconds, 0.0);
    m_seekTarget = m_lastPosition;
    const quint64 serial = ++m_seekSerial;
    m_seeks.push_back({serial, m_lastPosition, mode, std::move(done)});
    const double target = m_lastPosition;
    Q_EMIT seekStarted(target, mode);
    if (!m_pipeline)
        return;
    if (m_restore) {
        // The new pipeline is not there yet: it goes to the newest place once it has prerolled,
        // and that answers this seek.
        m_restore->seconds = target;
        m_restore->seek = true;
        return;
    }
    postSeek(serial, target, mode, m_segmentRate);
}

void MediaPlaybackEngine::postSeek(quint64 serial, double seconds, SeekMode mode, double rate) {
    const GstSeekFlags flags =
        mode == SeekMode::exact
            ? GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE)
            : GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT | GST_SEEK_FLAG_SNAP_NEAREST);
    m_pipeline->post([serial, seconds, flags, rate](PlaybackPipeline& pipeline) {
        GstElement* playbin = pipeline.playbin();
        if (!playbin) {
            pipeline.seekRefused(serial);
            return;
        }
        GstEvent* seek = gst_event_new_seek(rate, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET,
                                            withinSeekRange(playbin, toNs(seconds)), GST_SEEK_TYPE_NONE,
                                            GST_CLOCK_TIME_NONE);
        pipeline.seekSent(gst_event_get_seqnum(seek), serial);
        // A source that cannot seek (a pipe, a server without ranges) says no here, and then no
        // preroll follows that would answer the seek.
        if (!gst_element_send_event(playbin, seek))
            pipeline.seekRefused(serial);
    });
}

void MediaPlaybackEngine::step(int frames) {
    if (!m_pipeline || frames == 0)
        return;
    wake();
    pause();
    if (frames > 0) {
        m_pipeline->post([frames](PlaybackPipeline& pipeline) {
            if (pipeline.playbin())
                gst_element_send_event(
                    pipeline.playbin(),
                    gst_event_new_step(GST_FORMAT_BUFFERS, guint64(frames), 1.0, TRUE, FALSE));
        });
        return;
    }
    // Step events only go forward: land exactly one frame (or more) before the one on show (the
    // position published may be a poll behind a step just made).
    const double fps = frameRate() > 0 ? frameRate() : 25;
    double from = position();
    if (!m_seekTarget && m_pipeline) {
        const qint64 frameNs = m_pipeline->published().frameNs;
        if (frameNs >= 0)
            from = double(frameNs) / kNs;
    }
    seek(from + frames / fps, SeekMode::exact);
}

void MediaPlaybackEngine::setKeepPitch(bool on) {
    if (m_options.keepPitch == on)
        return;
    m_options.keepPitch = on;
    // playbin takes its audio filter only when it builds the pipeline, so the pipeline already
    // being built for the check would keep the old one too.
    if (m_pipeline)
        rebuild();
}

void MediaPlaybackEngine::rebuild() {
    if (!m_restore) {
        // Where the item is, or the place of the newest seek while one runs; an item never moved
        // before its check simply prerolls again.
        const bool moved = m_checked || m_seekTarget.has_value() || !m_seeks.empty();
        m_restore = Restore{moved ? position() : 0.0, m_playing, moved};
    }
    const Restore restore = *m_restore;
    // The playing state and the pending seeks stay: the item only changes its pipeline.
    startPipeline(restore.seek);
    if (restore.seek) {
        m_lastPosition = restore.seconds;
        m_seekTarget = restore.seconds;
    } else {
        m_seekTarget.reset();
    }
}

void MediaPlaybackEngine::rest() {
    if (!m_pipeline || m_resting || m_restore)
        return;
    m_resting = true;
    m_pipeline->post([](PlaybackPipeline& pipeline) {
        if (!pipeline.playbin())
            return;
        // READY closes the decoders and frees their frame pools; the frame on show is our own
        // copy and stays. glibc keeps freed heap pages unless asked to hand them back.
        gst_element_set_state(pipeline.playbin(), GST_STATE_READY);
        malloc_trim(0);
    });
}

void MediaPlaybackEngine::wake() {
    if (!m_resting)
        return;
    // Seeking a READY pipeline does nothing, and prerolling it again would mean waiting for it
    // here: a new pipeline at the resting place answers the seek or play that woke it instead.
    rebuild();
}

void MediaPlaybackEngine::setVolume(double volume) {
    m_volume = std::clamp(volume, 0.0, 1.0);
    applyVolume();
}

void MediaPlaybackEngine::setMuted(bool muted) {
    m_muted = muted;
    applyVolume();
}

void MediaPlaybackEngine::applyVolume() {
    // Our own volume stage in the audio filter (no sink mixer); set on the work queue with the
    // pipeline's other changes.
    if (!m_pipeline)
        return;
    const double volume = m_muted ? 0.0 : m_volume;
    m_pipeline->post([volume](PlaybackPipeline& pipeline) {
        if (pipeline.volume())
            g_object_set(pipeline.volume(), "volume", volume, nullptr);
    });
}

double MediaPlaybackEngine::frameRate() const {
    return m_pipeline ? m_facts.frameRate : 0;
}

GstElement* MediaPlaybackEngine::findElementForTesting(const char* name) const {
    if (!m_pipeline || !m_pipeline->playbin())
        return nullptr;
    return gst_bin_get_by_name(GST_BIN(m_pipeline->playbin()), name);
}

int MediaPlaybackEngine::stateForTesting() const {
    GstState state = GST_STATE_VOID_PENDING;
    if (m_pipeline && m_pipeline->playbin())
        gst_element_get_state(m_pipeline->playbin(), &state, nullptr, 0);
    return state;
}

bool MediaPlaybackEngine::hasSoundDevice() {
    static std::once_flag once;
    static bool found = false;
    std::call_once(once, [] {
        if (!GstStartup::ensure())
            return;
        for (const char* factory : {"pulsesink", "pipewiresink", "alsasink"}) {
            GstElement* sink = gst_element_factory_make(factory, nullptr);
            if (!sink)
                continue;
            gst_object_ref_sink(sink);
            const bool ok = gst_element_set_state(sink, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
            gst_element_set_state(sink, GST_STATE_NULL);
            gst_object_unref(sink);
            if (ok) {
                found = true;
                return;
            }
        }
    });
    return found;
}

void MediaPlaybackEngine::handleMessage(quint64 generation, GstMessage* message) {
    // A message about an item already closed changes nothing.
    if (generation != m_generation || !m_pipeline)
        return;
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ELEMENT:
        if (gst_is_missing_plugin_message(message)) {
            m_missingPlugin = true;
            gchar* description = gst_missing_plugin_message_get_description(message);
            m_error = QStringLiteral("missing plugin: ") + QString::fromUtf8(description);
            g_free(description);
        }
        break;
    case GST_MESSAGE_TAG: {
        GstTagList* tags = nullptr;
        gst_message_parse_tag(message, &tags);
        if (m_tagArtwork.isNull())
            m_tagArtwork = PlaybackPipeline::artworkFromTags(tags);
        gst_tag_list_unref(tags);
        break;
    }
    case GST_MESSAGE_ERROR: {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        const QString text = error ? QString::fromUtf8(error->message) : QString();
        if (error)
            g_error_free(error);
        m_restore.reset();
        if (!m_checked) {
            m_error = text;
            finishCheck();
            return;
        }
        finishSeeks(~quint64(0), false);
        if (m_playing) {
            m_playing = false;
            Q_EMIT playingChanged(false);
        }
        Q_EMIT failed(text);
        break;
    }
    default:
        break;
    }
}

void MediaPlaybackEngine::prerolled(quint64 generation, quint64 seeksLanded, const PipelineFacts& facts) {
    if (generation != m_generation || !m_pipeline)
        return;
    m_facts = facts;
    if (m_restore) {
        restore();
        return;
    }
    if (!m_checked) {
        finishCheck();
        return;
    }
    // The place of the seeks that landed was published before this was sent.
    if (seeksLanded >= m_seekSerial)
        readPosition();
    finishSeeks(seeksLanded, true);
}

void MediaPlaybackEngine::ended(quint64 generation) {
    if (generation != m_generation || !m_pipeline)
        return;
    readPosition();
    m_ended = true;
    // At its end playbin stays PLAYING: a seek would then play on although the engine says it is
    // paused. Paused for real, it stays where it is put until play().
    pause();
    rest();
    Q_EMIT endOfStream();
}

void MediaPlaybackEngine::seekRefused(quint64 generation, quint64 serial) {
    if (generation != m_generation || !m_pipeline)
        return;
    // The item stays where it was; the newest seek no longer stands for its position.
    if (serial == m_seekSerial)
        m_seekTarget.reset();
    answerSeeks([serial](const PendingSeek& seek) { return seek.serial == serial; }, false);
}

void MediaPlaybackEngine::finishSeeks(quint64 seeksLanded, bool ok) {
    // Every seek the work queue had started by the time the preroll was announced has landed.
    if (seeksLanded >= m_seekSerial)
        m_seekTarget.reset();
    answerSeeks([seeksLanded](const PendingSeek& seek) { return seek.serial <= seeksLanded; }, ok);
}

void MediaPlaybackEngine::answerSeeks(const std::function<bool(const PendingSeek&)>& which, bool ok) {
    std::vector<PendingSeek> done;
    for (auto it = m_seeks.begin(); it != m_seeks.end();) {
        if (which(*it)) {
            done.push_back(std::move(*it));
            it = m_seeks.erase(it);
        } else {
            ++it;
        }
    }
    const quint64 generation = m_generation;
    for (auto& seek : done) {
        if (generation != m_generation)
            return;
        Q_EMIT seekLanded(seek.seconds, seek.mode, ok);
        if (generation != m_generation)
            return;
        if (seek.done)
            seek.done(ok);
    }
}

void MediaPlaybackEngine::finishCheck() {
    m_checked = true;
    Check check;
    const PipelineFacts& facts = m_facts;
    check.hasVideo = facts.videoStreams > 0;
    check.hasAudio = facts.audioStreams > 0;
    check.playable =
        m_pipeline && m_error.isEmpty() && !m_missingPlugin && (check.hasVideo || check.hasAudio);
    check.error = m_error;
    if (check.playable) {
        if (facts.durationNs > 0)
            check.duration = double(facts.durationNs) / kNs;
        if (check.hasVideo)
            check.videoSize = facts.videoSize;
        check.artwork = m_tagArtwork;
        if (check.artwork.isNull() && check.hasAudio)
            check.artwork = facts.audioArtwork;
    } else if (m_pipeline) {
        // Not playable: let the pipeline go now.
        m_pipeline->detach();
        m_pipeline.reset();
        m_poll.stop();
    }
    m_check = check;
    Q_EMIT checked(m_check);
}

void MediaPlaybackEngine::restore() {
    const Restore restore = *std::exchange(m_restore, std::nullopt);
    if (restore.seek) {
        // One exact seek back to the place answers every seek asked for before or during the
        // rebuild; it runs at the playing rate so that playing on needs no second seek.
        const quint64 serial = ++m_seekSerial;
        for (PendingSeek& seek : m_seeks)
            seek.serial = serial;
        m_seekTarget = restore.seconds;
        m_segmentRate = restore.playing ? m_rate : 1.0;
        postSeek(serial, restore.seconds, SeekMode::exact, m_segmentRate);
    } else {
        m_seekTarget.reset();
    }
    if (restore.playing)
        play(m_rate);
    // A rebuild made before the check had answered: the check answers now, for this pipeline.
    if (!m_checked)
        finishCheck();
}
