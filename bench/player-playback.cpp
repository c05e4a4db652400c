// The player's playback cost and seek latency, for bench/player-playback.sh:
//   bench-player-playback ours  <file>   plays the file in real time through MediaPlayerController
//                                        into a stage's frame callback; prints "<cpu s> <frames>"
//   bench-player-playback plain <file>   the same with a plain playbin into videoconvert and a
//                                        synchronised BGRx appsink; prints "<cpu s> <frames>"
//   bench-player-playback seek  <file>   20 exact seeks to random places (fixed seed), each timed
//                                        until the frame of the new place reaches the stage;
//                                        prints "<median ms> <worst ms>"
#include "common/MediaApp.h"
#include "common/WindowsSettings.h"
#include "media/player/controller/MediaPlayerController.h"
#include "media/player/stage/MediaStage.h"
#include "media/settings/MediaPlayerSettings.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

namespace {

// Adds user and system CPU time for the whole process, so decoder and sink threads are counted
// too. Seconds and microseconds are summed separately, so the microsecond sum may pass a million.
// For example, 1 s 600000 µs user plus 0 s 500000 µs system gives 1 + 1.1 = 2.1 s.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Sleeps in the event loop (no busy polling, which would count as our CPU time) until `done`.
void runUntil(const std::function<bool()>& done, int timeoutMs) {
    // Returns at once when the condition already holds, without building a loop or timer.
    if (done())
        return;
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer timer;
    timer.start();
    // Checked on each 10 ms tick against time since entry, so a condition that never holds (such
    // as one that always returns false) makes this a plain wait of about timeoutMs.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || timer.elapsed() >= timeoutMs)
            loop.quit();
    });
    poll.start(10);
    loop.exec();
}

// What a stage must do with each frame before painting it: keep it and read its pixels' row.
class BenchStage : public MediaStage {
public:
    void showVideo() override {}
    // Reading the first byte of the middle row makes each frame's pixels be touched, as painting
    // would. The checksum accumulates that byte so the read has an effect.
    void presentFrame(const MediaVideoFrame& frame) override {
        latest = frame;
        checksum += frame.image.constScanLine(frame.image.height() / 2)[0];
        ++frames;
        lastSeconds = frame.seconds;
        // Only the seek mode sets onFrame, to spot the frame of its target; in the other modes it
        // is empty.
        if (onFrame)
            onFrame(frame);
    }
    void showImage(const QImage&, bool) override {}
    void resetZoom(bool) override {}
    void setRotation(int, bool) override {}
    void zoomBy(double, std::optional<QPointF>) override {}
    bool pointerOverControls() const override { return false; }

    MediaVideoFrame latest;
    quint64 checksum = 0;
    quint64 frames = 0;
    double lastSeconds = -1;
    std::function<void(const MediaVideoFrame&)> onFrame;
};

// Dereferences MediaEntry::file's result without a check, so the file must be one it accepts.
QList<MediaEntry> entryOf(const QString& file) {
    return {*MediaEntry::file(QUrl::fromLocalFile(file))};
}

int ours(const QString& file) {
    // With the end action set to stop, playing turns false at the end of the file, which is what
    // ends the second wait below.
    WindowsSettings::shared().set(MediaPlayerSettings::Keys::endAction, QStringLiteral("stop"));
    BenchStage stage;
    MediaPlayerController controller(entryOf(file), 0);
    controller.attach(&stage, nullptr);
    // CPU time is counted from before start(), so building and prerolling the pipeline are
    // included.
    const double start = cpuSeconds();
    controller.start();
    // Waits up to 10 s for playback to begin, then up to 120 s for it to stop. The frame count is
    // the number of frames the stage received.
    runUntil([&] { return controller.model()->playing(); }, 10000);
    runUntil([&] { return !controller.model()->playing(); }, 120000);
    std::printf("%.2f %llu\n", cpuSeconds() - start, static_cast<unsigned long long>(stage.frames));
    return 0;
}

struct PlainCounter {
    std::atomic<quint64> frames{0};
    std::atomic<quint64> checksum{0};
};

// Runs on a streaming thread, hence the atomic counters. It samples the middle byte of the mapped
// frame, and the frame is counted even when mapping fails.
GstFlowReturn plainSample(GstAppSink* sink, gpointer data) {
    auto* counter = static_cast<PlainCounter*>(data);
    if (GstSample* sample = gst_app_sink_pull_sample(sink)) {
        GstMapInfo map;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            counter->checksum += map.data[map.size / 2];
            gst_buffer_unmap(buffer, &map);
        }
        ++counter->frames;
        gst_sample_unref(sample);
    }
    return GST_FLOW_OK;
}

int plain(const QString& file) {
    gst_init(nullptr, nullptr);
    const double start = cpuSeconds();
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    // Passing TRUE ghosts videoconvert's unlinked sink pad, so the bin can serve as playbin's
    // video sink.
    GstElement* video = gst_parse_bin_from_description(
        "videoconvert ! appsink name=sink sync=true caps=video/x-raw,format=BGRx", TRUE, nullptr);
    GstElement* sink = gst_bin_get_by_name(GST_BIN(video), "sink");
    PlainCounter counter;
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = plainSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, &counter, nullptr);
    // The bin still holds the appsink, and the callbacks set on it stay in place after this
    // reference is dropped.
    gst_object_unref(sink);
    GstElement* audio = nullptr;
    // Without a sound device, audio goes to a synchronised fakesink, so the stream is still paced
    // by the clock.
    if (!MediaPlaybackEngine::hasSoundDevice()) {
        audio = gst_element_factory_make("fakesink", nullptr);
        g_object_set(audio, "sync", TRUE, nullptr);
    }
    g_object_set(playbin, "video-sink", video, nullptr);
    if (audio)
        g_object_set(playbin, "audio-sink", audio, nullptr);
    const QByteArray uri = QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded).toUtf8();
    g_object_set(playbin, "uri", uri.constData(), nullptr);
    gst_element_set_state(playbin, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(playbin);
    // Blocks up to 120 s for end of stream or an error; either one ends the run, and a timeout
    // gives a null message.
    GstMessage* message = gst_bus_timed_pop_filtered(bus, 120 * GST_SECOND,
                                                     GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    if (message)
        gst_message_unref(message);
    gst_object_unref(bus);
    gst_element_set_state(playbin, GST_STATE_NULL);
    gst_object_unref(playbin);
    std::printf("%.2f %llu\n", cpuSeconds() - start, static_cast<unsigned long long>(counter.frames.load()));
    return 0;
}

int seeks(const QString& file) {
    BenchStage stage;
    MediaPlayerController controller(entryOf(file), 0);
    controller.attach(&stage, nullptr);
    controller.start();
    // Waits for a known duration as well as playback, since the seek targets are drawn from the
    // duration.
    runUntil([&] { return controller.model()->playing() && controller.model()->duration() > 0; }, 10000);
    controller.togglePlay(); // paused: each new place shows one new frame
    // Gives the pause 300 ms to take effect before the first seek is timed.
    runUntil([] { return false; }, 300);
    const double duration = controller.model()->duration();
    // The fixed seed gives the same 20 targets on every run against the same file.
    QRandomGenerator random(14);
    std::vector<double> times;
    for (int i = 0; i < 20; ++i) {
        // Targets lie in [0, duration − 2) s, or in [0, 1) s when the file is shorter than 3 s.
        // For example, a 60 s file gives targets below 58 s.
        const double target = random.bounded(std::max(duration - 2, 1.0));
        bool arrived = false;
        // A frame counts as arrival only when its time is within 50 ms of the target, so frames
        // that are still far from the target are ignored.
        stage.onFrame = [&](const MediaVideoFrame& frame) {
            arrived = arrived || std::abs(frame.seconds - target) < 0.05;
        };
        QElapsedTimer timer;
        timer.start();
        controller.seekTo(target);
        runUntil([&] { return arrived; }, 10000);
        // A seek that does not arrive within 10 s is recorded as 10000 ms, so it shows up as the
        // worst time.
        times.push_back(arrived ? double(timer.nsecsElapsed()) / 1e6 : 10000);
    }
    std::sort(times.begin(), times.end());
    // With 20 sorted times, the median is the mean of indices 9 and 10.
    std::printf("%.0f %.0f\n", (times[9] + times[10]) / 2, times.back());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Points the XDG config, cache and data folders into a temporary directory that is removed
    // when main returns, so the run neither reads nor keeps the user's settings or cache.
    QTemporaryDir home;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
        qputenv(name, (home.path() + QLatin1Char('/') + QLatin1String(name)).toUtf8());
    MediaApp::declare(QStringLiteral("org.halcyrin.QuorvaneConverter"), QStringLiteral("QuorvaneConverter"));
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench-player-playback ours|plain|seek <file>\n");
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString file = QString::fromLocal8Bit(argv[2]);
    if (mode == QLatin1String("ours"))
        return ours(file);
    if (mode == QLatin1String("plain"))
        return plain(file);
    if (mode == QLatin1String("seek"))
        return seeks(file);
    // An unknown mode exits with 2, the same as a wrong argument count.
    return 2;
}
