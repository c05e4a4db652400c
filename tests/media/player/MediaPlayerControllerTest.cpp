/*
 * Drives MediaPlayerController without a window through Player, which pairs a controller with a
 * PlayerTestStage recording shown pictures and frame times, and collects every toast. The tests
 * cover folder stepping, slideshow and end actions, resume and history, scrubbing, speed, volume
 * and equaliser, frame steps, trashing, failure sentences, the recent-files list, a stalled
 * server, picture formats and the decode-ahead cache, and names that do not decode.
 * WindowsSettings and MediaPlayer::shared outlive each test: SetUp clears the keys that tests set,
 * and tests that install a history writer, a discretion rule, time limits or a tools folder put
 * them back. The transcoder fallback runs in a child process started with the VP9 decoders ranked
 * out.
 */
#include "media/player/controller/MediaPlayerController.h"

#include "PlayerTestStage.h"
#include "common/MediaApp.h"
#include "common/WindowsSettings.h"
#include "converter/ffmpeg/FFmpeg.h"
#include "media/entries/LocalPath.h"
#include "media/player/MediaPlayer.h"
#include "media/player/controller/PlayerPictures.h"
#include "media/player/files/RecentFiles.h"
#include "media/settings/MediaPlayerSettings.h"
#include "support/MediaFixtures.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gst/gst.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <cstdio>

#include <sys/stat.h>

namespace MPS = MediaPlayerSettings;

namespace {

// Writes a 64x48 solid picture, whose format QImage::save picks from the name's suffix. It returns
// the path whether or not the save worked.
QString picture(const QString& folder, const QString& name) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString path = folder + QLatin1Char('/') + name;
    image.save(path);
    return path;
}

// A clip with few frames per second, so minutes of it are made in a moment.
QString longClip(const QString& folder, const QString& name, int seconds) {
    // At 5 frames per second and 64x48, the 180-second clip used for resume is only 900 frames.
    MediaFixtures::Video v;
    v.width = 64;
    v.height = 48;
    v.seconds = seconds;
    v.fps = 5;
    return MediaFixtures::video(folder, name, v);
}

// Each path must give an entry from MediaEntry::file, because the result is dereferenced directly.
QList<MediaEntry> entriesOf(const QStringList& paths) {
    QList<MediaEntry> entries;
    for (const QString& path : paths)
        entries.append(*MediaEntry::file(QUrl::fromLocalFile(path)));
    return entries;
}

// A controller with a drawing stage and the toasts it showed, headless otherwise.
struct Player {
    // The test audio sink is set before start(), so the engine that start() builds can use it.
    // toastChanged is connected before start(), so toasts from opening the first entry are caught.
    Player(const QList<MediaEntry>& entries, int index, const QString& audioSink = {})
        : controller(std::make_unique<MediaPlayerController>(entries, index)) {
        controller->attach(&stage, nullptr);
        controller->setAudioSinkForTesting(audioSink);
        // Appends only when a toast is set, so clearing a toast adds nothing; the same toast shown
        // twice is recorded twice.
        QObject::connect(controller->model(), &MediaPlayerModel::toastChanged, controller.get(), [this] {
            if (const auto toast = controller->model()->toast())
                toasts.append(*toast);
        });
        controller->start();
    }
    MediaPlayerModel* model() const { return controller->model(); }
    // Playing is true only once the model says so and an engine exists. The 20-second limit leaves
    // room for GStreamer's first start.
    bool waitPlaying() {
        return TestSupport::waitFor([this] { return model()->playing() && controller->engine(); }, 20000);
    }
    bool sawToast(const QString& text) const { return toasts.contains(text); }

    // Declared before the controller, so members are destroyed in reverse order and the stage
    // outlives the controller that draws on it.
    PlayerTestStage stage;
    std::unique_ptr<MediaPlayerController> controller;
    QStringList toasts;
};

class MediaPlayerControllerTest : public ::testing::Test {
protected:
    // Settings persist across tests. Resetting the end action, slide time and resume keys to an
    // empty QVariant, and forgetting stored positions, lets each test start from the defaults
    // whatever ran before it.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        for (const QString& key : {MPS::Keys::endAction, MPS::Keys::slideSeconds, MPS::Keys::resume})
            WindowsSettings::shared().set(key, QVariant());
        MPS::forgetResume();
    }
    QString path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }
    QTemporaryDir dir;
};

} // namespace

// Opening one file through MediaPlayer::shared builds the playlist from its folder: "2 clip.mp4"
// is index 1 of four, shown as "2 of 4".
TEST_F(MediaPlayerControllerTest, FolderOpensAtTheFileAndStepsBothWays) {
    picture(dir.path(), "1 cover.png");
    ASSERT_FALSE(MediaFixtures::video(dir.path(), "2 clip.mp4").isEmpty());
    ASSERT_FALSE(MediaFixtures::sound(dir.path(), "3 song.wav").isEmpty());
    picture(dir.path(), "4 back.png");

    // The connection is dropped once used, so later opens in this process do not write to this
    // stack variable.
    MediaPlayerController* opened = nullptr;
    auto connection = QObject::connect(&MediaPlayer::shared(), &MediaPlayer::opened,
                                       [&](MediaPlayerController* c) { opened = c; });
    MediaPlayer::shared().open(QUrl::fromLocalFile(path("2 clip.mp4")));
    ASSERT_TRUE(TestSupport::waitFor([&] { return opened != nullptr; }));
    QObject::disconnect(connection);
    EXPECT_EQ(opened->model()->files().size(), 4);
    EXPECT_EQ(opened->model()->index(), 1);
    EXPECT_EQ(opened->model()->kind(), PlayerMediaKind::video);
    EXPECT_EQ(opened->model()->position(), QStringLiteral("2 of 4"));

    // step moves by a relative count and stops at either end with a toast. From index 0, step(2)
    // reaches the song at index 2, then step(1) reaches index 3.
    opened->step(-1);
    EXPECT_EQ(opened->model()->index(), 0);
    EXPECT_EQ(opened->model()->kind(), PlayerMediaKind::image);
    opened->step(-1);
    EXPECT_EQ(opened->model()->index(), 0);
    EXPECT_EQ(opened->model()->toast(), QStringLiteral("First file in this folder"));
    opened->step(2);
    EXPECT_EQ(opened->model()->kind(), PlayerMediaKind::audio);
    opened->step(1);
    EXPECT_EQ(opened->model()->index(), 3);
    opened->step(1);
    EXPECT_EQ(opened->model()->index(), 3);
    EXPECT_EQ(opened->model()->toast(), QStringLiteral("Last file in this folder"));

    // Closing the window forgets the player.
    opened->windowClosed();
    // windowClosed removes the controller from the shared registry.
    EXPECT_FALSE(MediaPlayer::shared().controllers().contains(opened));
    // A file the player cannot show opens nothing, nor does an index outside the list.
    TestSupport::writeFile(path("notes.txt"), "text");
    // A file that is not media gives an empty playlist, and index 5 into a one-entry list makes
    // open return nullptr.
    EXPECT_TRUE(MediaPlayer::playlist(QUrl::fromLocalFile(path("notes.txt"))).entries.isEmpty());
    EXPECT_EQ(MediaPlayer::shared().open(entriesOf({path("1 cover.png")}), 5), nullptr);
}

TEST_F(MediaPlayerControllerTest, SlideshowWrapsAndStopsAtAVideo) {
    // One second instead of the default four. Starting on b at index 1, the slideshow wraps to a
    // at index 0 within 2.5 s.
    WindowsSettings::shared().set(MPS::Keys::slideSeconds, 1);
    const QStringList pictures{picture(dir.path(), "a.png"), picture(dir.path(), "b.png")};
    Player slides(entriesOf(pictures), 1);
    slides.controller->togglePlay();
    EXPECT_TRUE(slides.model()->slideshow());
    EXPECT_TRUE(slides.sawToast(QStringLiteral("Slideshow on")));
    // After the one second set, well before the four of the default.
    ASSERT_TRUE(TestSupport::waitFor([&] { return slides.model()->index() == 0; }, 2500));
    ASSERT_TRUE(TestSupport::waitFor([&] { return !slides.stage.shown.isNull(); }));

    // A video reached by the slideshow plays; the slideshow waits for the next picture.
    WindowsSettings::shared().set(MPS::Keys::endAction, QStringLiteral("stop"));
    // With the end action "stop", the slideshow reaches the clip at index 1, plays it, and stays
    // there after it ends, still in slideshow mode.
    const QString clip = MediaFixtures::video(dir.path(), "c.mp4");
    Player mixed(entriesOf({pictures[0], clip, pictures[1]}), 0);
    mixed.controller->toggleSlideshow();
    ASSERT_TRUE(TestSupport::waitFor([&] { return mixed.model()->index() == 1; }));
    ASSERT_TRUE(mixed.waitPlaying());
    ASSERT_TRUE(TestSupport::waitFor([&] { return !mixed.model()->playing(); }));
    EXPECT_EQ(mixed.model()->index(), 1);
    EXPECT_TRUE(mixed.model()->slideshow());
}

TEST_F(MediaPlayerControllerTest, EndActions) {
    // The second clip outlives the 2.5 s after which playing hides the controls.
    const QStringList clips{MediaFixtures::video(dir.path(), "a.mp4"), longClip(dir.path(), "b.mp4", 4)};
    {
        // Each block sets the end action before its Player is made, and that Player is destroyed
        // at the block's end. "next" moves from a.mp4 to b.mp4 when the first ends.
        WindowsSettings::shared().set(MPS::Keys::endAction, QStringLiteral("next"));
        Player player(entriesOf(clips), 0);
        ASSERT_TRUE(TestSupport::waitFor([&] { return player.model()->index() == 1; }, 20000));
        ASSERT_TRUE(player.waitPlaying());
        // The controls hide while b.mp4 plays, so seeing them again after it ends shows the end
        // brought them back.
        ASSERT_TRUE(TestSupport::waitFor([&] { return !player.model()->controlsVisible(); }));
        // The last entry ends and stays, with its controls shown again.
        ASSERT_TRUE(TestSupport::waitFor([&] { return !player.model()->playing(); }, 20000));
        EXPECT_EQ(player.model()->index(), 1);
        EXPECT_TRUE(player.model()->controlsVisible());
    }
    {
        // With "stop", the first clip ends and the player stays at index 0.
        WindowsSettings::shared().set(MPS::Keys::endAction, QStringLiteral("stop"));
        Player player(entriesOf(clips), 0);
        ASSERT_TRUE(player.waitPlaying());
        ASSERT_TRUE(TestSupport::waitFor([&] { return !player.model()->playing(); }, 20000));
        EXPECT_EQ(player.model()->index(), 0);
        // An item that has ended stays ended: a seek shows its place and does not play on.
        bool landed = false;
        QObject::connect(player.controller.get(), &MediaPlayerController::seekFinished,
                         [&](double seconds) { landed = landed || seconds == 0.2; });
        player.controller->seekTo(0.2);
        ASSERT_TRUE(TestSupport::waitFor([&] { return landed; }));
        // A predicate that is never true simply waits 700 ms, giving the engine time to play on if
        // it were going to.
        TestSupport::waitFor([] { return false; }, 700);
        EXPECT_FALSE(player.controller->engine()->isPlaying());
        EXPECT_FALSE(player.model()->playing());
        EXPECT_NEAR(player.controller->engine()->position(), 0.2, 0.1);
        EXPECT_NEAR(player.model()->current(), 0.2, 0.1);
    }
    {
        // With "repeat", the restart shows up as a seekFinished at 0, and the rate set before
        // playing must survive it.
        WindowsSettings::shared().set(MPS::Keys::endAction, QStringLiteral("repeat"));
        Player player(entriesOf(clips), 0);
        player.controller->setRate(1.5);
        ASSERT_TRUE(player.waitPlaying());
        int restarts = 0;
        QObject::connect(player.controller.get(), &MediaPlayerController::seekFinished,
                         [&](double seconds) { restarts += seconds == 0 ? 1 : 0; });
        ASSERT_TRUE(TestSupport::waitFor([&] { return restarts > 0; }, 20000));
        EXPECT_EQ(player.model()->index(), 0);
        EXPECT_TRUE(player.model()->playing());
        EXPECT_DOUBLE_EQ(player.controller->engine()->rate(), 1.5);
    }
}

TEST_F(MediaPlayerControllerTest, ResumesAtTheStoredPositionAndWritesItWhenLeft) {
    const QString clip = longClip(dir.path(), "film.mp4", 180);
    ASSERT_FALSE(clip.isEmpty());
    const auto entries = entriesOf({clip});
    // The key ties the entry to its stored resume position and to the history records.
    const QString key = entries[0].key;
    QList<std::pair<QString, double>> history;
    // The writer gets the entry, the seconds reached, and a third value this test ignores.
    MediaPlayer::shared().setHistoryWriter([&](const MediaEntry& entry, double seconds, double) {
        history.append({entry.key, seconds});
    });

    {
        Player player(entries, 0);
        ASSERT_TRUE(player.waitPlaying());
        EXPECT_LT(player.model()->current(), 5);
        EXPECT_NEAR(player.model()->duration(), 180, 0.5);
        bool landed = false;
        QObject::connect(player.controller.get(), &MediaPlayerController::seekFinished,
                         [&] { landed = true; });
        player.controller->seekTo(60);
        ASSERT_TRUE(TestSupport::waitFor([&] { return landed; }));
        // Closing after the seek to 60 stores a resume position near 60 and writes exactly one
        // history record.
        player.controller->windowClosed();
    }
    ASSERT_TRUE(MPS::resumePosition(key));
    EXPECT_NEAR(*MPS::resumePosition(key), 60, 1);
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history[0].first, key);
    EXPECT_NEAR(history[0].second, 60, 1);

    {
        // A stored 60 of 180 makes the new player seek there and toast "Resumed at 1:00".
        MPS::saveResume(key, 60, 180);
        Player player(entries, 0);
        ASSERT_TRUE(
            TestSupport::waitFor([&] { return player.sawToast(QStringLiteral("Resumed at 1:00")); }, 20000));
        EXPECT_NEAR(player.controller->engine()->position(), 60, 1);
    }
    {
        // Left in its last 15 s: nothing is stored and the clip starts at 0.
        MPS::saveResume(key, 170, 180);
        // 170 of 180 leaves 10 s, inside the last 15, so saveResume stores nothing.
        EXPECT_FALSE(MPS::resumePosition(key));
        Player player(entries, 0);
        ASSERT_TRUE(player.waitPlaying());
        EXPECT_LT(player.controller->engine()->position(), 5);
        // Joining all toasts checks that none of them, whatever its time, mentions resuming.
        EXPECT_FALSE(player.toasts.join(QLatin1Char('|')).contains(QStringLiteral("Resumed")));
    }
    // The writer captures `history` by reference, so it is cleared before that list goes out of
    // scope.
    MediaPlayer::shared().setHistoryWriter({});
}

// Fifty scrub targets, 1 to 50, are sent with a few short pauses. seekStarted and seekLanded keep
// a count of tolerant seeks in flight. At most one may be out at a time, and fewer than 50
// tolerant seeks may start, so targets that arrive while one runs are not all sent. endScrub then
// adds exactly one exact seek to the last target.
TEST_F(MediaPlayerControllerTest, ScrubbingKeepsOneTolerantSeekOutAndEndsExactly) {
    const QString clip = longClip(dir.path(), "film.mp4", 60);
    Player player(entriesOf({clip}), 0);
    ASSERT_TRUE(player.waitPlaying());
    MediaPlaybackEngine* engine = player.controller->engine();
    int outstanding = 0;
    int mostOutstanding = 0;
    int tolerant = 0;
    QList<MediaPlaybackEngine::SeekMode> started;
    QObject::connect(engine, &MediaPlaybackEngine::seekStarted,
                     [&](double, MediaPlaybackEngine::SeekMode mode) {
                         started.append(mode);
                         if (mode == MediaPlaybackEngine::SeekMode::tolerant) {
                             ++tolerant;
                             mostOutstanding = std::max(mostOutstanding, ++outstanding);
                         }
                     });
    QObject::connect(engine, &MediaPlaybackEngine::seekLanded,
                     [&](double, MediaPlaybackEngine::SeekMode mode, bool) {
                         if (mode == MediaPlaybackEngine::SeekMode::tolerant)
                             --outstanding;
                     });
    player.controller->beginScrub();
    for (int i = 0; i < 50; ++i) {
        player.controller->scrubTo(1 + i);
        // Pauses 20 ms on i = 0, 10, 20, 30 and 40, so some tolerant seeks land during the drag.
        if (i % 10 == 0)
            TestSupport::waitFor([] { return false; }, 20); // let some seeks land
    }
    // Waiting until nothing is in flight makes `before` count only the scrub's own seeks.
    ASSERT_TRUE(TestSupport::waitFor([&] { return !player.controller->seekInFlight(); }));
    const int before = int(started.size());
    // Where the engine and the model are when the exact seek reports back (the engine's position
    // stands for the target only while the seek runs).
    std::optional<double> landedAt;
    double currentWhenLanded = -1;
    // Only the first report for 50 is kept, taking the engine and the model at that moment.
    QObject::connect(player.controller.get(), &MediaPlayerController::seekFinished, [&](double seconds) {
        if (seconds == 50 && !landedAt) {
            landedAt = engine->position();
            currentWhenLanded = player.model()->current();
        }
    });
    // Frames recorded from here on are the ones after the exact seek; one near 50 shows the
    // picture arrived.
    const qsizetype framesBefore = player.stage.frames.size();
    player.controller->endScrub();
    EXPECT_EQ(mostOutstanding, 1);
    EXPECT_LT(tolerant, 50);
    ASSERT_EQ(started.size(), before + 1);
    EXPECT_EQ(started.last(), MediaPlaybackEngine::SeekMode::exact);
    ASSERT_TRUE(TestSupport::waitFor([&] { return landedAt.has_value(); }));
    EXPECT_NEAR(*landedAt, 50, 0.25);
    EXPECT_DOUBLE_EQ(currentWhenLanded, 50);
    // The picture of the place reaches the stage.
    EXPECT_TRUE(TestSupport::waitFor([&] {
        for (qsizetype i = framesBefore; i < player.stage.frames.size(); ++i)
            if (std::abs(player.stage.frames[i] - 50) < 0.25)
                return true;
        return false;
    }));
}

TEST_F(MediaPlayerControllerTest, SpeedVolumeAndEqualiser) {
    const QString clip = MediaFixtures::video(dir.path(), "a.mp4");
    Player player(entriesOf({clip}), 0);
    auto* c = player.controller.get();
    // 0.05 is clamped up to 0.1, and stepping down from there toasts the slowest speed instead of
    // going lower.
    c->setRate(0.05);
    EXPECT_DOUBLE_EQ(player.model()->rate(), 0.1);
    c->stepRate(false);
    EXPECT_EQ(player.model()->toast(), QStringLiteral("Slowest speed"));
    c->setRate(1);
    EXPECT_EQ(player.model()->toast(), QStringLiteral("Normal speed"));
    c->setRate(4);
    // Stepping up from 4 toasts the fastest speed; stepping down from 4 lands on 3.
    c->stepRate(true);
    EXPECT_EQ(player.model()->toast(), QStringLiteral("Fastest speed"));
    c->stepRate(false);
    EXPECT_DOUBLE_EQ(player.model()->rate(), 3);

    // Volume 1.5 with the boost flag sets the audio effects' gain to 1.5 and names the boost in
    // the toast.
    c->setVolume(1.5, true);
    EXPECT_EQ(player.model()->toast(), QStringLiteral("Volume 150 % (boost)"));
    EXPECT_FLOAT_EQ(c->audioEffects()->params().gain, 1.5f);
    c->toggleMute();
    EXPECT_EQ(player.model()->toast(), QStringLiteral("Muted"));

    // A band asked for 13 is clamped to 12. Changing a band turns the equaliser on and marks the
    // preset Custom.
    c->setEQBand(3, 13);
    EXPECT_DOUBLE_EQ(player.model()->eqBands()[3], 12);
    EXPECT_TRUE(player.model()->eqOn());
    EXPECT_EQ(player.model()->eqPreset(), QStringLiteral("Custom"));
    // The equaliser is switched off before each preset, so the check shows which presets turn it
    // on. Band 0 of the effects follows the preset only while it is on.
    for (const auto& preset : PlayerAudioEffects::presets()) {
        const QString name = QString::fromUtf8(preset.name.data(), qsizetype(preset.name.size()));
        c->setEQ(false);
        c->applyPreset(name);
        EXPECT_EQ(player.model()->eqPreset(), name);
        EXPECT_EQ(player.model()->toast(), QStringLiteral("Equalizer: ") + name);
        EXPECT_EQ(MPS::eqPreset(), name);
        // "Flat" leaves the equaliser as it was; every other preset turns it on.
        EXPECT_EQ(player.model()->eqOn(), name != QLatin1String("Flat"));
        EXPECT_FLOAT_EQ(c->audioEffects()->params().bands[0], player.model()->eqOn() ? preset.bands[0] : 0.f);
    }
    // keepPitch is a stored setting, so the test sets it back to true.
    c->setKeepPitch(false);
    EXPECT_FALSE(MPS::keepPitch());
    c->setKeepPitch(true);
}

TEST_F(MediaPlayerControllerTest, BoostReachesTheAudioSink) {
    // Each measurement builds its own Player, with an appsink that gives 32-bit float samples, and
    // plays a 3-second tone.
    const QString song = MediaFixtures::sound(dir.path(), "tone.wav", 3);
    // Peak level of what reaches the sink, from the samples of the second half-second on.
    auto peakAt = [&](double volume) {
        Player player(
            entriesOf({song}), 0,
            QStringLiteral("appsink name=qcsink sync=true emit-signals=true caps=audio/x-raw,format=F32LE"));
        player.controller->setVolume(volume, false);
        EXPECT_TRUE(player.waitPlaying());
        // The element is polled for, because the pipeline is built after start(); the assignment
        // happens inside the predicate.
        GstElement* sink = nullptr;
        TestSupport::waitFor(
            [&] { return (sink = player.controller->engine()->findElementForTesting("qcsink")); });
        // new-sample fires on a streaming thread, so the peak and the buffer count are read and
        // written under the mutex.
        struct Peak {
            std::mutex lock;
            float peak = 0;
            int buffers = 0;
        } peak;
        const gulong id = g_signal_connect(
            sink, "new-sample", G_CALLBACK(+[](GstElement* s, gpointer data) -> GstFlowReturn {
                auto* p = static_cast<Peak*>(data);
                GstSample* sample = nullptr;
                g_signal_emit_by_name(s, "pull-sample", &sample);
                if (!sample)
                    return GST_FLOW_OK;
                GstMapInfo map;
                GstBuffer* buffer = gst_sample_get_buffer(sample);
                if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                    std::lock_guard lock(p->lock);
                    // The first five buffers are skipped. Each F32LE sample is 4 bytes, hence
                    // map.size / 4 samples per buffer.
                    if (++p->buffers > 5)
                        for (size_t i = 0; i < map.size / 4; ++i)
                            p->peak =
                                std::max(p->peak, std::abs(reinterpret_cast<const float*>(map.data)[i]));
                    gst_buffer_unmap(buffer, &map);
                }
                gst_sample_unref(sample);
                return GST_FLOW_OK;
            }),
            &peak);
        EXPECT_TRUE(TestSupport::waitFor([&] {
            std::lock_guard lock(peak.lock);
            return peak.buffers > 30;
        }));
        // The handler is removed before `peak` goes out of scope, so no late buffer writes to it;
        // the test then releases its reference to the sink.
        g_signal_handler_disconnect(sink, id);
        gst_object_unref(sink);
        std::lock_guard lock(peak.lock);
        return peak.peak;
    };
    const float plain = peakAt(1.0);
    const float boosted = peakAt(1.5);
    ASSERT_GT(plain, 0.01f);
    // The peak at volume 1.5 must be 1.5 times the peak at 1.0, to within 0.05.
    EXPECT_NEAR(boosted / plain, 1.5, 0.05);
}

// At 10 frames per second one frame is 0.1 s, which the stepping checks use, each within 0.02.
TEST_F(MediaPlayerControllerTest, FrameStepsBothWays) {
    MediaFixtures::Video v;
    v.seconds = 3;
    v.fps = 10;
    const QString clip = MediaFixtures::video(dir.path(), "steps.mp4", v);
    Player player(entriesOf({clip}), 0);
    ASSERT_TRUE(player.waitPlaying());
    ASSERT_TRUE(TestSupport::waitFor([&] { return player.stage.frameCount > 3; }));
    // The first frame step pauses playback; the steps measured come after it.
    player.controller->frameStep(1);
    EXPECT_FALSE(player.model()->playing());
    // Let the pause settle and remember the frame on show.
    TestSupport::waitFor([] { return false; }, 300);
    const double before = player.stage.frames.last();
    player.controller->frameStep(1);
    ASSERT_TRUE(TestSupport::waitFor([&] { return player.stage.frames.last() > before + 0.05; }));
    EXPECT_NEAR(player.stage.frames.last(), before + 0.1, 0.02);
    const double stepped = player.stage.frames.last();
    player.controller->frameStep(-1);
    ASSERT_TRUE(TestSupport::waitFor([&] { return player.stage.frames.last() < stepped - 0.05; }));
    EXPECT_NEAR(player.stage.frames.last(), stepped - 0.1, 0.02);
    EXPECT_FALSE(player.model()->playing());
}

// Trashing b, at index 1 of two, leaves a at index 0 and deletes b's file.
TEST_F(MediaPlayerControllerTest, TrashingTheLastEntries) {
    const QStringList pictures{picture(dir.path(), "a.png"), picture(dir.path(), "b.png")};
    auto* c = MediaPlayer::shared().open(entriesOf(pictures), 1);
    ASSERT_NE(c, nullptr);
    QPointer<MediaPlayerController> weak(c);
    c->trashCurrent();
    ASSERT_TRUE(TestSupport::waitFor([&] { return c->model()->files().size() == 1; }));
    EXPECT_EQ(c->model()->index(), 0);
    EXPECT_EQ(c->model()->entry()->name, QStringLiteral("a.png"));
    EXPECT_EQ(c->model()->toast(), QStringLiteral("Moved to the Trash"));
    EXPECT_FALSE(QFile::exists(pictures[1]));
    // The only entry left: the window closes and the registry forgets it.
    c->trashCurrent();
    ASSERT_TRUE(TestSupport::waitFor([&] { return !MediaPlayer::shared().controllers().contains(c); }));
    EXPECT_FALSE(QFile::exists(pictures[0]));
    ASSERT_TRUE(TestSupport::waitFor([&] { return weak.isNull(); }));
}

TEST_F(MediaPlayerControllerTest, UnreadableFilesShowTheirSentences) {
    // Text under a .png name fails as a picture, with the picture sentence.
    TestSupport::writeFile(path("fake.png"), QByteArray("this is no picture at all"));
    Player picturePlayer(entriesOf({path("fake.png")}), 0);
    ASSERT_TRUE(TestSupport::waitFor([&] { return picturePlayer.model()->failed().has_value(); }));
    EXPECT_EQ(picturePlayer.model()->failed(), QStringLiteral("This picture couldn't be opened."));

    // Neither GStreamer nor, through the fallback, ffmpeg can read it.
    QByteArray junk(64 * 1024, '\0');
    for (int i = 0; i < junk.size(); ++i)
        junk[i] = char((i * 7919) % 251);
    TestSupport::writeFile(path("broken.mp4"), junk);
    Player broken(entriesOf({path("broken.mp4")}), 0);
    ASSERT_TRUE(TestSupport::waitFor([&] { return broken.model()->failed().has_value(); }, 20000));
    // The transcoder's own sentence, since the fallback tried it.
    EXPECT_EQ(broken.model()->failed(),
              MediaApp::name() + QStringLiteral(" couldn't read this file. It may be damaged."));
    EXPECT_FALSE(broken.model()->playing());
}

TEST_F(MediaPlayerControllerTest, WhatIsNotAFileIsNeverOpenedNorRemembered) {
    // A FIFO would block whoever opens it; a deleted file is simply gone. Neither reaches the
    // engine, nor the desktop's recent documents.
    ASSERT_EQ(mkfifo(QFile::encodeName(path("b.mp4")).constData(), 0600), 0);
    // Entries: the FIFO at index 0, a clip deleted after its entry was made at index 1, and a
    // playable clip at index 2.
    const QString played = MediaFixtures::video(dir.path(), "played.mp4");
    ASSERT_FALSE(played.isEmpty());
    const QString gone = MediaFixtures::video(dir.path(), "gone.mp4");
    ASSERT_FALSE(gone.isEmpty());
    const QList<MediaEntry> entries = entriesOf({path("b.mp4"), gone, played});
    ASSERT_TRUE(QFile::remove(gone));
    const struct {
        int index;
        QString failure;
    } cases[] = {
        {0, QStringLiteral("This isn't a file the player can open.")},
        {1, QStringLiteral("This file is no longer there. It may have been moved or deleted.")},
    };
    // For the FIFO and the missing file, each gets its own sentence, no engine is ever made, and
    // no "preparing" message stays up.
    for (const auto& c : cases) {
        Player player(entries, c.index);
        ASSERT_TRUE(TestSupport::waitFor([&] { return player.model()->failed().has_value(); })) << c.index;
        EXPECT_EQ(player.model()->failed(), c.failure) << c.index;
        EXPECT_EQ(player.controller->engine(), nullptr);
        EXPECT_FALSE(player.model()->preparing().has_value());
    }
    // The file that did play is the only one remembered.
    Player player(entries, 2, QStringLiteral("fakesink"));
    ASSERT_TRUE(player.waitPlaying());
    QByteArray recent;
    ASSERT_TRUE(TestSupport::waitFor([&] {
        QFile list(RecentFiles::path());
        recent = list.open(QIODevice::ReadOnly) ? list.readAll() : QByteArray();
        return recent.contains(QUrl::fromLocalFile(played).toEncoded());
    }));
    for (const QString& left : {path("b.mp4"), gone})
        EXPECT_FALSE(recent.contains(QUrl::fromLocalFile(left).toEncoded())) << left.toStdString();

    // A file the library keeps private plays without a trace there either.
    const QString secret = MediaFixtures::video(dir.path(), "secret.mp4");
    ASSERT_FALSE(secret.isEmpty());
    // The rule answers false only for secret.mp4, and that file must not appear in the recent
    // list. The rule is cleared afterwards, since it is shared.
    MediaPlayer::shared().setDiscretion([](const MediaEntry& entry) { return entry.name != "secret.mp4"; });
    {
        Player privately(entriesOf({secret}), 0, QStringLiteral("fakesink"));
        ASSERT_TRUE(privately.waitPlaying());
    }
    MediaPlayer::shared().setDiscretion({});
    QFile list(RecentFiles::path());
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_FALSE(list.readAll().contains(QUrl::fromLocalFile(secret).toEncoded()));
}

TEST_F(MediaPlayerControllerTest, ASourceThatNeverAnswersShowsItWaitsThenFails) {
    // A server that takes the connection and never answers, as a stalled share or media server.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    // Connections are kept open and never answered, so opening the stream stalls rather than
    // failing at once.
    QList<QTcpSocket*> held;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = silent.nextPendingConnection())
            held.append(socket);
    });
    MediaEntry stream;
    stream.url = QUrl(QStringLiteral("http://127.0.0.1:%1/film.mp4").arg(silent.serverPort()));
    stream.name = QStringLiteral("film.mp4");
    stream.local = false;
    // A server key rather than a file key, since the entry is not local.
    stream.key =
        MediaEntry::serverKey(QStringLiteral("S1"), QStringLiteral("movies"), QStringLiteral("film.mp4"));
    const QList<MediaEntry> entries{stream,
                                    *MediaEntry::file(QUrl::fromLocalFile(picture(dir.path(), "next.png")))};

    // Long enough for GStreamer's first start in a fresh process to reach the server.
    MediaPlayerController::setOpenTimeLimitsForTesting(300, 6000);
    Player player(entries, 0, QStringLiteral("fakesink"));
    ASSERT_TRUE(TestSupport::waitFor(
        [&] { return player.model()->preparing() == QStringLiteral("Waiting for this file to open…"); }));
    EXPECT_TRUE(TestSupport::waitFor([&] { return !held.isEmpty(); }, 5000)) << "the server was never asked";
    // The window answers meanwhile.
    EXPECT_TRUE(player.controller->handleKey(Qt::Key_M, Qt::NoModifier, QStringLiteral("m")));
    EXPECT_TRUE(player.sawToast(QStringLiteral("Muted")));
    ASSERT_TRUE(TestSupport::waitFor([&] { return player.model()->failed().has_value(); }));
    EXPECT_EQ(player.model()->failed(),
              QStringLiteral("This couldn't be played from the server in time. The server isn't answering."));
    EXPECT_FALSE(player.model()->preparing().has_value());
    EXPECT_FALSE(player.model()->playing());
    EXPECT_EQ(player.controller->engine(), nullptr);
    // N still steps on.
    EXPECT_TRUE(player.controller->handleKey(Qt::Key_N, Qt::NoModifier, QStringLiteral("n")));
    ASSERT_TRUE(TestSupport::waitFor([&] { return !player.stage.shown.isNull(); }));
    EXPECT_FALSE(player.model()->failed().has_value());
    MediaPlayerController::setOpenTimeLimitsForTesting(3000, 20000);
    // Frees the sockets the server handed over, which the held list owns.
    qDeleteAll(held);
}

TEST_F(MediaPlayerControllerTest, PicturesOfEveryKindOpenAtScreenSizeAndAnimationsMove) {
    // Made by libvips' own tool from a plain picture, in the formats phones and cameras write.
    const QString source = picture(dir.path(), "source.png");
    QStringList paths;
    for (const char* name : {"1 photo.webp", "2 photo.heic", "3 photo.avif", "4 scan.tif"}) {
        const QString made = path(name);
        // Each format is made by the vips tool from the same PNG. A format it cannot write adds a
        // failure and is left out, rather than stopping the test.
        if (QProcess::execute(QStringLiteral("vips"), {QStringLiteral("copy"), source, made}) == 0)
            paths << made;
        else
            ADD_FAILURE() << "vips could not write " << name;
    }
    // A 24-megapixel photo, and a three-second animation of thirty frames.
    const QString large = path("5 large.jpg");
    ASSERT_EQ(QProcess::execute(QStringLiteral("vips"), {QStringLiteral("black"), large,
                                                         QStringLiteral("6000"), QStringLiteral("4000")}),
              0);
    paths << large;
    const QString animated = path("6 moving.gif");
    ASSERT_TRUE(
        MediaFixtures::run({"-f", "lavfi", "-i", "testsrc2=size=96x64:rate=10", "-t", "3", animated}));
    paths << animated;

    Player player(entriesOf(paths), 0);
    // The stage's picture is cleared before each step, so the wait below sees the new entry's
    // picture or its failure.
    for (int index = 0; index < paths.size(); ++index) {
        if (index > 0) {
            player.stage.shown = QImage();
            player.controller->step(1);
        }
        ASSERT_TRUE(TestSupport::waitFor([&] {
            return !player.stage.shown.isNull() || player.model()->failed();
        })) << paths[index].toStdString();
        EXPECT_FALSE(player.model()->failed()) << paths[index].toStdString();
        EXPECT_EQ(player.model()->kind(), PlayerMediaKind::image);
    }
    // The large photo was held at the screen's size, never its own.
    player.controller->step(-1);
    ASSERT_TRUE(TestSupport::waitFor([&] { return player.stage.shown.width() > 64; }));
    EXPECT_LE(player.stage.shown.width(), PlayerPictures::target().width());
    EXPECT_LE(player.stage.shown.height(), PlayerPictures::target().height());
    EXPECT_LT(player.stage.shown.width(), 6000);

    // The animation moves while it is in view, and stops once it is left.
    player.controller->step(1);
    // The animation's frames are 96x64. Within 3 s a different frame must be shown.
    ASSERT_TRUE(TestSupport::waitFor([&] { return player.stage.shown.size() == QSize(96, 64); }));
    const QImage first = player.stage.shown;
    ASSERT_TRUE(TestSupport::waitFor([&] { return player.stage.shown != first; }, 3000))
        << "a still animation";
    // After leaving the animation, the stage must not change for 500 ms, so the animation stopped
    // updating it.
    player.controller->step(-1);
    ASSERT_TRUE(TestSupport::waitFor([&] { return player.stage.shown.width() > 96; }));
    const QImage left = player.stage.shown;
    TestSupport::waitFor([] { return false; }, 500);
    EXPECT_EQ(player.stage.shown, left);
}

TEST_F(MediaPlayerControllerTest, TheNextAndPreviousPicturesAreDecodedAhead) {
    QStringList paths;
    for (const char* name : {"a.png", "b.png", "c.png", "d.png"})
        paths << picture(dir.path(), name);
    // Opened at b, the loader holds a, b and c once nothing is decoding or pending.
    Player player(entriesOf(paths), 1);
    PlayerPictureLoader& loader = player.controller->pictures()->loader();
    ASSERT_TRUE(TestSupport::waitFor([&] { return !player.stage.shown.isNull(); }));
    // The one in view and both of its neighbours are ready before the user asks for them.
    ASSERT_TRUE(TestSupport::waitFor([&] { return loader.decoding() == 0 && loader.pending() == 0; }));
    EXPECT_EQ(loader.cached(), 3);
    // Stepping on forgets what is no longer beside the picture in view.
    player.controller->step(1);
    ASSERT_TRUE(TestSupport::waitFor([&] { return loader.decoding() == 0 && loader.pending() == 0; }));
    EXPECT_EQ(loader.cached(), 3) << "b, c and d";
}

TEST_F(MediaPlayerControllerTest, AnErrorWhilePlayingShowsTheFailureAndPlaysNoMore) {
    const QString clip = longClip(dir.path(), "a.mp4", 30);
    ASSERT_FALSE(clip.isEmpty());
    Player player(entriesOf({clip}), 0, QStringLiteral("fakesink name=qcsink sync=true"));
    ASSERT_TRUE(player.waitPlaying());
    // What a decoder says when the data breaks off mid-file, posted by the sound sink.
    GstElement* sink = player.controller->engine()->findElementForTesting("qcsink");
    ASSERT_NE(sink, nullptr);
    GError* error =
        g_error_new_literal(GST_STREAM_ERROR, GST_STREAM_ERROR_DECODE, "Could not decode stream.");
    gst_element_post_message(sink, gst_message_new_error(GST_OBJECT(sink), error, "test"));
    g_error_free(error);
    gst_object_unref(sink);
    ASSERT_TRUE(TestSupport::waitFor([&] { return player.model()->failed().has_value(); }));
    EXPECT_EQ(player.model()->failed(),
              MediaApp::name() +
                  QStringLiteral(" couldn't go on playing this file. (MP4 couldn't be read past "
                                 "this point.)"));
    EXPECT_FALSE(player.model()->playing());
    // Space no longer pretends to play a dead pipeline.
    EXPECT_EQ(player.controller->engine(), nullptr);
    // With no engine, togglePlay does not set playing.
    player.controller->togglePlay();
    EXPECT_FALSE(player.model()->playing());
}

TEST_F(MediaPlayerControllerTest, ALateAnswerForALeftEntryChangesNothing) {
    // A 120-second film, then a short clip. Stepping before the film's engine answers must leave
    // the model with the clip's duration, under 5, at index 1.
    const QString film = longClip(dir.path(), "a.mp4", 120);
    const QString clip = MediaFixtures::video(dir.path(), "b.mp4");
    Player player(entriesOf({film, clip}), 0);
    QPointer<MediaPlaybackEngine> first = player.controller->engine();
    // Leave before the first engine has answered; its messages must not reach the model.
    player.controller->step(1);
    ASSERT_TRUE(player.waitPlaying());
    EXPECT_TRUE(first.isNull() || first != player.controller->engine());
    ASSERT_TRUE(TestSupport::waitFor([&] { return player.model()->duration() > 0; }));
    TestSupport::waitFor([] { return false; }, 300);
    EXPECT_LT(player.model()->duration(), 5);
    EXPECT_EQ(player.model()->index(), 1);
}

// --- The transcoder fallback, in a process whose VP9 decoders are switched off.

// A WebM (VP9 and Opus) of the given picture size and length, or an empty path.
QString vp9Clip(const QString& path, const char* size, int seconds) {
    // ffmpeg makes a 30 fps test picture and a 440 Hz sine of the same length, with fast realtime
    // VP9 and Opus encoding.
    const QString length = QString::number(seconds);
    const bool made = MediaFixtures::run(
        {"-f", "lavfi", "-i", "testsrc2=size=" + QString::fromLatin1(size) + ":rate=30:duration=" + length,
         "-f", "lavfi", "-i", "sine=frequency=440:duration=" + length, "-c:v", "libvpx-vp9", "-deadline",
         "realtime", "-cpu-used", "8", "-c:a", "libopus", path});
    return made ? path : QString();
}

TEST(MediaPlayerControllerHelper, PlaysAWebMThroughTheTranscoder) {
    // Runs only in the child process that the parent starts with the VP9 decoders ranked out; run
    // on its own, it skips.
    if (!TestSupport::joinParentSettings())
        GTEST_SKIP() << "runs only as the second process of WebMWithoutDecoderFallsBack";
    QTemporaryDir dir;
    const QString webm = vp9Clip(dir.path() + "/clip.webm", "160x120", 6);
    ASSERT_FALSE(webm.isEmpty());
    Player player(entriesOf({webm}), 0);
    ASSERT_TRUE(player.waitPlaying());
    // Direct play has no decoder, so the controller falls back to the transcoder, which exposes a
    // stream playlist and toasts that it is converting.
    ASSERT_TRUE(TestSupport::waitFor([&] { return player.controller->streamPlaylist().has_value(); }));
    EXPECT_TRUE(player.sawToast(QStringLiteral("Converting as it plays")));
    EXPECT_FALSE(player.model()->failed());
    ASSERT_TRUE(TestSupport::waitFor([&] { return player.stage.frameCount > 5; }, 20000));
}

// An ffmpeg that reads its input no faster than three times real time, so the stream it
// converts is still growing while a test seeks past its end.
QString pacedTools(const QString& folder) {
    // ffprobe is linked as it is. ffmpeg becomes a shell wrapper adding -readrate 3, made
    // executable by its owner. An empty result means the link failed.
    QDir().mkpath(folder);
    if (!QFile::link(FFmpeg::ffprobe(), folder + "/ffprobe"))
        return {};
    const QString script = folder + "/ffmpeg";
    TestSupport::writeFile(script, "#!/bin/sh\nexec '" + QFile::encodeName(FFmpeg::ffmpeg()) +
                                       "' -readrate 3 \"$@\"\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
}

TEST(MediaPlayerControllerHelper, SeeksStopShortOfWhatIsConverted) {
    if (!TestSupport::joinParentSettings())
        GTEST_SKIP() << "runs only as the second process of ASeekPastTheConvertedPartStopsShort";
    QTemporaryDir dir;
    // A 60-second clip read at three times real time takes about 20 s to convert, so seeks to 55
    // or 58 land past the converted part.
    const QString webm = vp9Clip(dir.path() + "/film.webm", "96x64", 60);
    ASSERT_FALSE(webm.isEmpty());
    const QString tools = pacedTools(dir.path() + "/tools");
    ASSERT_FALSE(tools.isEmpty());
    FFmpeg::setFolderForTesting(tools);
    // The destructor resets the tools folder on every way out of the test, including an ASSERT
    // returning early.
    struct RestoreTools {
        ~RestoreTools() { FFmpeg::setFolderForTesting({}); }
    } restoreTools;

    Player player(entriesOf({webm}), 0);
    ASSERT_TRUE(player.waitPlaying());
    ASSERT_TRUE(player.controller->streamPlaylist().has_value());
    const QString playlist = *player.controller->streamPlaylist();
    MediaPlayerController* c = player.controller.get();
    QList<double> finished;
    QObject::connect(c, &MediaPlayerController::seekFinished,
                     [&](double seconds) { finished.append(seconds); });
    // Seeks there and says how much was converted when it did (the playlist read the same before
    // and after, so the controller read that too); -1 when it kept growing in between.
    auto seekPastTheEnd = [&](const std::function<void()>& seek) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            const double available = PlaybackTranscoder::available(playlist);
            seek();
            if (PlaybackTranscoder::available(playlist) == available)
                return available;
        }
        return -1.0;
    };
    auto toastFor = [](double available) {
        return QStringLiteral("Converted up to ") + MediaPlayerController::clock(available) +
               QStringLiteral(" so far");
    };

    // The player itself lands where GStreamer can take it: its HLS demuxer seeks in a growing
    // playlist only up to three segments before the newest one it has read, so the engine may
    // stop short of the model's place, never past it.
    auto landedShortOf = [&](double seconds) {
        const double landed = c->engine()->position();
        const qsizetype frames = player.stage.frames.size();
        return landed <= seconds + 0.25 &&
               TestSupport::waitFor([&] { return player.stage.frames.size() > frames + 5; });
    };
    // Waits for at least 24 converted seconds before seeking.
    ASSERT_TRUE(TestSupport::waitFor([&] { return PlaybackTranscoder::available(playlist) >= 24; }, 30000));

    // A seek to 55 lands 2 s short of what is converted: with 30 s converted, the model's place
    // becomes 28, the toast names 30, and seekFinished reports 28.
    const double converted = seekPastTheEnd([&] { c->seekTo(55); });
    ASSERT_GT(converted, 2);
    ASSERT_LT(converted, 50) << "the conversion must still be running";
    EXPECT_EQ(player.model()->toast(), toastFor(converted));
    EXPECT_DOUBLE_EQ(player.model()->current(), converted - 2);
    ASSERT_TRUE(TestSupport::waitFor([&] { return finished.contains(converted - 2); }));
    EXPECT_TRUE(landedShortOf(converted - 2));

    // Dragging there does the same, and letting go ends with one exact seek to that place.
    const double dragged = seekPastTheEnd([&] { c->scrubTo(58); });
    ASSERT_GT(dragged, 2);
    ASSERT_LT(dragged, 52);
    EXPECT_EQ(player.model()->toast(), toastFor(dragged));
    EXPECT_DOUBLE_EQ(player.model()->current(), dragged - 2);
    ASSERT_TRUE(TestSupport::waitFor([&] { return !c->seekInFlight(); }));
    const qsizetype before = finished.size();
    c->endScrub();
    ASSERT_TRUE(TestSupport::waitFor([&] { return finished.size() > before; }));
    EXPECT_DOUBLE_EQ(finished.last(), dragged - 2);
    EXPECT_TRUE(landedShortOf(dragged - 2));
    EXPECT_TRUE(player.model()->playing());
}

TEST_F(MediaPlayerControllerTest, ASeekPastTheConvertedPartStopsShort) {
    // Runs the helper test in a child process whose GST_PLUGIN_FEATURE_RANK ranks both VP9
    // decoders NONE, allowing 120 s; exit code 0 means it passed.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("GST_PLUGIN_FEATURE_RANK"),
                       QStringLiteral("vp9dec:NONE,avdec_vp9:NONE"));
    EXPECT_EQ(TestSupport::runHelperTest(
                  QStringLiteral("MediaPlayerControllerHelper.SeeksStopShortOfWhatIsConverted"), environment,
                  120000),
              0);
}

TEST_F(MediaPlayerControllerTest, WebMWithoutDecoderFallsBack) {
    // The same child setup, for the helper that plays a WebM through the transcoder.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("GST_PLUGIN_FEATURE_RANK"),
                       QStringLiteral("vp9dec:NONE,avdec_vp9:NONE"));
    EXPECT_EQ(TestSupport::runHelperTest(
                  QStringLiteral("MediaPlayerControllerHelper.PlaysAWebMThroughTheTranscoder"), environment,
                  120000),
              0);
}

namespace {

// Renames `file` to `name`, bytes that need not decode (a Latin-1 name from an old disk);
// the new path's bytes.
QByteArray renamedTo(const QString& file, const QByteArray& name) {
    // The new name stays in the same folder. Both paths go to ::rename as bytes, so the name need
    // not decode.
    const QByteArray to = QFile::encodeName(QFileInfo(file).absolutePath()) + '/' + name;
    EXPECT_EQ(::rename(QFile::encodeName(file).constData(), to.constData()), 0) << name.toStdString();
    return to;
}

// The bytes each address of the recent-files list names.
QList<QByteArray> recentlyUsed() {
    // Reads the recent-files XBEL list. A missing or unreadable list gives an empty result.
    QFile list(RecentFiles::path());
    if (!list.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> paths;
    QXmlStreamReader xbel(&list);
    while (!xbel.atEnd()) {
        // Only bookmark start elements count; their href is taken as Latin-1 bytes.
        if (xbel.readNext() != QXmlStreamReader::StartElement || xbel.name() != QLatin1String("bookmark"))
            continue;
        const QByteArray href = xbel.attributes().value(QLatin1String("href")).toLatin1();
        if (href.startsWith("file://"))
            paths.append(QByteArray::fromPercentEncoding(href.mid(7)));
    }
    return paths;
}

} // namespace

TEST_F(MediaPlayerControllerTest, NamesThatDoNotDecodeAreListedShownAndPlayed) {
    picture(dir.path(), "a.png");
    const QByteArray photo = renamedTo(picture(dir.path(), "p.png"), "caf\xe9.png");
    const QByteArray clip = renamedTo(MediaFixtures::video(dir.path(), "c.mp4"), "clip\xe9.mp4");
    ASSERT_FALSE(MediaFixtures::video(dir.path(), "z.mp4").isEmpty());
    // Removing the list first means only this test's files can appear in it.
    QFile::remove(RecentFiles::path());

    // Opened by the picture's own address, made from its bytes, as the command line does.
    const MediaPlayer::Playlist list = MediaPlayer::playlist(LocalPath::fromBytes(photo).url());
    ASSERT_EQ(list.entries.size(), 4);
    EXPECT_EQ(list.index, 1);
    QStringList shown;
    for (const MediaEntry& entry : list.entries)
        shown.append(entry.name);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("a.png"), QStringLiteral("caf\uFFFD.png"),
                                  QStringLiteral("clip\uFFFD.mp4"), QStringLiteral("z.mp4")}));
    EXPECT_EQ(LocalPath::fromUrl(list.entries.at(1).url).bytes(), photo);
    EXPECT_EQ(LocalPath::fromUrl(list.entries.at(2).url).bytes(), clip);
    EXPECT_EQ(MediaPlayer::playlist(LocalPath::fromBytes(clip).url()).index, 2);

    Player player(list.entries, list.index, QStringLiteral("fakesink"));
    ASSERT_TRUE(TestSupport::waitFor([&] { return !player.stage.shown.isNull(); }));
    // The shown size matches the 64x48 picture, so it was read through its real name.
    EXPECT_EQ(player.stage.shown.size(), QSize(64, 48));
    EXPECT_FALSE(player.model()->failed().has_value());
    player.controller->step(1);
    ASSERT_TRUE(player.waitPlaying());
    EXPECT_EQ(player.model()->index(), 2);
    EXPECT_FALSE(player.model()->failed().has_value());

    // The desktop's recent documents name the very files, never a look-alike.
    ASSERT_TRUE(TestSupport::waitFor([&] {
        const QList<QByteArray> recent = recentlyUsed();
        return recent.contains(photo) && recent.contains(clip);
    }));
    // Each path in the recent list must be free of this byte sequence, so the list names the files
    // by their own bytes.
    for (const QByteArray& recent : recentlyUsed())
        EXPECT_FALSE(recent.contains("\xef\xbf\xbd")) << recent.toStdString();
}

TEST_F(MediaPlayerControllerTest, WhatCannotTakeSuchANameSaysSo) {
    // Not a video after all: the direct play fails and the transcoder, which reads names as
    // text, is the fallback that cannot open it.
    const QByteArray broken =
        renamedTo(TestSupport::writeFile(path("b.mp4"), QByteArray(4096, 'x')), "broken\xe9.mp4");
    Player player({*MediaEntry::file(LocalPath::fromBytes(broken).url())}, 0, QStringLiteral("fakesink"));
    ASSERT_TRUE(FFmpeg::available());
    ASSERT_TRUE(TestSupport::waitFor([&] { return player.model()->failed().has_value(); }, 20000));
    EXPECT_EQ(player.model()->failed(), PlaybackTranscoder::unreadableNameText());
    EXPECT_FALSE(player.model()->failed()->contains(QLatin1String("damaged")));

    // The transcoder itself answers so, later rather than from within start().
    PlaybackTranscoder transcoder;
    std::optional<QString> answer;
    // The answer is a variant; only a ConvertError's message is kept. start() must return before
    // calling back, which the check straight after it shows.
    transcoder.start(LocalPath::fromBytes(broken).url(), [&](const PlaybackTranscoder::Answer& given) {
        if (const auto* error = std::get_if<ConvertError>(&given))
            answer = error->message;
    });
    EXPECT_FALSE(answer.has_value());
    ASSERT_TRUE(TestSupport::waitFor([&] { return answer.has_value(); }));
    EXPECT_EQ(answer, PlaybackTranscoder::unreadableNameText());
}
