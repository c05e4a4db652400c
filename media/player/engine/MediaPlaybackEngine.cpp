#include "media/player/engine/MediaPlaybackEngine.h"

#include "media/player/engine/PlaybackPipeline.h"

#include <gst/pbutils/missing-plugins.h>
#include <gst/video/video.h>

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

MediaPlaybackEngine::MediaPlaybackEngine(QObject* parent)
    : QObject(parent) {
    qRegisterMetaType<MediaVideoFrame>();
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
    m_lastPosition = 0;
    m_seekTarget.reset();
    startPipeline();
}

void MediaPlaybackEngine::startPipeline() {
    if (!gst_is_initialized())
        gst_init_check(nullptr, nullptr, nullptr);
    if (m_pipeline) {
        m_pipeline->detach();
        m_pipeline.reset();
    }
    m_missingPlugin = false;
    m_error.clear();
    m_seekSerial = 0;
    m_segmentRate = 1.0;
    m_pipeline = std::make_shared<PlaybackPipeline>(this, ++m_generation, m_frameHandler);
    const QUrl url = m_url;
    const Options options = m_options;
    const double volume = m_muted ? 0 : m_volume;
    m_pipeline->post([url, options, volume](PlaybackPipeline& pipeline) {
        pipeline.build(url, options);
        if (pipeline.playbin())
            g_object_set(pipeline.playbin(), "volume", volume, nullptr);
    });
}

void MediaPlaybackEngine::close() {
    ++m_generation;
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
    if (!m_pipeline || !m_pipeline->playbin())
        return m_lastPosition;
    gint64 ns = 0;
    if (gst_element_query_position(m_pipeline->playbin(), GST_FORMAT_TIME, &ns) && ns >= 0)
        const_cast<MediaPlaybackEngine*>(this)->m_lastPosition = double(ns) / kNs;
    return m_lastPosition;
}

double MediaPlaybackEngine::duration() const {
    if (m_pipeline && m_pipeline->playbin() && m_checked && !m_restore) {
        gint64 ns = 0;
        if (gst_element_query_duration(m_pipeline->playbin(), GST_FORMAT_TIME, &ns) && ns > 0)
            return double(ns) / kNs;
    }
    return m_check.duration;
}

void MediaPlaybackEngine::seek(double seconds, SeekMode mode, SeekDone done) {
    if (!m_pipeline) {
        return;
    }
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
        pipeline.seeksStarted = serial;
        // A source that cannot seek (a pipe, a server without ranges) says no here, and then no
        // preroll follows that would answer the seek.
        GstElement* playbin = pipeline.playbin();
        if (!playbin || !gst_element_seek(playbin, rate, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET,
                                          withinSeekRange(playbin, toNs(seconds)), GST_SEEK_TYPE_NONE,
                                          GST_CLOCK_TIME_NONE))
            pipeline.seekRefused(serial);
    });
}

void MediaPlaybackEngine::step(int frames) {
    if (!m_pipeline || frames == 0)
        return;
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
    // Step events only go forward: land exactly one frame (or more) before the current one.
    const double fps = frameRate() > 0 ? frameRate() : 25;
    seek(position() + frames / fps, SeekMode::exact);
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
    startPipeline();
    if (restore.seek) {
        m_lastPosition = restore.seconds;
        m_seekTarget = restore.seconds;
    } else {
        m_seekTarget.reset();
    }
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
    // Our own volume stage in playbin (no sink mixer), so setting it never waits on a device.
    if (m_pipeline && m_pipeline->playbin())
        g_object_set(m_pipeline->playbin(), "volume", m_muted ? 0.0 : m_volume, nullptr);
}

double MediaPlaybackEngine::frameRate() const {
    if (!m_pipeline || !m_pipeline->videoSink())
        return 0;
    GstRef<GstPad> pad = GstRef<GstPad>::adopt(gst_element_get_static_pad(m_pipeline->videoSink(), "sink"));
    GstCaps* caps = pad ? gst_pad_get_current_caps(pad.get()) : nullptr;
    if (!caps)
        return 0;
    GstVideoInfo info;
    double fps = 0;
    if (gst_video_info_from_caps(&info, caps) && info.fps_d > 0)
        fps = double(info.fps_n) / info.fps_d;
    gst_caps_unref(caps);
    return fps;
}

GstElement* MediaPlaybackEngine::findElementForTesting(const char* name) const {
    if (!m_pipeline || !m_pipeline->playbin())
        return nullptr;
    return gst_bin_get_by_name(GST_BIN(m_pipeline->playbin()), name);
}

bool MediaPlaybackEngine::hasSoundDevice() {
    static std::once_flag once;
    static bool found = false;
    std::call_once(once, [] {
        if (!gst_is_initialized())
            gst_init_check(nullptr, nullptr, nullptr);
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

void MediaPlaybackEngine::handleMessage(quint64 generation, GstMessage* message, quint64 seeksStarted) {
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
            m_tagArtwork = imageFromTags(tags);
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
    case GST_MESSAGE_ASYNC_DONE:
        if (m_restore) {
            restore();
            return;
        }
        if (!m_checked) {
            finishCheck();
            return;
        }
        finishSeeks(seeksStarted, true);
        break;
    case GST_MESSAGE_EOS:
        if (m_playing) {
            m_playing = false;
            Q_EMIT playingChanged(false);
        }
        Q_EMIT endOfStream();
        break;
    default:
        break;
    }
}

void MediaPlaybackEngine::seekRefused(quint64 generation, quint64 serial) {
    if (generation != m_generation || !m_pipeline)
        return;
    // The item stays where it was; the newest seek no longer stands for its position.
    if (serial == m_seekSerial)
        m_seekTarget.reset();
    answerSeeks([serial](const PendingSeek& seek) { return seek.serial == serial; }, false);
}

void MediaPlaybackEngine::finishSeeks(quint64 seeksStarted, bool ok) {
    // Every seek the work queue had started by the time the preroll was announced has landed.
    if (seeksStarted >= m_seekSerial)
        m_seekTarget.reset();
    answerSeeks([seeksStarted](const PendingSeek& seek) { return seek.serial <= seeksStarted; }, ok);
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
    GstElement* playbin = m_pipeline->playbin();
    gint videos = 0, audios = 0;
    if (playbin)
        g_object_get(playbin, "n-video", &videos, "n-audio", &audios, nullptr);
    check.hasVideo = videos > 0;
    check.hasAudio = audios > 0;
    check.playable = playbin && m_error.isEmpty() && !m_missingPlugin && (videos > 0 || audios > 0);
    check.error = m_error;
    if (check.playable) {
        gint64 ns = 0;
        if (gst_element_query_duration(playbin, GST_FORMAT_TIME, &ns) && ns > 0)
            check.duration = double(ns) / kNs;
        if (check.hasVideo) {
            GstRef<GstPad> pad =
                GstRef<GstPad>::adopt(gst_element_get_static_pad(m_pipeline->videoSink(), "sink"));
            if (GstCaps* caps = pad ? gst_pad_get_current_caps(pad.get()) : nullptr) {
                GstVideoInfo info;
                if (gst_video_info_from_caps(&info, caps)) {
                    // The sink's caps come after the orientation flip; widen by the pixel aspect.
                    int width = info.width;
                    if (info.par_n > 0 && info.par_d > 0 && info.par_n != info.par_d)
                        width = int(std::lround(double(width) * info.par_n / info.par_d));
                    check.videoSize = QSize(width, info.height);
                }
                gst_caps_unref(caps);
            }
        }
        check.artwork = m_tagArtwork;
        if (check.artwork.isNull() && check.hasAudio) {
            GstTagList* tags = nullptr;
            g_signal_emit_by_name(playbin, "get-audio-tags", 0, &tags);
            if (tags) {
                check.artwork = imageFromTags(tags);
                gst_tag_list_unref(tags);
            }
        }
    } else if (m_pipeline) {
        // Not playable: let the pipeline go now.
        m_pipeline->detach();
        m_pipeline.reset();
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
