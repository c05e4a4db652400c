/*
 * Checks the probe worker against ffprobe on real media made with ffmpeg. Fixtures are built
 * lazily in one temporary folder per suite: made() builds each name at most once, builds its
 * sources first, and remembers the result. Tests compare the worker's raw JSON with ffprobe's
 * entry by entry, and the decoded probes from probeBlocking with those from probeWithTool. Other
 * tests cover a crash, a hang, an unusable worker program, idle quitting and oversized output.
 * SetUpTestSuite must set the folder and the crash variable before any worker starts, and TearDown
 * resets the shared worker's test hooks.
 */
#include "converter/ffmpeg/ProbeWorker.h"

#include "converter/ffmpeg/FFmpeg.h"
#include "converter/queue/ConverterPools.h"
#include "support/MediaFixtures.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrent>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/types.h>

namespace {

// ffprobe's entries that come from an opened decoder rather than the demuxer (its context and
// the options it exports); the worker opens no decoder and the converter reads none of them.
const QSet<QString> kDecoderEntries = {
    QStringLiteral("coded_width"),
    QStringLiteral("coded_height"),
    QStringLiteral("closed_captions"),
    QStringLiteral("film_grain"),
    QStringLiteral("refs"),
    QStringLiteral("max_bit_rate"),
    QStringLiteral("bits_per_raw_sample"),
    QStringLiteral("is_avc"),
    QStringLiteral("nal_length_size"),
    QStringLiteral("divx_packed"),
    QStringLiteral("quarter_sample"),
};

// One file a test can ask for by name. Non-empty arguments are passed to ffmpeg with the target
// path appended as the output; empty ones send the name to makeDerived.
struct Fixture {
    const char* name;
    // Arguments for ffmpeg that write `name` in the folder ("%1"); empty for a generated one.
    QStringList arguments;
};

// The suite's temporary folder, set in SetUpTestSuite; pathOf and every fixture path are built on
// it, so they only point into the folder after that.
QString g_folder;

// Joins with '/', e.g. folder "/tmp/x" and "h264.mp4" give "/tmp/x/h264.mp4".
QString pathOf(const QString& name) {
    return g_folder + QLatin1Char('/') + name;
}

// With the defaults this gives "testsrc2=size=96x64:rate=25:duration=0.5"; the rotated fixture's
// expected width 96 and frame rate "25/1" come from here.
QString lavfiVideo(double seconds = 0.5, const QString& size = QStringLiteral("96x64")) {
    return QStringLiteral("testsrc2=size=%1:rate=25:duration=%2").arg(size).arg(seconds);
}

// lavfiTone(0.4) gives "sine=frequency=440:sample_rate=44100:duration=0.4"; the 44100 is what the
// tone.wav case expects as its sample rate.
QString lavfiTone(double seconds = 0.5) {
    return QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds);
}

// Every kind of file the converter meets, made with the real ffmpeg; the ones made from others
// come after them.
QList<Fixture> fixtures() {
    const QString video = lavfiVideo();
    const QString tone = lavfiTone();
    // Each call yields "-f lavfi -i <source>", so joining several makes several inputs numbered 0,
    // 1, 2 in order, which the "-map 0/1/2" of multi-audio.mkv relies on.
    auto lavfi = [](const QString& source) {
        return QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source};
    };
    // This order is the order the first test visits. Derived entries get their inputs through the
    // sources table in made(), not through their place in this list.
    QList<Fixture> list = {
        {"h264.mp4", lavfi(video) + lavfi(tone) +
                         QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-shortest"}},
        {"hevc.mkv", lavfi(video) + QStringList{"-c:v", "libx265", "-preset", "ultrafast", "-x265-params",
                                                "log-level=none"}},
        {"vp9.webm",
         lavfi(video) + lavfi(tone) +
             QStringList{"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-c:a", "libopus"}},
        {"av1.mkv", lavfi(video) + QStringList{"-c:v", "libaom-av1", "-cpu-used", "8", "-usage", "realtime"}},
        {"anamorphic.mkv",
         lavfi(video) + QStringList{"-vf", "setsar=4/3", "-c:v", "libx264", "-preset", "ultrafast"}},
        {"interlaced.ts", lavfi(video) + lavfi(tone) +
                              QStringList{"-c:v", "mpeg2video", "-flags", "+ilme+ildct", "-c:a", "mp2"}},
        {"old.avi", lavfi(video) + lavfi(tone) + QStringList{"-c:v", "mpeg4", "-c:a", "libmp3lame"}},
        {"tone.mp3", lavfi(tone) + QStringList{"-c:a", "libmp3lame", "-metadata",
                                               "title=Quote \" back\\slash tab\t ü 日本"}},
        {"tone.m4a", lavfi(tone) + QStringList{"-c:a", "aac"}},
        {"tone.flac", lavfi(tone) + QStringList{"-ac", "2"}},
        {"tone.opus", lavfi(tone) + QStringList{"-c:a", "libopus", "-ac", "2"}},
        {"tone.wav", lavfi(tone) + QStringList{"-ac", "6"}},
        {"picture.png", lavfi(video) + QStringList{"-frames:v", "1"}},
        {"picture.jpg", lavfi(video) + QStringList{"-frames:v", "1"}},
        {"multi-audio.mkv", lavfi(video) + lavfi(tone) + lavfi(lavfiTone(0.4)) +
                                QStringList{"-map",
                                            "0",
                                            "-map",
                                            "1",
                                            "-map",
                                            "2",
                                            "-c:v",
                                            "libx264",
                                            "-preset",
                                            "ultrafast",
                                            "-c:a",
                                            "aac",
                                            "-metadata:s:a:0",
                                            "language=eng",
                                            "-metadata:s:a:1",
                                            "language=fre",
                                            "-metadata:s:a:1",
                                            "title=Commentaire",
                                            "-disposition:a:1",
                                            "comment"}},
        // Made from the others below.
        {"rotated.mp4", {}},
        {"subtitles.mkv", {}},
        {"notes.txt", {}},
        {"truncated.mp4", {}},
        {"truncated.mkv", {}},
        {"empty.mp4", {}},
        // The corpus the other tests make.
        {"corpus-clip.mp4", {}},
        {"corpus-clip.mkv", {}},
        {"corpus-clip.avi", {}},
        {"corpus-clip.mov", {}},
        {"corpus-hevc.mp4", {}},
        {"corpus-song.mp3", {}},
        {"corpus-song.m4a", {}},
        {"corpus-song.flac", {}},
        {"corpus-tone.ogg", {}},
    };
    return list;
}

// Reads the whole file and keeps the leading share of its bytes, rounded down by the conversion: a
// 10001-byte file with share 0.5 keeps 5000 bytes. If the file cannot be opened it returns an
// empty array.
QByteArray truncatedCopy(const QString& path, double share) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return bytes.left(qsizetype(bytes.size() * share));
}

// Builds the fixtures that have no ffmpeg arguments of their own by comparing names in turn. It
// returns whether that one file was produced.
bool makeDerived(const QString& name) {
    const QString target = pathOf(name);
    // Stream copy keeps the h264.mp4 frames untouched and only adds the rotate tag. The later test
    // therefore still expects width 96, with the turn showing as a Display Matrix of 90.
    if (name == QLatin1String("rotated.mp4"))
        // A phone held upright: stored wide, with a display matrix turning it.
        return MediaFixtures::run(
            {"-i", pathOf("h264.mp4"), "-c", "copy", "-metadata:s:v:0", "rotate=90", target});
    // The subtitle file is the only input, so the result holds one German subtitle stream and no
    // video, which the subtitles.mkv case checks.
    if (name == QLatin1String("subtitles.mkv")) {
        const QString srt =
            TestSupport::writeFile(pathOf("lines.srt"), "1\n00:00:00,000 --> 00:00:01,000\nFirst line\n\n"
                                                        "2\n00:00:01,500 --> 00:00:02,000\nSecond line\n\n");
        return MediaFixtures::run({"-i", srt, "-c:s", "srt", "-metadata:s:s:0", "language=ger", target});
    }
    // Plain text that is not media; the first test accepts an unreadable outcome only when ffprobe
    // also reports no streams.
    if (name == QLatin1String("notes.txt"))
        return !TestSupport::writeFile(target, "Shopping list\n- milk\n- bread\n").isEmpty();
    if (name == QLatin1String("truncated.mp4"))
        return !TestSupport::writeFile(target, truncatedCopy(pathOf("h264.mp4"), 0.5)).isEmpty();
    if (name == QLatin1String("truncated.mkv"))
        return !TestSupport::writeFile(target, truncatedCopy(pathOf("multi-audio.mkv"), 0.6)).isEmpty();
    // Success also counts when the file exists, so a zero-byte file is accepted even if writeFile
    // returns an empty path for empty content.
    if (name == QLatin1String("empty.mp4"))
        return !TestSupport::writeFile(target, QByteArray()).isEmpty() || QFileInfo::exists(target);
    // MediaFixtures writes into this subfolder; moveTo then renames each result to its fixture
    // name in the main folder.
    const QString corpus = g_folder + QStringLiteral("/corpus");
    // False when the generator returned an empty path or the rename fails; QFile::rename does not
    // replace an existing target.
    auto moveTo = [&](const QString& made) { return !made.isEmpty() && QFile::rename(made, target); };
    if (name == QLatin1String("corpus-clip.mp4")) {
        MediaFixtures::Video video;
        video.soundTracks = {2, 1};
        video.subtitleTracks = 1;
        return moveTo(MediaFixtures::video(corpus, QStringLiteral("clip.mp4"), video));
    }
    if (name == QLatin1String("corpus-clip.mkv")) {
        MediaFixtures::Video video;
        video.subtitleTracks = 2;
        return moveTo(MediaFixtures::video(corpus, QStringLiteral("clip.mkv"), video));
    }
    if (name == QLatin1String("corpus-clip.avi")) {
        MediaFixtures::Video video;
        video.codec.clear();
        return moveTo(MediaFixtures::video(corpus, QStringLiteral("clip.avi"), video));
    }
    if (name == QLatin1String("corpus-clip.mov")) {
        MediaFixtures::Video video;
        video.soundTracks = {};
        return moveTo(MediaFixtures::video(corpus, QStringLiteral("clip.mov"), video));
    }
    if (name == QLatin1String("corpus-hevc.mp4")) {
        MediaFixtures::Video video;
        video.codec = QStringLiteral("hevc");
        return moveTo(MediaFixtures::video(corpus, QStringLiteral("hevc.mp4"), video));
    }
    // mid(7) drops "corpus-", e.g. "corpus-song.flac" asks for "song.flac".
    if (name.startsWith(QLatin1String("corpus-song.")))
        return moveTo(MediaFixtures::soundWithCover(corpus, name.mid(7)));
    if (name == QLatin1String("corpus-tone.ogg"))
        return moveTo(MediaFixtures::sound(corpus, QStringLiteral("tone.ogg"), 1.0, 1));
    // Unknown names fail, and made() records that failure.
    return false;
}

// ffprobe's own JSON for `path`, run with the converter's arguments.
QJsonObject ffprobeJson(const QString& path) {
    // Standard error is discarded so that only the JSON on standard output is parsed.
    QProcess process;
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(FFmpeg::ffprobe(), FFmpeg::probeArguments(QFileInfo(path).absoluteFilePath()));
    // Waits up to 60 s. On a timeout or unparsable output, fromJson yields a null document whose
    // object() is empty, so it has no "streams".
    process.waitForFinished(60000);
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

// Every entry the worker wrote must be ffprobe's, value for value, and every entry of ffprobe's
// that does not need a decoder must be there.
void compareEntries(const QJsonObject& worker, const QJsonObject& tool, const QString& where) {
    // First direction: every entry the worker wrote must exist in ffprobe's output and match it.
    // Objects recurse, and arrays are compared element by element as objects. Index numbers are
    // appended to the trace path, e.g. "stream 0.side_data_list0".
    for (auto it = worker.begin(); it != worker.end(); ++it) {
        const QString inner = where + QLatin1Char('.') + it.key();
        const QJsonValue theirs = tool.value(it.key());
        // EXPECT rather than ASSERT, so one extra entry does not hide the others.
        EXPECT_TRUE(tool.contains(it.key()))
            << where.toStdString() << ": extra entry " << it.key().toStdString();
        if (it.value().isObject() && theirs.isObject()) {
            compareEntries(it.value().toObject(), theirs.toObject(), inner);
        } else if (it.value().isArray() && theirs.isArray()) {
            const QJsonArray ours = it.value().toArray();
            // A size mismatch ends only this call, because ASSERT returns from the void function;
            // the element loop would otherwise index past the shorter array.
            ASSERT_EQ(ours.size(), theirs.toArray().size()) << inner.toStdString();
            for (qsizetype i = 0; i < ours.size(); ++i)
                compareEntries(ours[i].toObject(), theirs.toArray()[i].toObject(),
                               inner + QString::number(i));
        } else {
            // Scalars are compared as QJsonValue, so the type counts: the string "25" and the
            // number 25 differ.
            EXPECT_EQ(it.value(), theirs) << inner.toStdString();
        }
    }
    // Second direction: each ffprobe entry must appear in the worker's output, except those in
    // kDecoderEntries.
    for (auto it = tool.begin(); it != tool.end(); ++it) {
        if (!kDecoderEntries.contains(it.key())) {
            EXPECT_TRUE(worker.contains(it.key()))
                << where.toStdString() << ": missing " << it.key().toStdString();
        }
    }
}

// Compares the decoded fields one by one with EXPECT, so every differing field of a stream is
// reported, not just the first.
void compareStreams(const FFmpeg::Stream& a, const FFmpeg::Stream& b, const std::string& where) {
    EXPECT_EQ(a.index, b.index) << where;
    EXPECT_EQ(a.codecType, b.codecType) << where;
    EXPECT_EQ(a.codecName, b.codecName) << where;
    EXPECT_EQ(a.width, b.width) << where;
    EXPECT_EQ(a.height, b.height) << where;
    EXPECT_EQ(a.channels, b.channels) << where;
    EXPECT_EQ(a.sampleRate, b.sampleRate) << where;
    EXPECT_EQ(a.avgFrameRate, b.avgFrameRate) << where;
    EXPECT_EQ(a.tags, b.tags) << where;
    EXPECT_EQ(a.disposition, b.disposition) << where;
    EXPECT_EQ(a.bitRate, b.bitRate) << where;
    EXPECT_EQ(a.duration, b.duration) << where;
}

// Both absent counts as agreement. Stream count and format presence are asserted before the loops
// and dereferences that depend on them.
void compareProbes(const std::optional<FFmpeg::Probe>& worker, const std::optional<FFmpeg::Probe>& tool,
                   const std::string& where) {
    ASSERT_EQ(worker.has_value(), tool.has_value()) << where;
    if (!worker)
        return;
    ASSERT_EQ(worker->streams.size(), tool->streams.size()) << where;
    for (qsizetype i = 0; i < worker->streams.size(); ++i)
        compareStreams(worker->streams[i], tool->streams[i], where + " stream " + std::to_string(i));
    ASSERT_EQ(worker->format.has_value(), tool->format.has_value()) << where;
    if (worker->format) {
        EXPECT_EQ(worker->format->formatName, tool->format->formatName) << where;
        EXPECT_EQ(worker->format->duration, tool->format->duration) << where;
        EXPECT_EQ(worker->format->tags, tool->format->tags) << where;
        EXPECT_EQ(worker->format->startTime, tool->format->startTime) << where;
        EXPECT_EQ(worker->format->size, tool->format->size) << where;
    }
}

// Makes `name` in the shared folder the first time a test asks for it (with the files it is made
// from); true when it is there.
bool made(const QString& name) {
    // Caches failures as well as successes, so each name is attempted at most once per process and
    // a failed one is never retried.
    static QHash<QString, bool> done;
    if (const auto it = done.constFind(name); it != done.constEnd())
        return *it;
    // Fixtures made from another file; their sources are made first, recursively. If a source
    // fails, the derived name is recorded as failed without trying.
    static const QHash<QString, QStringList> sources = {
        {QStringLiteral("rotated.mp4"), {QStringLiteral("h264.mp4")}},
        {QStringLiteral("truncated.mp4"), {QStringLiteral("h264.mp4")}},
        {QStringLiteral("crash.mp4"), {QStringLiteral("h264.mp4")}},
        {QStringLiteral("truncated.mkv"), {QStringLiteral("multi-audio.mkv")}},
    };
    for (const QString& source : sources.value(name))
        if (!made(source))
            return done[name] = false;
    bool ok = false;
    // crash.mp4 is a byte copy of h264.mp4 at the path put into QC_PROBE_WORKER_TEST_CRASH. It is
    // not in fixtures(), so the first test never visits it.
    if (name == QLatin1String("crash.mp4")) {
        ok = QFile::copy(pathOf(QStringLiteral("h264.mp4")), pathOf(name));
    } else {
        // fixtures() is rebuilt on each call; the matching entry is either derived or made by
        // running ffmpeg with the target path as its last argument.
        for (const Fixture& fixture : fixtures())
            if (name == QLatin1String(fixture.name))
                ok = fixture.arguments.isEmpty()
                         ? makeDerived(name)
                         : MediaFixtures::run(fixture.arguments + QStringList{pathOf(name)});
    }
    return done[name] = ok;
}

// The path of fixture `name`, made on first use; fails the test when it cannot be made.
QString fixture(const char* name) {
    // EXPECT rather than ASSERT, so the test goes on with the path even when making failed, and
    // fails later on that file.
    const QString file = QString::fromUtf8(name);
    EXPECT_TRUE(made(file)) << name;
    return pathOf(file);
}

class ProbeWorkerTest : public ::testing::Test {
protected:
    // The directory is on the heap so that it outlives single tests; deleting it in
    // TearDownTestSuite removes the folder and everything made in it.
    static void SetUpTestSuite() {
        s_dir = new QTemporaryDir();
        g_folder = s_dir->path();
        // The worker crashes on this one path; set before any worker starts, as workers keep the
        // environment they started with.
        qputenv("QC_PROBE_WORKER_TEST_CRASH", pathOf(QStringLiteral("crash.mp4")).toUtf8());
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    void TearDown() override {
        // An empty program and zeros for both limits put back the usual settings, as other tests
        // set and expect them.
        ProbeWorker::shared().setProgramForTesting({});
        ProbeWorker::shared().setTimeLimitForTesting(0);
        ProbeWorker::shared().setIdleTimeForTesting(0);
    }

    // Owned by the suite; only this test class creates and deletes it.
    static inline QTemporaryDir* s_dir = nullptr;
};

} // namespace

// Every fixture must be made, except av1.mkv, which may be skipped. Each made file is then checked
// at two levels: raw JSON entries and decoded probes.
TEST_F(ProbeWorkerTest, describesEveryKindOfFileAsFfprobeDoes) {
    for (const Fixture& fixture : fixtures()) {
        const QString name = QString::fromUtf8(fixture.name);
        SCOPED_TRACE(name.toStdString());
        // Every encoder used is in Debian's FFmpeg but AV1's, which a smaller build may lack.
        if (!made(name)) {
            EXPECT_EQ(name, QStringLiteral("av1.mkv")) << "fixture not made";
            continue;
        }
        const QString path = pathOf(name);
        const ProbeWorker::Answer answer = ProbeWorker::shared().describe(path);
        // The default worker program is in use here, so an unavailable answer is itself a failure.
        ASSERT_NE(answer.outcome, ProbeWorker::Outcome::unavailable);
        const QJsonObject tool = ffprobeJson(path);
        // An unreadable answer is correct only when ffprobe finds no streams either.
        if (answer.outcome == ProbeWorker::Outcome::unreadable) {
            EXPECT_FALSE(tool.contains(QStringLiteral("streams"))) << "ffprobe reads it";
        } else {
            const QJsonObject worker = QJsonDocument::fromJson(answer.json).object();
            const QJsonArray workerStreams = worker.value(QStringLiteral("streams")).toArray();
            const QJsonArray toolStreams = tool.value(QStringLiteral("streams")).toArray();
            // Stream counts are asserted equal before the arrays are indexed together.
            ASSERT_EQ(workerStreams.size(), toolStreams.size());
            for (qsizetype i = 0; i < workerStreams.size(); ++i)
                compareEntries(workerStreams[i].toObject(), toolStreams[i].toObject(),
                               QStringLiteral("stream %1").arg(i));
            compareEntries(worker.value(QStringLiteral("format")).toObject(),
                           tool.value(QStringLiteral("format")).toObject(), QStringLiteral("format"));
        }
        // The same file also has to decode to the same probe whether it came through probeBlocking
        // or probeWithTool.
        compareProbes(FFmpeg::probeBlocking(path), FFmpeg::probeWithTool(path), name.toStdString());
    }
}

// Each case decodes the worker's JSON and runs its own field checks. The display matrix is then
// checked on the raw JSON, since the decoded probe's fields shown here do not carry it.
TEST_F(ProbeWorkerTest, readsWhatTheConverterNeedsFromTheKnownFiles) {
    struct Case {
        const char* name;
        std::function<void(const FFmpeg::Probe&)> check;
    };
    const Case cases[] = {
        {"rotated.mp4",
         [](const FFmpeg::Probe& probe) {
             // Still 96 wide after the rotate tag: the stored size is reported, not the displayed
             // one.
             EXPECT_EQ(probe.video()->width, 96);
             EXPECT_EQ(probe.video()->avgFrameRate, QStringLiteral("25/1"));
         }},
        {"corpus-song.mp3",
         [](const FFmpeg::Probe& probe) {
             // The cover picture has to be reported by hasCoverArt while video() stays empty.
             EXPECT_TRUE(probe.hasCoverArt());
             EXPECT_FALSE(probe.video());
             EXPECT_EQ(probe.audio().size(), 1);
         }},
        {"multi-audio.mkv",
         [](const FFmpeg::Probe& probe) {
             ASSERT_EQ(probe.audio().size(), 2);
             EXPECT_EQ(probe.audio()[0].language(), QStringLiteral("eng"));
             EXPECT_EQ(probe.audio()[1].title(), QStringLiteral("Commentaire"));
         }},
        {"subtitles.mkv",
         [](const FFmpeg::Probe& probe) {
             ASSERT_EQ(probe.subtitles().size(), 1);
             EXPECT_EQ(probe.subtitles()[0].language(), QStringLiteral("ger"));
             EXPECT_FALSE(probe.video());
         }},
        {"tone.mp3",
         [](const FFmpeg::Probe& probe) {
             // The title holds a quote, a backslash, a tab and non-ASCII text, and must come back
             // unchanged through the worker's JSON.
             EXPECT_EQ(probe.format->tags->value(QStringLiteral("title")),
                       QStringLiteral("Quote \" back\\slash tab\t ü 日本"));
         }},
        {"tone.wav",
         [](const FFmpeg::Probe& probe) {
             EXPECT_EQ(probe.audio()[0].channels, 6);
             EXPECT_EQ(probe.audio()[0].sampleRate, QStringLiteral("44100"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProbeWorker::Answer answer = ProbeWorker::shared().describe(fixture(c.name));
        ASSERT_EQ(answer.outcome, ProbeWorker::Outcome::described);
        const std::optional<FFmpeg::Probe> probe = FFmpeg::Probe::decode(answer.json);
        ASSERT_TRUE(probe);
        c.check(*probe);
    }
    // The display matrix reaches the description as ffprobe prints it.
    const QJsonObject rotated =
        QJsonDocument::fromJson(ProbeWorker::shared().describe(fixture("rotated.mp4")).json).object();
    // Missing keys along this chain give undefined values and an empty object, so the checks below
    // fail rather than crash.
    const QJsonObject sideData =
        rotated[QStringLiteral("streams")][0][QStringLiteral("side_data_list")][0].toObject();
    EXPECT_EQ(sideData.value(QStringLiteral("side_data_type")), QStringLiteral("Display Matrix"));
    EXPECT_EQ(sideData.value(QStringLiteral("rotation")), 90);
}

// Twenty paths, four rounds of five files, probed at once on the converter's probe pool. The
// expected answers are taken first, one by one, with ffprobe.
TEST_F(ProbeWorkerTest, parallelProbesEachGetTheirOwnAnswer) {
    QStringList paths;
    for (int round = 0; round < 4; ++round)
        for (const char* name : {"h264.mp4", "tone.flac", "multi-audio.mkv", "picture.png", "notes.txt"})
            paths.append(fixture(name));
    QList<std::optional<FFmpeg::Probe>> expected;
    for (const QString& path : paths)
        expected.append(FFmpeg::probeWithTool(path));
    // blockingMapped keeps the input order, so answers[i] belongs to paths[i].
    const QList<std::optional<FFmpeg::Probe>> answers = QtConcurrent::blockingMapped(
        ConverterPools::probes(), paths, [](const QString& path) { return FFmpeg::probeBlocking(path); });
    ASSERT_EQ(answers.size(), paths.size());
    for (qsizetype i = 0; i < paths.size(); ++i)
        compareProbes(answers[i], expected[i], paths[i].toStdString());
    // However many probes run at once, the worker processes stay within kWorkers.
    EXPECT_LE(ProbeWorker::shared().workerProcessIds().size(), ProbeWorker::kWorkers);
}

// Because of the environment variable, the worker crashes on this path. probeBlocking then gives
// no probe at all, and the next file still gets a full answer.
TEST_F(ProbeWorkerTest, aFileThatCrashesTheWorkerFailsAlone) {
    const QString crash = fixture("crash.mp4");
    // ffprobe reads it; only the worker falls over.
    ASSERT_TRUE(FFmpeg::probeWithTool(crash));
    EXPECT_EQ(ProbeWorker::shared().describe(crash).outcome, ProbeWorker::Outcome::unreadable);
    EXPECT_FALSE(FFmpeg::probeBlocking(crash));
    const std::optional<FFmpeg::Probe> next = FFmpeg::probeBlocking(fixture("h264.mp4"));
    ASSERT_TRUE(next);
    // Two streams: the picture and the tone of h264.mp4.
    EXPECT_EQ(next->streams.size(), 2);
}

// A 1.5 s limit stops the hung probe, which counts as unreadable. The limit is reset before the
// next probe, which must still answer.
TEST_F(ProbeWorkerTest, aProbeThatHangsIsStoppedAndTheNextOneAnswers) {
    const QString fifo = pathOf(QStringLiteral("stuck.mp4"));
    // Opening a pipe that nobody writes to never returns: the demuxer waits forever.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ProbeWorker::shared().setTimeLimitForTesting(1500);
    EXPECT_EQ(ProbeWorker::shared().describe(fifo).outcome, ProbeWorker::Outcome::unreadable);
    // The usual limit again, so that a busy machine cannot fail the next one.
    ProbeWorker::shared().setTimeLimitForTesting(0);
    const std::optional<FFmpeg::Probe> next = FFmpeg::probeBlocking(fixture("tone.m4a"));
    ASSERT_TRUE(next);
    EXPECT_EQ(next->audio().size(), 1);
    // The pipe is removed so it stays no longer than this test in the shared folder.
    QFile::remove(fifo);
}

// Three unusable worker programs: a path that does not exist, a text file marked executable, and a
// script that exits 127. In each case describe must report unavailable, while probeBlocking still
// returns ffprobe's answer.
TEST_F(ProbeWorkerTest, withoutAWorkerFfprobeAnswers) {
    const QString notAProgram =
        TestSupport::writeFile(pathOf(QStringLiteral("tools/not-a-program")), "plain text\n");
    QFile::setPermissions(notAProgram, QFile::permissions(notAProgram) | QFileDevice::ExeOwner);
    // A program that ends at once, as the worker does when a library of FFmpeg is missing.
    const QString endsAtOnce =
        TestSupport::writeFile(pathOf(QStringLiteral("tools/ends-at-once")), "#!/bin/sh\nexit 127\n");
    QFile::setPermissions(endsAtOnce, QFile::permissions(endsAtOnce) | QFileDevice::ExeOwner);
    const QString programs[] = {pathOf(QStringLiteral("tools/missing")), notAProgram, endsAtOnce};
    for (const QString& program : programs) {
        SCOPED_TRACE(program.toStdString());
        ProbeWorker::shared().setProgramForTesting(program);
        const QString path = fixture("h264.mp4");
        // Workers started before stay in use; only a fresh one would come from the missing program.
        ProbeWorker::shared().setIdleTimeForTesting(1);
        ASSERT_TRUE(
            TestSupport::waitFor([] { return ProbeWorker::shared().workerProcessIds().isEmpty(); }, 60000));
        EXPECT_EQ(ProbeWorker::shared().describe(path).outcome, ProbeWorker::Outcome::unavailable);
        const std::optional<FFmpeg::Probe> probe = FFmpeg::probeBlocking(path);
        ASSERT_TRUE(probe);
        compareProbes(probe, FFmpeg::probeWithTool(path), "fallback");
    }
}

// With 200 ms of idle time the worker that served the request has to quit. Its process must then
// be gone, and a new request starts another.
TEST_F(ProbeWorkerTest, anIdleWorkerQuits) {
    ProbeWorker::shared().setIdleTimeForTesting(200);
    ASSERT_EQ(ProbeWorker::shared().describe(fixture("tone.flac")).outcome, ProbeWorker::Outcome::described);
    const QList<qint64> running = ProbeWorker::shared().workerProcessIds();
    ASSERT_FALSE(running.isEmpty());
    ASSERT_TRUE(
        TestSupport::waitFor([] { return ProbeWorker::shared().workerProcessIds().isEmpty(); }, 60000));
    for (const qint64 pid : running)
        EXPECT_TRUE(TestSupport::waitFor([pid] { return ::kill(pid_t(pid), 0) != 0; }, 60000)) << pid;
    // The next request starts a fresh one.
    EXPECT_EQ(ProbeWorker::shared().describe(fixture("tone.flac")).outcome, ProbeWorker::Outcome::described);
}

// The lyrics tag is 1200 × 1024 = 1,228,800 bytes, read from an FFMETADATA file given as input 1
// and mapped with "-map_metadata 1". The worker reports unavailable, yet probeBlocking still
// returns the full tag, equal to probeWithTool's.
TEST_F(ProbeWorkerTest, aDescriptionTooLargeForTheWorkerComesFromFfprobe) {
    // Lyrics of more than a megabyte: too large for one message to the application.
    const QString metadata = TestSupport::writeFile(
        pathOf(QStringLiteral("lyrics.txt")), ";FFMETADATA1\nlyrics=" + QByteArray(1200 * 1024, 'l') + '\n');
    const QString song = pathOf(QStringLiteral("lyrics.mp3"));
    ASSERT_TRUE(MediaFixtures::run({"-f", "lavfi", "-i", lavfiTone(), "-i", metadata, "-map_metadata", "1",
                                    "-c:a", "libmp3lame", song}));
    EXPECT_EQ(ProbeWorker::shared().describe(song).outcome, ProbeWorker::Outcome::unavailable);
    const std::optional<FFmpeg::Probe> probe = FFmpeg::probeBlocking(song);
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->format->tags->value(QStringLiteral("lyrics")).size(), 1200 * 1024);
    compareProbes(probe, FFmpeg::probeWithTool(song), "lyrics.mp3");
}
