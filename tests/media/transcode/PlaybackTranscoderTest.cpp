/*
 * Tests the player's transcoder, which turns a local media file into an HLS stream kept in a
 * per-user cache folder. Pure tests check the cache key, the folder name made from it, the FFmpeg
 * arguments chosen from a probe, the error sentences and the seconds a playlist holds. Fixture
 * tests run real conversions on small clips that FFmpeg builds once per suite. Each fixture test
 * empties the cache, copies a clip into its own folder, calls start, pumps events until the single
 * answer arrives and often waits for complete(). The later tests cover reusing finished streams,
 * removal on stop, streams cut short, and two players of one file.
 */
#include "media/transcode/PlaybackTranscoder.h"

#include "common/Log.h"
#include "converter/ffmpeg/FFmpegJob.h"
#include "media/transcode/HlsPlaylist.h"
#include "media/transcode/PlaybackCacheFolder.h"
#include "support/MediaFixtures.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>
#include <utime.h>

namespace {

// Turns a JSON literal shaped like ffprobe's output into a probe for the pure tests, taking the
// decoded value directly.
FFmpeg::Probe probeOf(const char* json) {
    return FFmpeg::Probe::decode(QByteArray(json)).value();
}

// Reads a whole file as UTF-8 text. A file that can't be opened reads as an empty string, so the
// playlist checks that use it fail instead of passing.
QString readAll(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

// H.264 and AAC in Matroska with a keyframe every 2 s, so that 4-second segments can be cut.
QString h264AacMkv(const QString& path, int seconds) {
    const QString duration = QString::number(seconds);
    // At 25 frames a second, -g 50 puts a keyframe every 50 frames, which is every 2 s. lavfi's
    // testsrc2 and sine sources give picture and sound of the asked length.
    const bool made =
        MediaFixtures::run({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=" + duration, "-f",
                            "lavfi", "-i", "sine=frequency=440:duration=" + duration, "-c:v", "libx264",
                            "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "50", "-c:a", "aac", path});
    // An empty path marks a failed build; SetUp asserts on it, so every fixture test then fails at
    // once.
    return made ? path : QString();
}

// The fixtures are made once per process and copied into each test's own folder.
class PlaybackTranscoderTest : public ::testing::Test {
protected:
    // Builds four fixtures in one temporary folder: a 14 s and a 6 s H.264/AAC Matroska, a 14 s
    // VP9/Opus WebM and a 3 s sound in tone.ogg.
    static void SetUpTestSuite() {
        s_fixtures = new QTemporaryDir;
        const QString dir = s_fixtures->path();
        s_mkv = h264AacMkv(dir + QStringLiteral("/clip.mkv"), 14);
        s_short = h264AacMkv(dir + QStringLiteral("/short.mkv"), 6);
        s_webm = dir + QStringLiteral("/clip.webm");
        // The WebM is built inline because h264AacMkv only makes H.264 and AAC. The realtime
        // deadline, cpu-used 8 and a 200k bitrate keep the VP9 encode short. A failed build clears
        // s_webm, which SetUp then asserts on.
        if (!MediaFixtures::run({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("testsrc2=size=160x120:rate=25:duration=14"),
                                 QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("sine=frequency=440:duration=14"), QStringLiteral("-c:v"),
                                 QStringLiteral("libvpx-vp9"), QStringLiteral("-deadline"),
                                 QStringLiteral("realtime"), QStringLiteral("-cpu-used"), QStringLiteral("8"),
                                 QStringLiteral("-b:v"), QStringLiteral("200k"), QStringLiteral("-c:a"),
                                 QStringLiteral("libopus"), s_webm}))
            s_webm.clear();
        s_ogg = MediaFixtures::sound(dir, QStringLiteral("tone.ogg"), 3.0);
    }
    // Deleting the QTemporaryDir removes it and every fixture inside. Tests only ever touch
    // copies, so nothing else refers to these files.
    static void TearDownTestSuite() {
        delete s_fixtures;
        s_fixtures = nullptr;
    }

    void SetUp() override {
        // Emptying the cache first means no stream left by an earlier test can be found and
        // reused. The assertions after it stop the test when a fixture couldn't be built.
        QDir(PlaybackTranscoder::cache()).removeRecursively();
        ASSERT_FALSE(s_mkv.isEmpty());
        ASSERT_FALSE(s_short.isEmpty());
        ASSERT_FALSE(s_webm.isEmpty());
        ASSERT_FALSE(s_ogg.isEmpty());
    }

    // A copy of a fixture in this test's folder, so that changing it affects no other test.
    QString copy(const QString& fixture) {
        // The copy keeps the fixture's file name, and the sharing test relies on this when it
        // later opens m_dir/short.mkv. QFile::copy won't overwrite, so a second copy of one
        // fixture in the same test leaves the first file in place.
        const QString path = m_dir.filePath(QFileInfo(fixture).fileName());
        QFile::copy(fixture, path);
        return path;
    }

    // Starts `transcoder` and waits for its one answer.
    std::optional<PlaybackTranscoder::Answer> run(PlaybackTranscoder& transcoder, const QString& path,
                                                  int* calls = nullptr) {
        std::optional<PlaybackTranscoder::Answer> result;
        // The callback stores the answer and, when given a counter, counts each call. This lets a
        // test check that the transcoder answers exactly once.
        transcoder.start(QUrl::fromLocalFile(path),
                         [&result, calls](const PlaybackTranscoder::Answer& answer) {
                             result = answer;
                             if (calls)
                                 ++*calls;
                         });
        // Pumps events for up to 60 s. On timeout the optional stays empty and the caller's
        // assertion fails.
        TestSupport::waitFor([&] { return result.has_value(); }, 60000);
        return result;
    }

    // Converts `path` to the end with a transcoder of its own and returns the stream's folder,
    // left in the cache as a finished stream is.
    QString finishedStream(const QString& path) {
        // The transcoder is local to this helper. The tests that use it check that the returned
        // folder and its playlist are still in the cache after it is gone.
        PlaybackTranscoder transcoder;
        EXPECT_TRUE(run(transcoder, path));
        // EXPECT rather than ASSERT because the helper returns a value. A failure yields an empty
        // string, which callers assert on.
        EXPECT_TRUE(TestSupport::waitFor([&] { return transcoder.complete(); }, 60000));
        return transcoder.folder().value_or(QString());
    }

    // Held by pointer so the folder lives from SetUpTestSuite to TearDownTestSuite, shared by
    // every test in the suite.
    static inline QTemporaryDir* s_fixtures = nullptr;
    static inline QString s_mkv, s_short, s_webm, s_ogg;
    // A separate temporary folder for each test, removed when the test's fixture object is
    // destroyed.
    QTemporaryDir m_dir;
};

} // namespace

TEST(PlaybackTranscoderPureTest, cacheKeyAndFolderName) {
    // The key joins a leading 2, the path, the modification time and the size with '|'. A
    // whole-second time still gets one decimal, so 1700000000 becomes "1700000000.0" and 0 becomes
    // "0.0".
    EXPECT_EQ(PlaybackTranscoder::cacheKey(QStringLiteral("/v/a.mkv"), 1700000000.5, 1234),
              QStringLiteral("2|/v/a.mkv|1700000000.5|1234"));
    EXPECT_EQ(PlaybackTranscoder::cacheKey(QStringLiteral("/v/a.mkv"), 1700000000, 0),
              QStringLiteral("2|/v/a.mkv|1700000000.0|0"));
    EXPECT_EQ(PlaybackTranscoder::cacheKey(QStringLiteral("/v/a.mkv"), 0, 0),
              QStringLiteral("2|/v/a.mkv|0.0|0"));
    // folderName is checked only against one fixed result for this key, so any change to how names
    // are derived shows here.
    EXPECT_EQ(PlaybackTranscoder::folderName(QStringLiteral("2|/v/a.mkv|1700000000.5|1234")),
              QStringLiteral("5918bff88f3b7a537e621f14"));
}

TEST(PlaybackTranscoderPureTest, argumentsByCodecs) {
    // The full list for H.264 with AAC shows the shape of every command: map the first video and
    // audio streams, drop subtitles (-sn) and data (-dn), and write 4-second fMP4 HLS segments and
    // an event playlist into the given folder.
    const char* h264Aac =
        R"({"streams":[{"index":0,"codec_type":"video","codec_name":"h264","width":1920,"height":1080},
        {"index":1,"codec_type":"audio","codec_name":"aac"},{"index":2,"codec_type":"subtitle","codec_name":"subrip"}],
        "format":{"duration":"10.0"}})";
    const QStringList full =
        PlaybackTranscoder::arguments(probeOf(h264Aac), QStringLiteral("/in/a.mkv"), QStringLiteral("/c/f"));
    EXPECT_EQ(full, (QStringList{"-i",
                                 "/in/a.mkv",
                                 "-map",
                                 "0:v:0",
                                 "-c:v",
                                 "copy",
                                 "-map",
                                 "0:a:0",
                                 "-c:a",
                                 "copy",
                                 "-sn",
                                 "-dn",
                                 "-f",
                                 "hls",
                                 "-hls_time",
                                 "4",
                                 "-hls_playlist_type",
                                 "event",
                                 "-hls_segment_type",
                                 "fmp4",
                                 "-hls_fmp4_init_filename",
                                 "init.mp4",
                                 "-hls_segment_filename",
                                 "/c/f/seg%05d.m4s",
                                 "-hls_flags",
                                 "independent_segments+temp_file",
                                 "/c/f/index.m3u8"}));

    // The phrases expected when a stream has to be re-encoded: x264 at CRF 21 in yuv420p, and
    // stereo AAC at 192k.
    const QStringList x264{"-c:v", "libx264", "-preset",        "veryfast", "-crf",
                           "21",   "-vf",     "format=yuv420p", "-g",       "120"};
    const QStringList aac{"-c:a", "aac", "-b:a", "192k", "-ac", "2"};
    // In each row, every phrase in present must appear in the joined arguments as one run of
    // adjacent words. No word in absent may appear as a whole word. videoCopy is the expected
    // result of videoCopyAllowed.
    const struct {
        const char* json;
        QList<QStringList> present; // phrases, each in one piece
        QStringList absent;
        bool videoCopy;
    } rows[] = {
        {R"({"streams":[{"index":0,"codec_type":"video","codec_name":"hevc"},{"index":1,"codec_type":"audio","codec_name":"eac3"}]})",
         {{"-c:v", "copy", "-tag:v", "hvc1"}, {"-c:a", "copy"}},
         {"libx264", "aac"},
         true},
        {R"({"streams":[{"index":0,"codec_type":"video","codec_name":"vp9"},{"index":1,"codec_type":"audio","codec_name":"opus"}]})",
         {QStringList{"-map", "0:v:0"} + x264, QStringList{"-map", "0:a:0"} + aac},
         {"copy", "hvc1"},
         false},
        {R"({"streams":[{"index":0,"codec_type":"audio","codec_name":"vorbis"}]})",
         {QStringList{"-map", "0:a:0"} + aac},
         {"0:v:0", "-c:v", "libx264"},
         false},
        {R"({"streams":[{"index":0,"codec_type":"video","codec_name":"h264"}]})",
         {{"-c:v", "copy", "-sn"}},
         {"0:a:0", "-c:a"},
         true},
        {R"({"streams":[{"index":0,"codec_type":"audio","codec_name":"ac3"},{"index":1,"codec_type":"video","codec_name":"mjpeg","disposition":{"attached_pic":1}}]})",
         {{"-i", "/in/x", "-map", "0:a:0", "-c:a", "copy"}},
         {"0:v:0", "-c:v"},
         false},
    };
    // The rows cover these cases. HEVC is copied with the hvc1 tag and E-AC-3 audio is copied.
    // VP9/Opus is fully re-encoded. Vorbis alone gets AAC and no video mapping. H.264 alone gets
    // no audio arguments. An MJPEG stream marked attached_pic is not treated as video, so only the
    // AC-3 audio is mapped and copied.
    for (const auto& row : rows) {
        const FFmpeg::Probe probe = probeOf(row.json);
        const QString args =
            PlaybackTranscoder::arguments(probe, QStringLiteral("/in/x"), QStringLiteral("/c/f"))
                .join(QLatin1Char(' '));
        // Matching the joined phrase against the joined string checks both word order and
        // adjacency.
        for (const QStringList& phrase : row.present)
            EXPECT_TRUE(args.contains(phrase.join(QLatin1Char(' ')))) << args.toStdString();
        // Splitting into words makes the check whole-word, so an absent "copy" or "aac" is not
        // found inside a longer argument.
        for (const QString& word : row.absent)
            EXPECT_FALSE(args.split(QLatin1Char(' ')).contains(word))
                << word.toStdString() << " in " << args.toStdString();
        EXPECT_EQ(PlaybackTranscoder::videoCopyAllowed(probe), row.videoCopy) << row.json;
    }
}

TEST(PlaybackTranscoderPureTest, failureSentences) {
    // A cancelled job gives no failure at all, so the player has nothing to report.
    EXPECT_FALSE(PlaybackTranscoder::failure(QStringLiteral("Cancelled")));
    // The rows show three behaviours. "Invalid data" is matched without regard to case on any
    // line. Otherwise the generic sentence is followed by the message's last non-blank line, so
    // "No space left on device" wins over the trailing empty and space-only lines. A one-line
    // message is repeated whole.
    const std::pair<const char*, const char*> rows[] = {
        {"x.mkv: Invalid data found when processing input",
         "This file looks damaged or isn't really a video or audio file."},
        {"first line\nINVALID DATA here\n", "This file looks damaged or isn't really a video or audio file."},
        {"Error opening output\nNo space left on device\n\n  ",
         "QuorvaneConverter couldn't play this file. No space left on device"},
        {"FFmpeg stopped with code 1.",
         "QuorvaneConverter couldn't play this file. FFmpeg stopped with code 1."},
    };
    for (const auto& [message, sentence] : rows)
        EXPECT_EQ(PlaybackTranscoder::failure(QString::fromUtf8(message))->message,
                  QString::fromUtf8(sentence));
}

TEST(PlaybackTranscoderPureTest, availableOfPlaylistFiles) {
    QTemporaryDir dir;
    // A playlist that doesn't exist counts as 0 seconds available.
    EXPECT_EQ(PlaybackTranscoder::available(dir.filePath(QStringLiteral("missing.m3u8"))), 0.0);
    const QString path =
        TestSupport::writeFile(dir.filePath(QStringLiteral("index.m3u8")),
                               "#EXTM3U\n#EXTINF:4.000000,\na\n#EXTINF:4.000000,\nb\n#EXTINF:4.000000,\nc\n");
    // Three #EXTINF entries of 4 s each add up to 12 s.
    EXPECT_DOUBLE_EQ(PlaybackTranscoder::available(path), 12.0);
}

TEST_F(PlaybackTranscoderTest, rewrapsH264AacMkv) {
    // An H.264/AAC Matroska file is only rewrapped, so Ready reports converting as false. It
    // carries the probed duration of about 14 s and the 160x120 picture size.
    const QString path = copy(s_mkv);
    PlaybackTranscoder transcoder;
    int calls = 0;
    const auto answer = run(transcoder, path, &calls);
    ASSERT_TRUE(answer && std::holds_alternative<PlaybackTranscoder::Ready>(*answer));
    const auto& ready = std::get<PlaybackTranscoder::Ready>(*answer);
    EXPECT_FALSE(ready.converting);
    EXPECT_NEAR(ready.duration, 14.0, 0.2);
    EXPECT_EQ(ready.size, QSize(160, 120));
    ASSERT_TRUE(transcoder.folder());
    EXPECT_EQ(ready.playlist, *transcoder.folder() + QStringLiteral("/index.m3u8"));
    // The stream's folder sits directly in the cache, and the playlist is index.m3u8 inside it.
    EXPECT_EQ(QFileInfo(*transcoder.folder()).dir().path(), PlaybackTranscoder::cache());
    const QString text = readAll(ready.playlist);
    // When Ready arrives, the playlist already holds at least three segments or is already closed.
    EXPECT_TRUE(HlsPlaylist::segmentCount(text) >= 3 || HlsPlaylist::finished(text));
    ASSERT_TRUE(ready.stream());
    // The player is given a loopback HTTP address whose path ends with the stream folder's name
    // and the playlist.
    EXPECT_TRUE(ready.stream()->toString().startsWith(QStringLiteral("http://127.0.0.1:")));
    EXPECT_TRUE(ready.stream()->toString().endsWith(QFileInfo(*transcoder.folder()).fileName() +
                                                    QStringLiteral("/index.m3u8")));
    EXPECT_TRUE(Log::tail(20)
                    .join(QLatin1Char('\n'))
                    .contains(QStringLiteral("Player: rewrapping a mkv file for playback")));
    // Waiting for completion and then checking that calls is 1 shows the job's end does not answer
    // a second time.
    ASSERT_TRUE(TestSupport::waitFor([&] { return transcoder.complete(); }, 60000));
    EXPECT_EQ(calls, 1);
}

TEST_F(PlaybackTranscoderTest, reencodesVp9OpusWebmToH264Aac) {
    // VP9 and Opus can't be copied, so Ready reports converting. Once the job completes, probing
    // the playlist shows H.264 video and AAC audio.
    const QString path = copy(s_webm);
    PlaybackTranscoder transcoder;
    const auto answer = run(transcoder, path);
    ASSERT_TRUE(answer && std::holds_alternative<PlaybackTranscoder::Ready>(*answer));
    EXPECT_TRUE(std::get<PlaybackTranscoder::Ready>(*answer).converting);
    EXPECT_TRUE(Log::tail(20)
                    .join(QLatin1Char('\n'))
                    .contains(QStringLiteral("Player: converting a webm file for playback")));
    ASSERT_TRUE(TestSupport::waitFor([&] { return transcoder.complete(); }, 60000));
    const auto out = FFmpeg::probeBlocking(std::get<PlaybackTranscoder::Ready>(*answer).playlist);
    ASSERT_TRUE(out && out->video() && !out->audio().isEmpty());
    EXPECT_EQ(out->video()->codecName, QStringLiteral("h264"));
    EXPECT_EQ(out->audio().first().codecName, QStringLiteral("aac"));
}

TEST_F(PlaybackTranscoderTest, oggVorbisSoundOnlyIsConverted) {
    // A sound-only Vorbis file is converted to AAC. Ready has no picture size, and the result has
    // no video stream.
    const QString path = copy(s_ogg);
    PlaybackTranscoder transcoder;
    const auto answer = run(transcoder, path);
    ASSERT_TRUE(answer && std::holds_alternative<PlaybackTranscoder::Ready>(*answer));
    const auto& ready = std::get<PlaybackTranscoder::Ready>(*answer);
    EXPECT_TRUE(ready.converting);
    EXPECT_FALSE(ready.size);
    ASSERT_TRUE(TestSupport::waitFor([&] { return transcoder.complete(); }, 60000));
    const auto out = FFmpeg::probeBlocking(ready.playlist);
    ASSERT_TRUE(out);
    EXPECT_FALSE(out->video());
    EXPECT_EQ(out->audio().value(0).codecName, QStringLiteral("aac"));
}

TEST_F(PlaybackTranscoderTest, finishedStreamReusedUntilTheFileChanges) {
    // The first conversion runs to the end and leaves a complete stream for this file in the
    // cache.
    const QString path = copy(s_short);
    const QString folder = finishedStream(path);
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/index.m3u8")));

    // A second transcoder for the unchanged file answers from the cache at once. It starts no job,
    // is already complete and reuses the same folder.
    PlaybackTranscoder second;
    const auto answer = run(second, path);
    ASSERT_TRUE(answer && std::holds_alternative<PlaybackTranscoder::Ready>(*answer));
    EXPECT_FALSE(std::get<PlaybackTranscoder::Ready>(*answer).converting);
    EXPECT_EQ(second.job(), nullptr);
    EXPECT_TRUE(second.complete());
    EXPECT_EQ(*second.folder(), folder);

    // Setting the access and modification times to 1600000000 changes the modification time in the
    // cache key. The third transcoder therefore gets a new folder instead of the old stream.
    const utimbuf times{1600000000, 1600000000};
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
    PlaybackTranscoder third;
    ASSERT_TRUE(run(third, path));
    EXPECT_NE(*third.folder(), folder);
}

TEST_F(PlaybackTranscoderTest, stopRemovesAnUnfinishedStreamAndKeepsAFinishedOne) {
    // The 14 s VP9 clip takes long enough to convert that stop is called while its job is still
    // running.
    const QString path = copy(s_webm);
    PlaybackTranscoder converting;
    bool answered = false;
    converting.start(QUrl::fromLocalFile(path), [&](const PlaybackTranscoder::Answer&) { answered = true; });
    ASSERT_TRUE(
        TestSupport::waitFor([&] { return converting.job() && converting.job()->isRunning(); }, 30000));
    const QString folder = *converting.folder();
    EXPECT_TRUE(QFileInfo::exists(folder));
    // Stopping an unfinished conversion deletes its folder and clears folder().
    converting.stop();
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_FALSE(converting.folder());
    // The predicate never holds, so this only pumps events for 300 ms. Any late answer would
    // arrive in that time and fail the check below.
    TestSupport::waitFor([] { return false; }, 300);
    EXPECT_FALSE(answered);

    // A finished stream survives stop, because it can be reused later.
    PlaybackTranscoder finished;
    ASSERT_TRUE(run(finished, copy(s_short)));
    ASSERT_TRUE(TestSupport::waitFor([&] { return finished.complete(); }, 60000));
    const QString kept = *finished.folder();
    finished.stop();
    EXPECT_TRUE(QFileInfo::exists(kept + QStringLiteral("/index.m3u8")));
}

TEST_F(PlaybackTranscoderTest, shortFileAnsweredByTheCompletionHandler) {
    PlaybackTranscoder transcoder;
    // The check would come only after a minute: the job's end must answer.
    transcoder.setCheckIntervalForTesting(60000);
    const auto answer = run(transcoder, copy(s_short));
    ASSERT_TRUE(answer && std::holds_alternative<PlaybackTranscoder::Ready>(*answer));
    EXPECT_TRUE(transcoder.complete());
    const QString text = readAll(std::get<PlaybackTranscoder::Ready>(*answer).playlist);
    // The 6 s clip with 4-second segments makes exactly two segments, 4 s and 2 s, and the
    // playlist is closed.
    EXPECT_EQ(HlsPlaylist::segmentCount(text), 2);
    EXPECT_TRUE(HlsPlaylist::finished(text));
}

TEST_F(PlaybackTranscoderTest, damagedFileGivesItsSentence) {
    // 4096 copies of one byte is not a media file. The probe fails, so the answer is the read
    // error and no FFmpeg job is started.
    const QString path =
        TestSupport::writeFile(m_dir.filePath(QStringLiteral("broken.mkv")), QByteArray(4096, '\x5a'));
    PlaybackTranscoder transcoder;
    const auto answer = run(transcoder, path);
    ASSERT_TRUE(answer && std::holds_alternative<ConvertError>(*answer));
    EXPECT_EQ(std::get<ConvertError>(*answer).message,
              QStringLiteral("QuorvaneConverter couldn't read this file. It may be damaged."));
    EXPECT_EQ(transcoder.job(), nullptr);
}

TEST_F(PlaybackTranscoderTest, aFileOfSubtitlesAloneSaysSoAndLeavesNothing) {
    // FFmpeg packs a one-cue SRT file into Matroska, which gives a file with a subtitle stream
    // only.
    const QString subtitles = TestSupport::writeFile(m_dir.filePath(QStringLiteral("lines.srt")),
                                                     "1\n00:00:00,000 --> 00:00:02,000\nHello\n");
    const QString path = m_dir.filePath(QStringLiteral("subtitles.mkv"));
    ASSERT_TRUE(MediaFixtures::run({"-i", subtitles, "-c:s", "srt", path}));
    PlaybackTranscoder transcoder;
    const auto answer = run(transcoder, path);
    ASSERT_TRUE(answer && std::holds_alternative<ConvertError>(*answer));
    // With nothing to map, the answer is an error sentence, no job starts, and no folder or file
    // is left in the cache.
    EXPECT_EQ(std::get<ConvertError>(*answer).message,
              QStringLiteral("This file has no picture or sound to play."));
    EXPECT_EQ(transcoder.job(), nullptr);
    EXPECT_TRUE(
        QDir(PlaybackTranscoder::cache()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(PlaybackTranscoderTest, stoppedBeforeTheProbeAnswersNothing) {
    // The transcoder is stopped right after start, before its probe can answer. It is then
    // destroyed at the end of the block after 1.5 s of event pumping.
    bool answered = false;
    {
        PlaybackTranscoder transcoder;
        transcoder.start(QUrl::fromLocalFile(copy(s_short)),
                         [&](const PlaybackTranscoder::Answer&) { answered = true; });
        transcoder.stop();
        TestSupport::waitFor([] { return false; }, 1500);
    }
    EXPECT_FALSE(answered);
    // Neither an answer nor a stream folder may come from a start that was stopped this early.
    EXPECT_TRUE(QDir(PlaybackTranscoder::cache()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(PlaybackTranscoderTest, aStreamCutShortIsConvertedAgain) {
    // What a logout leaves: ffmpeg, sent SIGTERM, closes the playlist as if it had finished.
    const QString path = copy(s_short);
    const QString folder = finishedStream(path);
    ASSERT_FALSE(folder.isEmpty());
    const QString playlist = folder + QStringLiteral("/index.m3u8");
    ASSERT_TRUE(HlsPlaylist::finished(readAll(playlist)));
    // Cut short: one segment and the end line, and no mark of a job that ended well.
    QString text = readAll(playlist);
    // The position of the second #EXTINF line. Keeping only the text before it leaves one segment.
    // The ASSERT_GT fails if the playlist held fewer than two segments.
    const qsizetype second =
        text.indexOf(QStringLiteral("#EXTINF"), text.indexOf(QStringLiteral("#EXTINF")) + 1);
    ASSERT_GT(second, 0);
    text = text.left(second) + QStringLiteral("#EXT-X-ENDLIST\n");
    TestSupport::writeFile(playlist, text.toUtf8());
    // Without the marker, the closed playlist alone must not count as a finished stream.
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/complete")));

    // The transcoder starts a new job into the same folder. The check later finds at least two
    // segments again and the marker written back.
    PlaybackTranscoder again;
    const auto answer = run(again, path);
    ASSERT_TRUE(answer && std::holds_alternative<PlaybackTranscoder::Ready>(*answer));
    EXPECT_NE(again.job(), nullptr);
    ASSERT_TRUE(TestSupport::waitFor([&] { return again.complete(); }, 60000));
    EXPECT_GE(HlsPlaylist::segmentCount(readAll(playlist)), 2);
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/complete")));
}

TEST_F(PlaybackTranscoderTest, twoPlayersOfOneFileNeverTouchEachOthersStream) {
    // Another player (another window, another tool of the suite) is writing this file's stream:
    // it holds the stream's folder as the transcoder does while it converts.
    const QString path = copy(s_webm);
    // The key is rebuilt the way the transcoder builds it: path, modification time with
    // nanoseconds, and size. It must match exactly for the two folder names to meet.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // For example, 5 s and 250000000 ns give 5.25.
    const double modified = double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9;
    const QString shared = QDir(PlaybackTranscoder::cache())
                               .filePath(PlaybackTranscoder::folderName(
                                   PlaybackTranscoder::cacheKey(path, modified, qint64(info.st_size))));
    // Opening the folder the way a converting transcoder would leaves it neither complete nor
    // private. It then holds the shared name for this file.
    std::unique_ptr<PlaybackCacheFolder> other = PlaybackCacheFolder::open(shared);
    ASSERT_TRUE(other && !other->isComplete() && !other->isPrivate());
    // A bare header makes the other player's playlist exist but stay unfinished.
    TestSupport::writeFile(shared + QStringLiteral("/index.m3u8"), "#EXTM3U\n");

    PlaybackTranscoder second;
    second.start(QUrl::fromLocalFile(path), [](const PlaybackTranscoder::Answer&) {});
    ASSERT_TRUE(TestSupport::waitFor([&] { return second.folder().has_value(); }, 30000));
    // It writes a stream of its own beside the other's.
    const QString secondFolder = *second.folder();
    EXPECT_NE(secondFolder, shared);
    // The private folder's name is the shared name followed by '-' and more characters.
    EXPECT_TRUE(secondFolder.startsWith(shared + QLatin1Char('-')));
    // The other player stops: its unfinished stream goes, and ours plays on to the end.
    other.reset();
    EXPECT_FALSE(QFileInfo::exists(shared));
    ASSERT_TRUE(TestSupport::waitFor([&] { return second.complete(); }, 120000));
    EXPECT_TRUE(HlsPlaylist::finished(readAll(secondFolder + QStringLiteral("/index.m3u8"))));
    // A finished playlist reports unlimited available time, where an unfinished one gives the sum
    // of its segments.
    EXPECT_TRUE(std::isinf(PlaybackTranscoder::available(secondFolder + QStringLiteral("/index.m3u8"))));
    // Its private stream goes with it.
    second.stop();
    EXPECT_FALSE(QFileInfo::exists(secondFolder));

    // A complete stream is shared: two players, one folder, and either may stop.
    PlaybackTranscoder writer;
    // copy() returns m_dir/short.mkv, the same file the reader opens below, so both see one cache
    // key.
    ASSERT_TRUE(run(writer, copy(s_short)));
    ASSERT_TRUE(TestSupport::waitFor([&] { return writer.complete(); }, 60000));
    PlaybackTranscoder reader;
    ASSERT_TRUE(run(reader, m_dir.filePath(QStringLiteral("short.mkv"))));
    EXPECT_EQ(*reader.folder(), *writer.folder());
    // Stopping the writer keeps the complete shared folder, which the reader still uses.
    writer.stop();
    EXPECT_TRUE(QFileInfo::exists(*reader.folder() + QStringLiteral("/index.m3u8")));
}

TEST_F(PlaybackTranscoderTest, theCacheIsPrivateToItsUser) {
    PlaybackTranscoder transcoder;
    ASSERT_TRUE(run(transcoder, copy(s_short)));
    // Both the cache and a stream folder must deny read to group and others and execute to others.
    for (const QString& folder : {PlaybackTranscoder::cache(), *transcoder.folder()})
        EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther),
                  QFileDevice::Permissions())
            << folder.toStdString();
}
