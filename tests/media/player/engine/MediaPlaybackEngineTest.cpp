#include "media/player/engine/MediaPlaybackEngine.h"

#include "support/MediaFixtures.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gst/gst.h>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Seconds of sound that reach the sink (the sum of its buffers' durations).
struct SinkClock {
    std::atomic<gint64> ns{0};
    static GstFlowReturn onSample(GstElement* sink, gpointer data) {
        GstSample* sample = nullptr;
        g_signal_emit_by_name(sink, "pull-sample", &sample);
        if (sample) {
            GstBuffer* buffer = gst_sample_get_buffer(sample);
            if (GST_BUFFER_DURATION_IS_VALID(buffer))
                static_cast<SinkClock*>(data)->ns += gint64(GST_BUFFER_DURATION(buffer));
            gst_sample_unref(sample);
        }
        return GST_FLOW_OK;
    }
};

// Plays a 2-second tone at twice the speed and says how much sound the sink received.
double secondsAtDoubleSpeed(const QString& tone, bool keepPitch) {
    MediaPlaybackEngine engine;
    QSignalSpy checked(&engine, &MediaPlaybackEngine::checked);
    QSignalSpy ended(&engine, &MediaPlaybackEngine::endOfStream);
    MediaPlaybackEngine::Options options;
    options.keepPitch = keepPitch;
    options.effects = std::make_shared<PlayerAudioEffects>();
    options.audioSinkDescription = QStringLiteral("appsink name=qcsink sync=false emit-signals=true");
    engine.open(QUrl::fromLocalFile(tone), options);
    if (!TestSupport::waitFor([&] { return checked.count() == 1; }))
        return -1;
    GstElement* sink = engine.findElementForTesting("qcsink");
    SinkClock clock;
    g_signal_connect(sink, "new-sample", G_CALLBACK(&SinkClock::onSample), &clock);
    engine.play(2.0);
    const bool done = TestSupport::waitFor([&] { return ended.count() == 1; }, 20000);
    g_signal_handlers_disconnect_by_data(sink, &clock);
    gst_object_unref(sink);
    return done ? double(clock.ns.load()) / GST_SECOND : -1;
}

} // namespace

TEST(MediaPlaybackEngineTest, KeepPitchStretchesTimeNotPitch) {
    QTemporaryDir dir;
    const QString tone = MediaFixtures::sound(dir.path(), "tone.wav", 2);
    ASSERT_FALSE(tone.isEmpty());
    // scaletempo turns two seconds at double speed into one second of sound at the same pitch;
    // without it the sink gets the samples as they are and plays them faster (higher).
    EXPECT_NEAR(secondsAtDoubleSpeed(tone, true), 1.0, 0.25);
    EXPECT_NEAR(secondsAtDoubleSpeed(tone, false), 2.0, 0.25);
}

TEST(MediaPlaybackEngineTest, ChecksPlayabilitySizeArtworkAndLateAnswers) {
    QTemporaryDir dir;
    MediaFixtures::Video video;
    video.width = 160;
    video.height = 90;
    video.seconds = 2;
    const QString clip = MediaFixtures::video(dir.path(), "clip.mp4", video);
    // A phone video held upright: stored wide with a rotation tag.
    const QString turned = dir.path() + "/turned.mp4";
    ASSERT_TRUE(MediaFixtures::run({"-i", clip, "-c", "copy", "-metadata:s:v:0", "rotate=90", turned}));
    const QString song = MediaFixtures::soundWithCover(dir.path(), "song.mp3");
    TestSupport::writeFile(dir.path() + "/junk.mp4", QByteArray(4096, 'x'));

    MediaPlaybackEngine engine;
    QSignalSpy checked(&engine, &MediaPlaybackEngine::checked);
    auto check = [&](const QString& path) {
        const int before = int(checked.count());
        engine.open(QUrl::fromLocalFile(path), {});
        EXPECT_TRUE(TestSupport::waitFor([&] { return checked.count() == before + 1; }));
        return engine.check();
    };
    const auto plain = check(clip);
    EXPECT_TRUE(plain.playable);
    EXPECT_TRUE(plain.hasVideo);
    EXPECT_TRUE(plain.hasAudio);
    EXPECT_EQ(plain.videoSize, QSize(160, 90));
    EXPECT_NEAR(plain.duration, 2, 0.1);
    EXPECT_EQ(check(turned).videoSize, QSize(90, 160));
    const auto music = check(song);
    EXPECT_TRUE(music.playable);
    EXPECT_FALSE(music.hasVideo);
    EXPECT_EQ(music.artwork.size(), QSize(64, 64));
    EXPECT_FALSE(check(dir.path() + "/junk.mp4").playable);

    // Opening again before the first answer: only the second item is ever answered for.
    const int before = int(checked.count());
    engine.open(QUrl::fromLocalFile(song), {});
    engine.open(QUrl::fromLocalFile(clip), {});
    ASSERT_TRUE(TestSupport::waitFor([&] { return checked.count() == before + 1; }));
    TestSupport::waitFor([] { return false; }, 300);
    EXPECT_EQ(checked.count(), before + 1);
    EXPECT_TRUE(engine.check().hasVideo);
}
