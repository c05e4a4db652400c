#include "media/player/engine/MediaPlaybackEngine.h"

#include "support/MediaFixtures.h"
#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <gst/gst.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Seconds of sound that reach the sink (the sum of its buffers' durations), and the speed of the
// newest segment (its rate times the rate already applied upstream: scaletempo plays at 2× by
// stretching and hands on a segment of rate 1 with an applied rate of 2).
struct SinkClock {
    std::atomic<gint64> ns{0};
    std::atomic<double> speed{0};
    static GstFlowReturn onSample(GstElement* sink, gpointer data) {
        auto* self = static_cast<SinkClock*>(data);
        GstSample* sample = nullptr;
        g_signal_emit_by_name(sink, "pull-sample", &sample);
        if (sample) {
            GstBuffer* buffer = gst_sample_get_buffer(sample);
            if (GST_BUFFER_DURATION_IS_VALID(buffer))
                self->ns += gint64(GST_BUFFER_DURATION(buffer));
            if (const GstSegment* segment = gst_sample_get_segment(sample))
                self->speed = segment->rate * segment->applied_rate;
            gst_sample_unref(sample);
        }
        return GST_FLOW_OK;
    }
};

// A tone's options: our effects element, and sound into an appsink "qcsink" that the test reads.
MediaPlaybackEngine::Options toneOptions(bool keepPitch, bool sync) {
    MediaPlaybackEngine::Options options;
    options.keepPitch = keepPitch;
    options.effects = std::make_shared<PlayerAudioEffects>();
    options.audioSinkDescription = QStringLiteral("appsink name=qcsink sync=%1 emit-signals=true")
                                       .arg(sync ? QStringLiteral("true") : QStringLiteral("false"));
    return options;
}

// Plays a checked item to its end at twice the speed and says how much sound the sink received,
// or -1 when there is no sink or the end does not come.
double soundAtDoubleSpeed(MediaPlaybackEngine& engine, const QSignalSpy& ended) {
    GstElement* sink = engine.findElementForTesting("qcsink");
    if (!sink)
        return -1;
    SinkClock clock;
    g_signal_connect(sink, "new-sample", G_CALLBACK(&SinkClock::onSample), &clock);
    engine.play(2.0);
    const bool done = TestSupport::waitFor([&] { return ended.count() == 1; }, 20000);
    g_signal_handlers_disconnect_by_data(sink, &clock);
    gst_object_unref(sink);
    return done ? double(clock.ns.load()) / GST_SECOND : -1;
}

// Plays a 2-second tone at twice the speed and says how much sound the sink received.
double secondsAtDoubleSpeed(const QString& tone, bool keepPitch) {
    MediaPlaybackEngine engine;
    QSignalSpy checked(&engine, &MediaPlaybackEngine::checked);
    QSignalSpy ended(&engine, &MediaPlaybackEngine::endOfStream);
    engine.open(QUrl::fromLocalFile(tone), toneOptions(keepPitch, false));
    if (!TestSupport::waitFor([&] { return checked.count() == 1; }))
        return -1;
    return soundAtDoubleSpeed(engine, ended);
}

// The sink element of the engine's newest pipeline, looked up without turning the event loop: the
// engine only plays a rebuilt pipeline once the main thread has heard that it prerolled, so a
// handler connected here sees every sample it plays. A new reference, or null.
GstElement* sinkBeforeItPlays(const MediaPlaybackEngine& engine) {
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (GstElement* sink = engine.findElementForTesting("qcsink"))
            return sink;
        QThread::msleep(2);
    }
    return nullptr;
}

// A 4-second tone played at twice the speed, its keep-pitch setting switched while it plays: the
// place of the switch, the sound the new pipeline's sink received from there to the end, and
// what the engine said meanwhile.
struct Switched {
    double from = -1;
    double seconds = -1;
    bool playingThroughout = false;
    // The speed the new pipeline's sink was handed.
    double speed = 0;
};

Switched switchWhilePlaying(const QString& tone, bool keepPitch) {
    Switched result;
    MediaPlaybackEngine engine;
    QSignalSpy checked(&engine, &MediaPlaybackEngine::checked);
    QSignalSpy ended(&engine, &MediaPlaybackEngine::endOfStream);
    engine.open(QUrl::fromLocalFile(tone), toneOptions(!keepPitch, true));
    if (!TestSupport::waitFor([&] { return checked.count() == 1; }))
        return result;
    GstElement* first = engine.findElementForTesting("qcsink");
    SinkClock before;
    g_signal_connect(first, "new-sample", G_CALLBACK(&SinkClock::onSample), &before);
    engine.play(2.0);
    const bool started = TestSupport::waitFor([&] { return before.ns.load() > GST_SECOND / 2; });
    g_signal_handlers_disconnect_by_data(first, &before);
    gst_object_unref(first);
    if (!started)
        return result;

    QSignalSpy playing(&engine, &MediaPlaybackEngine::playingChanged);
    result.from = engine.position();
    engine.setKeepPitch(keepPitch);
    result.playingThroughout = engine.isPlaying();
    GstElement* sink = sinkBeforeItPlays(engine);
    if (!sink)
        return result;
    SinkClock after;
    g_signal_connect(sink, "new-sample", G_CALLBACK(&SinkClock::onSample), &after);
    const bool done = TestSupport::waitFor([&] { return ended.count() == 1; }, 20000);
    g_signal_handlers_disconnect_by_data(sink, &after);
    gst_object_unref(sink);
    // The only change of the playing state is the end's.
    result.playingThroughout = result.playingThroughout && playing.count() == 1;
    result.speed = after.speed.load();
    result.seconds = done ? double(after.ns.load()) / GST_SECOND : -1;
    return result;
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
    // A DVD's 16:9 picture in 720 × 480 pixels of 32:27: the window and every frame are widened.
    const QString dvd = dir.path() + "/dvd.mkv";
    ASSERT_TRUE(MediaFixtures::run({"-f", "lavfi", "-i", "testsrc2=size=720x480:rate=10:duration=1", "-vf",
                                    "setsar=32/27", "-c:v", "libx264", "-preset", "ultrafast", dvd}));
    std::atomic<double> aspect{0};
    engine.setFrameHandler([&](const MediaVideoFrame& frame) { aspect = frame.displaySize().width(); });
    EXPECT_EQ(check(dvd).videoSize, QSize(853, 480));
    EXPECT_TRUE(TestSupport::waitFor([&] { return aspect.load() > 0; }));
    EXPECT_NEAR(aspect.load(), 853.3, 0.5);
    engine.setFrameHandler({});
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

TEST(MediaPlaybackEngineTest, SwitchingKeepPitchWhilePlayingKeepsPlace) {
    QTemporaryDir dir;
    const QString tone = MediaFixtures::sound(dir.path(), "tone.wav", 4);
    ASSERT_FALSE(tone.isEmpty());
    // The item goes on at 2× from where it was switched: with the pitch kept the rest of the tone
    // reaches the sink in half its length, without it as it is (played faster).
    const Switched on = switchWhilePlaying(tone, true);
    ASSERT_GT(on.from, 0.2);
    EXPECT_NEAR(on.seconds, (4 - on.from) / 2, 0.25);
    EXPECT_DOUBLE_EQ(on.speed, 2.0);
    EXPECT_TRUE(on.playingThroughout);

    const Switched off = switchWhilePlaying(tone, false);
    ASSERT_GT(off.from, 0.2);
    EXPECT_NEAR(off.seconds, 4 - off.from, 0.25);
    EXPECT_DOUBLE_EQ(off.speed, 2.0);
    EXPECT_TRUE(off.playingThroughout);
}

TEST(MediaPlaybackEngineTest, KeepPitchSetBeforeTheCheckAppliesToTheItem) {
    QTemporaryDir dir;
    const QString tone = MediaFixtures::sound(dir.path(), "tone.wav", 2);
    ASSERT_FALSE(tone.isEmpty());
    MediaPlaybackEngine engine;
    QSignalSpy checked(&engine, &MediaPlaybackEngine::checked);
    QSignalSpy ended(&engine, &MediaPlaybackEngine::endOfStream);
    engine.open(QUrl::fromLocalFile(tone), toneOptions(false, false));
    // While the pipeline for the check is still being built.
    engine.setKeepPitch(true);
    ASSERT_TRUE(TestSupport::waitFor([&] { return checked.count() == 1; }));
    TestSupport::waitFor([] { return false; }, 200);
    EXPECT_EQ(checked.count(), 1);
    EXPECT_TRUE(engine.check().playable);
    EXPECT_NEAR(engine.check().duration, 2, 0.1);
    // The sink is there and the end comes; with the pitch kept, two seconds take one.
    const double seconds = soundAtDoubleSpeed(engine, ended);
    ASSERT_GE(seconds, 0);
    EXPECT_NEAR(seconds, 1.0, 0.25);
}

TEST(MediaPlaybackEngineTest, ARefusedSeekIsAnsweredAndLetsGoOfItsTarget) {
    QTemporaryDir dir;
    // A small mono sound read from a pipe, which cannot seek; all of it fits into the pipe.
    const QString wav = dir.path() + "/tone.wav";
    ASSERT_TRUE(MediaFixtures::run(
        {"-f", "lavfi", "-i", "sine=frequency=440:duration=3", "-ac", "1", "-ar", "8000", wav}));
    const QByteArray bytes = TestSupport::readFile(wav);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
    ASSERT_EQ(write(fds[1], bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    ::close(fds[1]);
    // The pipe stands in for standard input: an "fd://" URL names its descriptor as a host, and
    // a URL parser reads a number there as an IPv4 address ("fd://0.0.0.0" is still fd 0).
    struct Stdin {
        int saved = dup(0);
        ~Stdin() {
            dup2(saved, 0);
            ::close(saved);
        }
    } restoreStdin;
    ASSERT_EQ(dup2(fds[0], 0), 0);
    ::close(fds[0]);

    MediaPlaybackEngine engine;
    QSignalSpy checked(&engine, &MediaPlaybackEngine::checked);
    QSignalSpy landed(&engine, &MediaPlaybackEngine::seekLanded);
    MediaPlaybackEngine::Options options;
    options.audioSinkDescription = QStringLiteral("fakesink sync=true");
    engine.open(QUrl(QStringLiteral("fd://0")), options);
    ASSERT_TRUE(TestSupport::waitFor([&] { return checked.count() == 1; }));
    ASSERT_TRUE(engine.check().playable) << engine.check().error.toStdString();

    std::optional<bool> answer;
    engine.seek(2.0, MediaPlaybackEngine::SeekMode::exact, [&](bool ok) { answer = ok; });
    EXPECT_DOUBLE_EQ(engine.position(), 2.0);
    ASSERT_TRUE(TestSupport::waitFor([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);
    ASSERT_EQ(landed.count(), 1);
    EXPECT_FALSE(landed[0][2].toBool());
    // The item is still at its start.
    EXPECT_LT(engine.position(), 1.0);

    // A new rate is a seek too: refused, the position is the pipeline's again and moves on.
    engine.play(1.5);
    EXPECT_TRUE(TestSupport::waitFor([&] { return engine.position() > 0.3; }));
    engine.close();
}

TEST(MediaPlaybackEngineTest, PlaysWhileTheSharedThreadPoolIsBusy) {
    QTemporaryDir dir;
    const QString tone = MediaFixtures::sound(dir.path(), "tone.wav", 1);
    ASSERT_FALSE(tone.isEmpty());
    // Slow work of other parts of the application (folder listings, pictures) fills every
    // thread of the shared pool; the engine's state changes do not queue behind it.
    QThreadPool* shared = QThreadPool::globalInstance();
    QSemaphore release;
    struct Release {
        QSemaphore& semaphore;
        int count;
        ~Release() {
            semaphore.release(count);
            QThreadPool::globalInstance()->waitForDone();
        }
    } releaseAtEnd{release, shared->maxThreadCount()};
    for (int i = 0; i < releaseAtEnd.count; ++i)
        shared->start([&release] { release.acquire(); });

    MediaPlaybackEngine engine;
    QSignalSpy checked(&engine, &MediaPlaybackEngine::checked);
    QSignalSpy ended(&engine, &MediaPlaybackEngine::endOfStream);
    MediaPlaybackEngine::Options options;
    options.audioSinkDescription = QStringLiteral("fakesink sync=false");
    engine.open(QUrl::fromLocalFile(tone), options);
    ASSERT_TRUE(TestSupport::waitFor([&] { return checked.count() == 1; }));
    EXPECT_TRUE(engine.check().playable);
    engine.play(1.0);
    EXPECT_TRUE(TestSupport::waitFor([&] { return ended.count() == 1; }));
}

TEST(MediaPlaybackEngineTest, WithoutASoundDevicePlaysSilentlyOnTheClock) {
    if (MediaPlaybackEngine::hasSoundDevice())
        GTEST_SKIP() << "this machine has a sound device";
    QTemporaryDir dir;
    const QString tone = MediaFixtures::sound(dir.path(), "tone.wav", 1);
    ASSERT_FALSE(tone.isEmpty());
    MediaPlaybackEngine engine;
    QSignalSpy checked(&engine, &MediaPlaybackEngine::checked);
    QSignalSpy ended(&engine, &MediaPlaybackEngine::endOfStream);
    QSignalSpy failed(&engine, &MediaPlaybackEngine::failed);
    engine.open(QUrl::fromLocalFile(tone), {});
    ASSERT_TRUE(TestSupport::waitFor([&] { return checked.count() == 1; }));
    EXPECT_TRUE(engine.check().playable);
    EXPECT_TRUE(engine.check().hasAudio);
    GstElement* sink = engine.findElementForTesting(MediaPlaybackEngine::silentSinkName);
    ASSERT_NE(sink, nullptr);
    // Synchronised to the clock, so the sound is "played" in real time rather than swallowed.
    gboolean sync = FALSE;
    g_object_get(sink, "sync", &sync, nullptr);
    EXPECT_TRUE(sync);
    gst_object_unref(sink);
    engine.play(1.0);
    ASSERT_TRUE(TestSupport::waitFor([&] { return ended.count() == 1; }));
    EXPECT_EQ(failed.count(), 0);
}

TEST(MediaPlaybackEngineTest, NeverWaitsForASourceThatDoesNotOpen) {
    // A FIFO nobody writes to blocks the pipeline's thread in open(), as a share whose server
    // stopped answering does. Everything the main thread asks of the engine must still return.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.path() + QStringLiteral("/b.mp4");
    ASSERT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    // If the main thread did wait, this writer opens the FIFO after a while so that the test
    // fails instead of hanging.
    std::atomic<bool> rescued{false};
    std::atomic<bool> finished{false};
    std::thread rescuer([&] {
        QDeadlineTimer deadline(20000);
        while (!finished && !deadline.hasExpired())
            QThread::msleep(20);
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            rescued = !finished;
            ::close(fd);
        }
    });

    MediaPlaybackEngine engine;
    QSignalSpy checked(&engine, &MediaPlaybackEngine::checked);
    MediaPlaybackEngine::Options options;
    options.audioSinkDescription = QStringLiteral("fakesink sync=true");
    engine.open(QUrl::fromLocalFile(path), options);
    // Long enough for the pipeline thread to be in open(), and for the engine's position polls.
    TestSupport::waitFor([] { return false; }, 1000);
    EXPECT_EQ(checked.count(), 0);
    EXPECT_EQ(engine.position(), 0);
    EXPECT_EQ(engine.duration(), 0);
    engine.setVolume(0.5);
    engine.play(1.0);
    engine.seek(3, MediaPlaybackEngine::SeekMode::exact);
    EXPECT_EQ(engine.position(), 3);
    engine.pause();
    engine.setKeepPitch(!engine.keepPitch());
    engine.step(1);
    TestSupport::waitFor([] { return false; }, 300);
    engine.close();
    finished = true;
    rescuer.join();
    EXPECT_FALSE(rescued) << "the main thread waited for the FIFO";
    EXPECT_EQ(checked.count(), 0);
}

TEST(MediaPlaybackEngineTest, PlayingAnItemThatEndedStartsItAgain) {
    QTemporaryDir dir;
    MediaFixtures::Video video;
    video.seconds = 1;
    video.fps = 10;
    const QString clip = MediaFixtures::video(dir.path(), "clip.mp4", video);
    ASSERT_FALSE(clip.isEmpty());
    MediaPlaybackEngine engine;
    std::mutex lock;
    QList<double> shown;
    engine.setFrameHandler([&](const MediaVideoFrame& frame) {
        std::lock_guard guard(lock);
        shown.append(frame.seconds);
    });
    QSignalSpy checked(&engine, &MediaPlaybackEngine::checked);
    QSignalSpy ended(&engine, &MediaPlaybackEngine::endOfStream);
    MediaPlaybackEngine::Options options;
    options.audioSinkDescription = QStringLiteral("fakesink sync=true");
    engine.open(QUrl::fromLocalFile(clip), options);
    ASSERT_TRUE(TestSupport::waitFor([&] { return checked.count() == 1; }));
    engine.play(1.0);
    ASSERT_TRUE(TestSupport::waitFor([&] { return ended.count() == 1; }, 20000));
    EXPECT_TRUE(engine.isEnded());
    EXPECT_FALSE(engine.isPlaying());
    // Ended, the item gives back its decoders' memory but keeps its place.
    EXPECT_TRUE(engine.isResting());
    EXPECT_TRUE(TestSupport::waitFor([&] { return engine.stateForTesting() == GST_STATE_READY; }));
    EXPECT_GT(engine.position(), 0.8);
    {
        std::lock_guard guard(lock);
        shown.clear();
    }
    // Play after the end: from the beginning, through to the end once more.
    engine.play(1.0);
    EXPECT_FALSE(engine.isEnded());
    EXPECT_FALSE(engine.isResting());
    ASSERT_TRUE(TestSupport::waitFor([&] { return ended.count() == 2; }, 20000)) << "nothing played";
    {
        std::lock_guard guard(lock);
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_LT(*std::min_element(shown.begin(), shown.end()), 0.3);
        EXPECT_GT(shown.size(), 3);
        shown.clear();
    }
    // A seek after the end (Left, say) is where playing goes on from.
    QSignalSpy landed(&engine, &MediaPlaybackEngine::seekLanded);
    engine.seek(0.5, MediaPlaybackEngine::SeekMode::exact);
    ASSERT_TRUE(TestSupport::waitFor([&] { return landed.count() == 1; }, 20000));
    EXPECT_TRUE(landed.at(0).at(2).toBool());
    EXPECT_NEAR(engine.position(), 0.5, 0.15);
    engine.play(1.0);
    ASSERT_TRUE(TestSupport::waitFor([&] { return ended.count() == 3; }, 20000)) << "nothing played";
    std::lock_guard guard(lock);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_GT(*std::min_element(shown.begin(), shown.end()), 0.35);
}
