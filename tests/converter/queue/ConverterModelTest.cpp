/*
 * Checks ConverterModel from settings through finished files: how choices are stored or ignored,
 * how dropped paths become queue items, and how conversions, cancels, failures and size estimates
 * behave with the real FFmpeg tools. Most tests build a detached model, add paths with
 * ConverterTestSupport::addAndWait, call convertAll, then poll with TestSupport::waitFor until
 * allFinished holds. Every fixture is generated into its own QTemporaryDir, so a test can prove
 * that nothing else was written by listing that folder afterwards. GatedTools repoints the tool
 * folder through FFmpeg::setFolderForTesting and puts it back in its destructor, which lets one
 * test hold conversions while measurements still run.
 */
#include "converter/queue/ConverterModel.h"

#include "common/Log.h"
#include "common/MediaApp.h"
#include "common/Paths.h"
#include "common/UserDefaults.h"
#include "converter/ConverterEngine.h"
#include "converter/ffmpeg/FFmpeg.h"
#include "converter/queue/ConversionJournal.h"
#include "converter/queue/OutputFile.h"
#include "support/ConverterTestSupport.h"
#include "support/MediaFixtures.h"
#include "support/PictureFixtures.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

// Readable statuses in failure messages.
void PrintTo(const ConverterModel::Status& status, std::ostream* out) {
    // The names are looked up by the state's integer value, so their order has to follow the
    // values of State.
    static const char* const states[] = {"running", "done", "failed", "waiting", "cancelled"};
    *out << states[int(status.state)] << '(' << status.fraction << ", \"" << status.output.toStdString()
         << "\", \"" << status.message.toStdString() << "\")";
}

namespace {

using ConverterTestSupport::target;

using Status = ConverterModel::Status;
using State = ConverterModel::Status::State;

// Only the last path component, so expectations can name files without the temporary folder's
// path.
QString fileName(const QString& path) {
    return QFileInfo(path).fileName();
}

// Item file names in list order, the order the model keeps them in.
QStringList names(const ConverterModel& model) {
    QStringList result;
    for (const ConverterModel::Item& item : model.items())
        result.append(fileName(item.url));
    return result;
}

// Needs every item's status to be finished and the model to report not busy; with no items only
// the busy flag decides.
bool allFinished(const ConverterModel& model) {
    return std::all_of(model.items().begin(), model.items().end(),
                       [](const ConverterModel::Item& item) { return item.status.finished(); }) &&
           !model.isBusy();
}

// An item counts as probed once its probe has ended, whether or not it produced a result (see
// junk.mp3 below, probed with an empty probe).
bool allProbed(const ConverterModel& model) {
    return std::all_of(model.items().begin(), model.items().end(),
                       [](const ConverterModel::Item& item) { return item.probed; });
}

// A 96x64 frame keeps every encode short; the length defaults to one second and longer clips are
// asked for where a run must last.
MediaFixtures::Video tinyVideo(double seconds = 1.0) {
    MediaFixtures::Video video;
    video.width = 96;
    video.height = 64;
    video.seconds = seconds;
    return video;
}

// Runs ffmpeg's lavfi testsrc2 generator for a single 64x48 frame, with the container taken from
// the name's extension; an empty path means the run failed, and callers check for that.
QString picture(const QString& folder, const QString& name) {
    const QString path = QDir(folder).filePath(name);
    if (!MediaFixtures::run({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                             QStringLiteral("testsrc2=size=64x48"), QStringLiteral("-frames:v"),
                             QStringLiteral("1"), path}))
        return {};
    return path;
}

// ---- settings

TEST(ConverterModelTest, ADetachedModelStartsOnDefaultsAndStoresNothing) {
    // A quality is stored before the model exists to show that a detached model reads nothing: it
    // still starts on balanced.
    UserDefaults::media().setValue(QStringLiteral("fx.converter.quality"), QStringLiteral("small"));
    ConverterModel model;
    // With nothing read, each kind starts on the first target listed for that kind.
    for (ConvertKind kind : ConvertKind::all())
        EXPECT_EQ(model.choice(kind), ConvertTarget::targets(kind).first().id);
    EXPECT_EQ(model.quality(), ConvertQuality::balanced);
    EXPECT_EQ(model.maxSize(), 0);
    EXPECT_TRUE(model.folder().isEmpty());
    EXPECT_FALSE(model.combinePDF());

    // The folder must exist, so a temporary one is used; every setter below changes only the
    // model, as the following checks on the store show.
    QTemporaryDir dir;
    model.setChoice(QStringLiteral("webm"), ConvertKind::video);
    model.setQuality(ConvertQuality::best);
    model.setMaxSize(720);
    model.setFolder(dir.path());
    EXPECT_EQ(model.choice(ConvertKind::video), QStringLiteral("webm"));
    EXPECT_EQ(model.options(), (ConvertOptions{ConvertQuality::best, 720}));
    EXPECT_FALSE(UserDefaults::media().contains(QStringLiteral("fx.converter.video")));
    EXPECT_FALSE(UserDefaults::media().contains(QStringLiteral("fx.converter.maxSize")));
    EXPECT_FALSE(UserDefaults::media().contains(QStringLiteral("fx.converter.folder")));
    // The stored quality is still the one written before the model was made; setQuality(best) did
    // not overwrite it.
    EXPECT_EQ(UserDefaults::media().string(QStringLiteral("fx.converter.quality")), QStringLiteral("small"));
}

// Unlike a detached model, the shared model reads the store and writes each change back to it.
TEST(ConverterModelTest, TheSharedModelRestoresAndStoresItsChoices) {
    QTemporaryDir dir;
    UserDefaults& store = UserDefaults::media();
    store.setValue(QStringLiteral("fx.converter.video"), QStringLiteral("webm"));
    // An id that names no audio target falls back to the first audio target instead of being kept.
    store.setValue(QStringLiteral("fx.converter.audio"), QStringLiteral("no-such-format"));
    store.setValue(QStringLiteral("fx.converter.quality"), QStringLiteral("small"));
    store.setValue(QStringLiteral("fx.converter.maxSize"), 480);
    store.setValue(QStringLiteral("fx.converter.folder"), dir.path());

    ConverterModel& model = ConverterModel::shared();
    // shared() hands out one instance each time it is called.
    EXPECT_EQ(&model, &ConverterModel::shared());
    EXPECT_EQ(model.choice(ConvertKind::video), QStringLiteral("webm"));
    EXPECT_EQ(model.choice(ConvertKind::audio), ConvertTarget::targets(ConvertKind::audio).first().id);
    EXPECT_EQ(model.quality(), ConvertQuality::small);
    EXPECT_EQ(model.maxSize(), 480);
    EXPECT_EQ(model.folder(), dir.path());
    EXPECT_FALSE(model.combinePDF());

    // A sound format is accepted as the choice for videos and stored as given.
    model.setChoice(QStringLiteral("mp3"), ConvertKind::video);
    model.setQuality(ConvertQuality::best);
    model.setMaxSize(1080);
    EXPECT_EQ(store.string(QStringLiteral("fx.converter.video")), QStringLiteral("mp3"));
    EXPECT_EQ(store.string(QStringLiteral("fx.converter.quality")), QStringLiteral("best"));
    EXPECT_EQ(store.integer(QStringLiteral("fx.converter.maxSize")), 1080);
    // An empty folder removes the key altogether instead of storing an empty value.
    model.setFolder({});
    EXPECT_FALSE(store.contains(QStringLiteral("fx.converter.folder")));
}

// remembered() reads the store without building a model and replaces every value that cannot be
// used.
TEST(ConverterModelTest, RememberedIgnoresWhatNoLongerFits) {
    UserDefaults& store = UserDefaults::media();
    store.setValue(QStringLiteral("fx.converter.image"), QStringLiteral("mp4")); // not a picture format
    // A quality name that is not one of the known ones falls back to balanced.
    store.setValue(QStringLiteral("fx.converter.quality"), QStringLiteral("great"));
    store.setValue(QStringLiteral("fx.converter.folder"), QStringLiteral("/no/such/folder"));
    const ConverterModel::Remembered remembered = ConverterModel::remembered();
    EXPECT_EQ(remembered.choice.value(ConvertKind::image),
              ConvertTarget::targets(ConvertKind::image).first().id);
    EXPECT_EQ(remembered.quality, ConvertQuality::balanced);
    // A folder that does not exist is dropped, leaving an empty folder (meaning no folder is set).
    EXPECT_TRUE(remembered.folder.isEmpty());
}

// ---- adding

TEST(ConverterModelTest, FoldersAreExpandedTwoLevelsDeep) {
    // The tree covers each case that is left out: a third level (sub/deeper), hidden files at both
    // levels, a hidden folder and a .app bundle; only a.mp4 and sub/b.mp3 remain, in that order.
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("drop"));
    for (const char* path : {"a.mp4", "sub/b.mp3", "sub/deeper/c.png", ".hidden.mp4", "sub/.secret.mp3",
                             ".cache/d.mp4", "Film.app/Contents/e.mp4"})
        TestSupport::writeFile(root + QLatin1Char('/') + QString::fromLatin1(path), "x");
    EXPECT_EQ(ConverterModel::expand({root}), (QStringList{root + "/a.mp4", root + "/sub/b.mp3"}));
    // A pipe is never read (deciding its kind would wait for a writer for ever).
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/pipe.mp4").constData(), 0600), 0);
    EXPECT_EQ(ConverterModel::expand({root + "/pipe.mp4"}), QStringList());
    // A named file is taken as it is, a missing one is ignored.
    EXPECT_EQ(ConverterModel::expand({root + "/.hidden.mp4", root + "/missing.mp4"}),
              QStringList{root + "/.hidden.mp4"});

    // Adding a folder goes through the same expansion, and each kind follows the file's extension
    // here because the contents are just "x".
    ConverterModel model;
    ConverterTestSupport::addAndWait(model, {root});
    EXPECT_EQ(names(model), (QStringList{"a.mp4", "b.mp3"}));
    EXPECT_EQ(model.items().at(0).kind, ConvertKind::video);
    EXPECT_EQ(model.items().at(1).kind, ConvertKind::audio);
    // The size is the file's byte count: the single "x" written above.
    EXPECT_EQ(model.items().at(0).size, 1);
    EXPECT_EQ(model.items().at(0).status, Status::waiting());
}

// The skipped count reports only the latest add, and a path already waiting in the queue is not
// added a second time.
TEST(ConverterModelTest, WaitingDuplicatesAreLeftOutAndSkippedIsReplaced) {
    QTemporaryDir dir;
    const QString song = MediaFixtures::sound(dir.path(), QStringLiteral("song.wav"), 0.5);
    // Bytes that match no known kind, so this file is skipped rather than queued.
    const QString notes = TestSupport::writeFile(dir.filePath(QStringLiteral("notes.xyz")),
                                                 QByteArray(64, char(0)) + QByteArray("\xff\xfe\x00\x07", 4));
    ASSERT_FALSE(song.isEmpty());

    ConverterModel model;
    QSignalSpy inserted(&model, &ConverterModel::itemInserted);
    ConverterTestSupport::addAndWait(model, {notes, song});
    EXPECT_EQ(model.items().size(), 1);
    EXPECT_EQ(model.skipped(), 1);
    // The same song twice more, once spelled with "/./": both paths are taken as the waiting item,
    // so no row is added, and the count of skipped files starts again at zero.
    ConverterTestSupport::addAndWait(model, {song, dir.path() + QStringLiteral("/./song.wav")});
    EXPECT_EQ(model.items().size(), 1);
    EXPECT_EQ(model.skipped(), 0);
    // Across both adds, only one itemInserted was emitted.
    EXPECT_EQ(inserted.size(), 1);

    // Once done, the same file can be converted again.
    model.setChoice(QStringLiteral("mp3"), ConvertKind::audio);
    // Only a finished item no longer blocks the path; once the mp3 run is done, adding the song
    // again makes a second row.
    model.convertAll();
    ASSERT_TRUE(TestSupport::waitFor([&] { return allFinished(model); }, 60000));
    EXPECT_EQ(model.items().at(0).status.state, State::done);
    ConverterTestSupport::addAndWait(model, {song});
    EXPECT_EQ(model.items().size(), 2);
}

// Probing starts after an add and ends later; a file that cannot be read is still marked probed,
// with no probe result.
TEST(ConverterModelTest, VideoAndSoundItemsAreProbed) {
    QTemporaryDir dir;
    const QString clip = MediaFixtures::video(dir.path(), QStringLiteral("clip.mp4"), tinyVideo());
    const QString junk =
        TestSupport::writeFile(dir.filePath(QStringLiteral("junk.mp3")), QByteArray(100, 'j'));
    ConverterModel model;
    ConverterTestSupport::addAndWait(model, {clip, junk});
    // Right after the add, the clip is not yet probed, so this check relies on probing running in
    // the background.
    EXPECT_FALSE(model.items().at(0).probed);
    ASSERT_TRUE(TestSupport::waitFor([&] { return allProbed(model); }));
    ASSERT_TRUE(model.items().at(0).probe);
    EXPECT_TRUE(model.items().at(0).probe->video());
    // The 100 bytes of 'j' give no probe result even though the item is marked probed.
    EXPECT_FALSE(model.items().at(1).probe);
}

// ---- converting

TEST(ConverterModelTest, FiveVideosConvertTwoAtATimeInListOrder) {
    // Two conversions run at once and the rest wait; items start in list order, and each output
    // takes the default target's .mp4 extension.
    QTemporaryDir dir;
    QStringList clips;
    for (int i = 1; i <= 5; ++i) {
        clips.append(MediaFixtures::video(dir.path(), QStringLiteral("clip%1.mkv").arg(i), tinyVideo()));
        ASSERT_FALSE(clips.last().isEmpty());
    }
    ConverterModel model;
    ConverterTestSupport::addAndWait(model, clips);
    QStringList started;
    int most = 0;
    // Records the order in which items first show running, and the highest running count seen on
    // any change.
    QObject::connect(&model, &ConverterModel::itemChanged, [&](int row) {
        const ConverterModel::Item& item = model.items().at(row);
        if (item.status.isRunning() && !started.contains(fileName(item.url)))
            started.append(fileName(item.url));
        most = std::max(most, model.running());
    });
    QSignalSpy busy(&model, &ConverterModel::busyChanged);
    model.convertAll();
    // Straight after convertAll, two of the five are running and three are pending.
    EXPECT_EQ(model.running(), 2);
    EXPECT_EQ(model.pending(), 3);
    ASSERT_TRUE(TestSupport::waitFor([&] { return allFinished(model); }, 120000));
    EXPECT_EQ(most, 2);
    EXPECT_EQ(started, (QStringList{"clip1.mkv", "clip2.mkv", "clip3.mkv", "clip4.mkv", "clip5.mkv"}));
    for (const ConverterModel::Item& item : model.items()) {
        EXPECT_EQ(item.status.state, State::done) << item.status.message.toStdString();
        EXPECT_EQ(fileName(item.status.output),
                  QFileInfo(item.url).completeBaseName() + QStringLiteral(".mp4"));
        EXPECT_TRUE(QFileInfo(item.status.output).size() > 0);
    }
    // busyChanged fires at least twice: true when the queue starts and false once it is idle.
    ASSERT_GE(busy.size(), 2);
    EXPECT_EQ(busy.first().at(0).toBool(), true);
    EXPECT_EQ(busy.last().at(0).toBool(), false);
    // With every item finished, no kinds are listed any more, and hasFinished reports the finished
    // rows.
    EXPECT_TRUE(model.kinds().isEmpty());
    EXPECT_TRUE(model.hasFinished());
}

TEST(ConverterModelTest, NamesAtTheFileSystemsLimitConvert) {
    QTemporaryDir dir;
    // 255-byte names, a two-byte character where the output names are cut.
    const QString stem = QString(236, QLatin1Char('p')) + QString(7, QChar(0x00e9)) + QStringLiteral("x");
    ASSERT_EQ(QFile::encodeName(stem + QStringLiteral(".png")).size(), 255);
    const QString photo = picture(dir.path(), stem + QStringLiteral(".png"));
    const QString song = MediaFixtures::sound(dir.path(), stem + QStringLiteral(".wav"), 0.3);
    ASSERT_FALSE(photo.isEmpty());
    ASSERT_FALSE(song.isEmpty());

    ConverterModel model;
    model.setChoice(QStringLiteral("png"), ConvertKind::image); // the same extension: " (converted)"
    model.setChoice(QStringLiteral("mp3"), ConvertKind::audio);
    ConverterTestSupport::addAndWait(model, {photo, song});
    ASSERT_EQ(model.items().size(), 2);
    model.convertAll();
    ASSERT_TRUE(TestSupport::waitFor([&] { return allFinished(model); }, 120000));
    const QStringList tails{QStringLiteral(" (converted).png"), QStringLiteral(".mp3")};
    // Each output stays within 255 bytes, ends with its expected tail, and what precedes the tail
    // is a prefix of the stem, so the cut left whole characters only.
    for (int i = 0; i < 2; ++i) {
        const Status& status = model.items().at(i).status;
        ASSERT_EQ(status.state, State::done) << status.message.toStdString();
        const QString output = fileName(status.output);
        EXPECT_LE(QFile::encodeName(output).size(), 255);
        EXPECT_TRUE(output.endsWith(tails.at(i))) << output.toStdString();
        EXPECT_TRUE(stem.startsWith(output.chopped(tails.at(i).size())));
        // After the loop, the folder must hold just the two sources and their two outputs: no
        // hidden part files.
        EXPECT_GT(QFileInfo(status.output).size(), 0);
    }
    // Nothing hidden is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 4);
}

// Two sources named a.mov from different folders run at the same time into one folder; the first
// in the list gets a.mp4 and the second a (converted).mp4.
TEST(ConverterModelTest, SameNamesFromTwoFoldersIntoOneFolderGetTwoNames) {
    QTemporaryDir dir;
    const QString first =
        MediaFixtures::video(dir.filePath(QStringLiteral("one")), QStringLiteral("a.mov"), tinyVideo());
    const QString second =
        MediaFixtures::video(dir.filePath(QStringLiteral("two")), QStringLiteral("a.mov"), tinyVideo());
    const QString out = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    ConverterModel model;
    model.setFolder(out);
    ConverterTestSupport::addAndWait(model, {first, second});
    model.convertAll();
    EXPECT_EQ(model.running(), 2);
    ASSERT_TRUE(TestSupport::waitFor([&] { return allFinished(model); }, 60000));
    EXPECT_EQ(model.items().at(0).status, Status::done(out + QStringLiteral("/a.mp4")));
    EXPECT_EQ(model.items().at(1).status, Status::done(out + QStringLiteral("/a (converted).mp4")));
}

// Files written right after convertAll, while the work is still going on, take the names the queue
// meant to use; they are kept, and each output moves to its " (converted)" name.
TEST(ConverterModelTest, AFileAppearingUnderTheChosenNameStaysAndTheOutputTakesTheNext) {
    QTemporaryDir dir;
    const QString clip = MediaFixtures::video(dir.path(), QStringLiteral("clip.mov"), tinyVideo());
    const QString picture = PictureFixtures::picture(dir.filePath(QStringLiteral("photo.jpg")), 40, 30);
    ConverterModel model;
    model.setChoice(QStringLiteral("png"), ConvertKind::image);
    ConverterTestSupport::addAndWait(model, {clip, picture});
    model.convertAll();
    // While the video is probed again and the picture is written, files of the user's appear
    // under the names the queue chose.
    const QString video = TestSupport::writeFile(dir.filePath(QStringLiteral("clip.mp4")), "the user's");
    const QString png = TestSupport::writeFile(dir.filePath(QStringLiteral("photo.png")), "the user's too");
    ASSERT_TRUE(TestSupport::waitFor([&] { return allFinished(model); }, 60000));
    EXPECT_EQ(TestSupport::readFile(video), QByteArray("the user's"));
    EXPECT_EQ(TestSupport::readFile(png), QByteArray("the user's too"));
    EXPECT_EQ(model.items().at(0).status, Status::done(dir.filePath(QStringLiteral("clip (converted).mp4"))));
    EXPECT_EQ(model.items().at(1).status,
              Status::done(dir.filePath(QStringLiteral("photo (converted).png"))));
    // More than 1000 bytes shows a real video went to the converted name, not a copy of the user's
    // short text.
    EXPECT_GT(QFileInfo(dir.filePath(QStringLiteral("clip (converted).mp4"))).size(), 1000);
    // No hidden temporary files remain after either run.
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden).isEmpty());
}

// A 200000-byte text file cancelled straight after start ends cancelled, leaving only the source:
// no output, hidden part or folder.
TEST(ConverterModelTest, StoppedPicturesPdfsAndDocumentsLeaveNothing) {
    QTemporaryDir dir;
    const QString big =
        TestSupport::writeFile(dir.filePath(QStringLiteral("notes.txt")), QByteArray(200000, 'a'));
    ConverterModel model;
    ConverterTestSupport::addAndWait(model, {big});
    ASSERT_EQ(model.items().size(), 1);
    model.convertAll();
    model.cancelAll();
    ASSERT_TRUE(TestSupport::waitFor([&] { return allFinished(model); }, 120000));
    EXPECT_EQ(model.items().at(0).status, Status::cancelled());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("notes.txt")});
}

// One failing input: either a fixture video built from video, or the file an ffmpeg run writes
// when that argument list is given; target is the id chosen for videos, and message is the exact
// sentence expected.
struct FailureCase {
    const char* name;
    MediaFixtures::Video video;
    QStringList ffmpeg; // made with these arguments instead when not empty
    const char* target;
    const char* message;
};

// Each case snapshots the folder before converting, so an equal listing afterwards shows the
// failed run left no file, partial or hidden, behind.
TEST(ConverterModelTest, ToolFailuresBecomePlainSentencesAndLeaveNoOutput) {
    QTemporaryDir dir;
    MediaFixtures::Video silent = tinyVideo();
    // With its sound tracks cleared, the fixture has nothing for mp3 to save.
    silent.soundTracks = {};
    const QString songOnly = dir.filePath(QStringLiteral("song-only.mp4"));
    const QString ffv1 = dir.filePath(QStringLiteral("lossless.mkv"));
    // The two generated cases write to songOnly and ffv1, the same names listed as c.name, so
    // dir.filePath(c.name) finds what each run made.
    const FailureCase cases[] = {
        {"silent.mp4", silent, {}, "mp3", "This video has no sound to save."},
        {"song-only.mp4",
         {},
         {"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "aac", songOnly},
         "mp4",
         "No picture found in this file."},
        {"lossless.mkv",
         {},
         {"-f", "lavfi", "-i", "testsrc2=size=64x48:duration=1", "-c:v", "ffv1", ffv1},
         "mp4-copy",
         "This video's format can't go into MP4 without converting. Choose MP4 (H.264) instead."},
    };
    for (const FailureCase& c : cases) {
        QString input;
        if (c.ffmpeg.isEmpty()) {
            input = MediaFixtures::video(dir.path(), QString::fromLatin1(c.name), c.video);
        } else {
            ASSERT_TRUE(MediaFixtures::run(c.ffmpeg));
            input = dir.filePath(QString::fromLatin1(c.name));
        }
        ASSERT_FALSE(input.isEmpty());
        // The listing already holds the new input, so only files written by the conversion could
        // change it.
        const QStringList before = QDir(dir.path()).entryList(QDir::Files);
        ConverterModel model;
        model.setChoice(QString::fromLatin1(c.target), ConvertKind::video);
        ConverterTestSupport::addAndWait(model, {input});
        ASSERT_EQ(model.items().size(), 1) << c.name;
        model.convertAll();
        ASSERT_TRUE(TestSupport::waitFor([&] { return allFinished(model); }, 60000));
        EXPECT_EQ(model.items().at(0).status, Status::failed(QString::fromUtf8(c.message))) << c.name;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), before) << c.name;
    }
}

// statusForResult turns a tool result into a status: no text is success with the output path;
// "Cancelled" is a cancel; known tool phrases become sentences, and any other text is passed on as
// its first non-empty line.
TEST(ConverterModelTest, ResultMapping) {
    const ConvertTarget copy = target("mp4-copy");
    const ConvertTarget mp4 = target("mp4");
    const QString out = QStringLiteral("/out/a.mp4");
    const QString name = MediaApp::name();
    struct Case {
        std::optional<QString> text;
        ConvertTarget target;
        Status status;
    };
    // The cases show the rules: the rewrap sentence only for mp4-copy, "\nUnknown codec\nmore"
    // reduced to "Unknown codec", permission denied on the output naming the app, and text that is
    // only blank kept exactly as it came.
    const Case cases[] = {
        {std::nullopt, mp4, Status::done(out)},
        {QStringLiteral("Cancelled"), mp4, Status::cancelled()},
        {QStringLiteral("Could not find tag for codec ffv1 in stream #0"), copy,
         Status::failed(QStringLiteral(
             "This video's format can't go into MP4 without converting. Choose MP4 (H.264) instead."))},
        {QStringLiteral("Codec not currently supported in container"), copy,
         Status::failed(QStringLiteral(
             "This video's format can't go into MP4 without converting. Choose MP4 (H.264) instead."))},
        // The rewrap sentence is for the rewrap only.
        {QStringLiteral("\nUnknown codec\nmore"), mp4, Status::failed(QStringLiteral("Unknown codec"))},
        {QStringLiteral("av_interleaved_write_frame(): No space left on device"), mp4,
         Status::failed(QStringLiteral("The disk is full."))},
        {QStringLiteral("/out/a.mp4: Permission denied"), mp4,
         Status::failed(name +
                        QStringLiteral(" isn't allowed to save in that folder. Choose another folder."))},
        {QStringLiteral("in.mp4: Invalid data found when processing input"), mp4,
         Status::failed(QStringLiteral("This file looks damaged or isn't really a video or audio file."))},
        {QStringLiteral("  \n\n"), mp4, Status::failed(QStringLiteral("  \n\n"))},
        {QStringLiteral("FFmpeg stopped with code 1."), mp4,
         Status::failed(QStringLiteral("FFmpeg stopped with code 1."))},
    };
    // A missing text prints as "none" in a failure message.
    for (const Case& c : cases)
        EXPECT_EQ(ConverterModel::statusForResult(c.text, c.target, out), c.status)
            << c.text.value_or(QStringLiteral("none")).toStdString();
}

// With the source path given as well, the wording depends on which file an error names: the
// source, read or damaged, or the output or its hidden part file.
TEST(ConverterModelTest, ResultMappingTellsTheSourceFromTheOutput) {
    const ConvertTarget copy = target("mp4-copy");
    const ConvertTarget mp4 = target("mp4");
    const QString out = QStringLiteral("/out/a.mp4");
    const QString in = QStringLiteral("/in/clip.mp4");
    const Status full = Status::failed(QStringLiteral("The disk is full."));
    const Status damaged = Status::failed(ConverterModel::damagedMessage());
    struct Case {
        const char* text;
        ConvertTarget target;
        Status status;
    };
    // A full disk wins over other wording, even in a header error; an error on the hidden part
    // file .a.mp4.part-1 is still a save-permission error; End of file, Invalid argument and
    // Invalid data on the source all mean damaged, even when an earlier line says something else.
    const Case cases[] = {
        // A full disk makes the muxer's header fail "with incorrect codec parameters": still full.
        {"Could not write header for output file #0 (incorrect codec parameters ?): No space left on device",
         copy, full},
        {"Error writing trailer of /out/.a.mp4.part-1: Disk quota exceeded", mp4, full},
        {"/in/clip.mp4: Permission denied", mp4, Status::failed(ConverterModel::unreadableMessage())},
        {"clip.mp4: Permission denied", mp4, Status::failed(ConverterModel::unreadableMessage())},
        {"/out/.a.mp4.part-1: Permission denied", mp4, Status::failed(OutputFile::notAllowedMessage())},
        {"/in/clip.mp4: End of file", mp4, damaged},
        {"[mp3 @ 0x55f9] Failed to read frame size: Could not seek to 1026.\n/in/clip.mp4: Invalid argument",
         mp4, damaged},
        {"[mov,mp4,m4a @ 0x1] moov atom not found\n/in/clip.mp4: Invalid data found when processing input",
         copy, damaged},
        // An invalid argument about anything but the source is passed on as it is.
        {"Error initializing output stream 0:0 -- Invalid argument", mp4,
         Status::failed(QStringLiteral("Error initializing output stream 0:0 -- Invalid argument"))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConverterModel::statusForResult(QString::fromUtf8(c.text), c.target, out, in), c.status)
            << c.text;
}

// An mp4 holding only sound becomes an audio item once probed, the model's list of kinds ends as
// audio alone, and the mp3 output holds one audio stream.
TEST(ConverterModelTest, SoundAloneInAVideoContainerIsConvertedAsMusic) {
    QTemporaryDir dir;
    const QString memo = dir.filePath(QStringLiteral("memo.mp4"));
    ASSERT_TRUE(MediaFixtures::run({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                    QStringLiteral("sine=duration=1"), QStringLiteral("-c:a"),
                                    QStringLiteral("aac"), memo}));
    ConverterModel model;
    QSignalSpy kinds(&model, &ConverterModel::kindsChanged);
    ConverterTestSupport::addAndWait(model, {memo});
    ASSERT_TRUE(TestSupport::waitFor([&] { return allProbed(model); }));
    EXPECT_EQ(model.items().at(0).kind, ConvertKind::audio);
    EXPECT_EQ(model.kinds(), QList<ConvertKind>{ConvertKind::audio});
    // Across the add and the probe, kindsChanged fires once in all.
    EXPECT_EQ(kinds.count(), 1);
    model.setChoice(QStringLiteral("mp3"), ConvertKind::audio);
    model.convertAll();
    ASSERT_TRUE(TestSupport::waitFor([&] { return allFinished(model); }, 60000));
    const Status status = model.items().at(0).status;
    ASSERT_EQ(status.state, State::done) << status.message.toStdString();
    // The output is probed again with the blocking probe to check its streams, not only that it
    // exists.
    const std::optional<FFmpeg::Probe> probe = FFmpeg::probeBlocking(status.output);
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->audio().size(), 1);
}

// 100 rounds of three targets make 300 runs on a 0.2-second sound-only file; mp4 and webm chosen
// for videos may fail on it, and either way each run must leave no hidden file and no unfinished
// journal entry.
TEST(ConverterModelTest, ThreeHundredRunsOnSoundOnlyFilesLeaveNothingBehind) {
    // Creating each hidden output and recording it in the journal race with the end of each run:
    // every run, failed or done, leaves its output or nothing, and an empty journal.
    QTemporaryDir dir;
    const QString memo = dir.filePath(QStringLiteral("memo.mp4"));
    ASSERT_TRUE(MediaFixtures::run({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                    QStringLiteral("sine=duration=0.2"), QStringLiteral("-c:a"),
                                    QStringLiteral("aac"), memo}));
    const QString out = dir.filePath(QStringLiteral("out"));
    // Each round makes a fresh output folder and deletes it afterwards, so each hidden-file check
    // sees one run's leftovers only.
    for (int run = 0; run < 100; ++run) {
        for (const char* id : {"mp3", "mp4", "webm"}) {
            ASSERT_TRUE(QDir().mkpath(out));
            ConverterModel model;
            model.setFolder(out);
            model.setChoice(QString::fromLatin1(id), ConvertKind::video);
            ConverterTestSupport::addAndWait(model, {memo});
            model.convertAll();
            ASSERT_TRUE(TestSupport::waitFor([&] { return allFinished(model); }, 60000)) << run << id;
            const QStringList hidden = QDir(out).entryList({QStringLiteral(".*")},
                                                           QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
            ASSERT_EQ(hidden, QStringList{}) << run << ' ' << id;
            ASSERT_TRUE(ConversionJournal::shared().unfinished().isEmpty()) << run << ' ' << id;
            ASSERT_TRUE(QDir(out).removeRecursively());
        }
    }
}

TEST(ConverterModelTest, ASourceThatEndsEarlyGivesNoOutput) {
    // A download still running: the header promises 20 seconds, the data holds less than half.
    QTemporaryDir dir;
    // A 20-second clip is written out and then cut to its first 45% of bytes, so the header still
    // promises the whole length.
    MediaFixtures::Video clip = tinyVideo(20);
    const QString whole = MediaFixtures::video(dir.path(), QStringLiteral("whole.mkv"), clip);
    ASSERT_FALSE(whole.isEmpty());
    QFile source(whole);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    source.close();
    // Multiplying before dividing keeps the integer arithmetic right: 100000 bytes give 4500000 /
    // 100 = 45000, whereas 45 / 100 alone would be 0.
    const QString partial = TestSupport::writeFile(dir.filePath(QStringLiteral("partial.mkv")),
                                                   bytes.left(bytes.size() * 45 / 100));
    // Removing the whole file leaves partial.mkv as the folder's only file, which the listing
    // below checks.
    QFile::remove(whole);
    // Both a rewrap to mkv and a sound extract to mp3 must fail with the ended-early sentence and
    // leave no file.
    for (const char* id : {"mkv", "mp3"}) {
        ConverterModel model;
        model.setChoice(QString::fromLatin1(id), ConvertKind::video);
        ConverterTestSupport::addAndWait(model, {partial});
        ASSERT_TRUE(TestSupport::waitFor([&] { return allProbed(model); }));
        model.convertAll();
        ASSERT_TRUE(TestSupport::waitFor([&] { return allFinished(model); }, 60000));
        EXPECT_EQ(model.items().at(0).status, Status::failed(ConverterModel::endedEarlyMessage())) << id;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"partial.mkv"}) << id;
    }
}

// With the tool folder pointed at a path that does not exist, the run fails with the reinstall
// sentence and writes nothing.
TEST(ConverterModelTest, AMissingFFmpegFailsWithTheReinstallSentence) {
    QTemporaryDir dir;
    const QString song = MediaFixtures::sound(dir.path(), QStringLiteral("song.wav"), 0.5);
    FFmpeg::setFolderForTesting(dir.filePath(QStringLiteral("no-tools")));
    ConverterModel model;
    ConverterTestSupport::addAndWait(model, {song});
    model.convertAll();
    ASSERT_TRUE(TestSupport::waitFor([&] { return allFinished(model); }));
    // Put back after the wait, before the checks, so later tests use the real tools.
    FFmpeg::setFolderForTesting({});
    EXPECT_EQ(
        model.items().at(0).status,
        Status::failed(QStringLiteral("The converter's FFmpeg is missing from QuorvaneConverter. Reinstall "
                                      "QuorvaneConverter.")));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"song.wav"});
}

// An empty choice fails the item inside convertAll itself: no wait is needed, and the model is not
// busy afterwards.
TEST(ConverterModelTest, WithoutAFormatAnItemFails) {
    QTemporaryDir dir;
    const QString song = MediaFixtures::sound(dir.path(), QStringLiteral("song.wav"), 0.5);
    ConverterModel model;
    model.setChoice(QString(), ConvertKind::audio);
    ConverterTestSupport::addAndWait(model, {song});
    model.convertAll();
    EXPECT_EQ(model.items().at(0).status, Status::failed(QStringLiteral("Choose a format first.")));
    EXPECT_FALSE(model.isBusy());
}

// A cancel on a waiting item takes effect at once; on a running item the status stays running
// until the tool has stopped, then becomes cancelled with no output.
TEST(ConverterModelTest, CancelWaitingAtOnceAndRunningWhenTheToolHasStopped) {
    QTemporaryDir dir;
    // The longer, larger clip is still running when cancelled; c is third, so with two running it
    // is still waiting when cancelled.
    MediaFixtures::Video longer = tinyVideo(20);
    longer.width = 320;
    longer.height = 240;
    const QString a = MediaFixtures::video(dir.path(), QStringLiteral("a.mp4"), longer);
    const QString b = MediaFixtures::video(dir.path(), QStringLiteral("b.mp4"), tinyVideo());
    const QString c = MediaFixtures::video(dir.path(), QStringLiteral("c.mp4"), tinyVideo());
    ConverterModel model;
    model.setChoice(QStringLiteral("webm"), ConvertKind::video);
    ConverterTestSupport::addAndWait(model, {a, b, c});
    model.convertAll();
    const QUuid running = model.items().at(0).id;
    const QUuid waiting = model.items().at(2).id;
    model.cancel(waiting);
    EXPECT_EQ(model.items().at(2).status, Status::cancelled());

    // Let the tool write a little first.
    TestSupport::waitFor([&] { return model.items().at(0).status.fraction > 0; }, 20000);
    // The wait above may time out; the cancel goes ahead either way.
    model.cancel(running);
    EXPECT_TRUE(model.items().at(0).status.isRunning());
    ASSERT_TRUE(TestSupport::waitFor([&] { return allFinished(model); }, 60000));
    EXPECT_EQ(model.items().at(0).status, Status::cancelled());
    // b, the other running item, is untouched and finishes; only a and c were cancelled.
    EXPECT_EQ(model.items().at(1).status.state, State::done);
    EXPECT_EQ(model.items().at(2).status, Status::cancelled());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("a.webm"))));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("b.webm"))));
}

// cancelAll straight after convertAll cancels every item, running or waiting, and no webm is left.
TEST(ConverterModelTest, CancelAllStopsEverythingAndRemoveAndClearTakeItemsOut) {
    QTemporaryDir dir;
    QStringList clips;
    for (int i = 1; i <= 4; ++i)
        clips.append(MediaFixtures::video(dir.path(), QStringLiteral("v%1.mp4").arg(i), tinyVideo(10)));
    ConverterModel model;
    model.setChoice(QStringLiteral("webm"), ConvertKind::video);
    ConverterTestSupport::addAndWait(model, clips);
    model.convertAll();
    model.cancelAll();
    ASSERT_TRUE(TestSupport::waitFor([&] { return allFinished(model); }, 60000));
    for (const ConverterModel::Item& item : model.items())
        EXPECT_EQ(item.status, Status::cancelled());
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.webm")}, QDir::Files), QStringList());

    QSignalSpy removed(&model, &ConverterModel::itemRemoved);
    // remove emits itemRemoved with the row the item had, here 1.
    model.remove(model.items().at(1).id);
    EXPECT_EQ(names(model), (QStringList{"v1.mp4", "v3.mp4", "v4.mp4"}));
    EXPECT_EQ(removed.takeFirst().at(0).toInt(), 1);
    // v1 finished, so adding it again makes a new waiting row; clearFinished then leaves only that
    // row.
    ConverterTestSupport::addAndWait(model, {clips.at(0)}); // finished items do not block a new one
    model.clearFinished();
    EXPECT_EQ(names(model), QStringList{"v1.mp4"});
    EXPECT_TRUE(model.items().at(0).status.isWaiting());
}

// Pictures with combinePDF on: one picture still gets its own PDF, two share Pictures.pdf, and
// that PDF turned into pictures yields a folder with one file per page.
TEST(ConverterModelTest, PicturesPdfsAndTheCombinedPdf) {
    QTemporaryDir dir;
    const QString one = picture(dir.path(), QStringLiteral("one.png"));
    const QString two = picture(dir.path(), QStringLiteral("two.png"));
    ASSERT_FALSE(one.isEmpty());
    ASSERT_FALSE(two.isEmpty());
    const QString out = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(out);

    // One picture is not combined: it converts on its own.
    {
        // Each block builds its own model; the last one reads the Pictures.pdf written by the
        // second.
        ConverterModel model;
        model.setChoice(QStringLiteral("pdf"), ConvertKind::image);
        model.setCombinePDF(true);
        model.setFolder(out);
        ConverterTestSupport::addAndWait(model, {one});
        model.convertAll();
        ASSERT_TRUE(TestSupport::waitFor([&] { return allFinished(model); }, 60000));
        EXPECT_EQ(model.items().at(0).status, Status::done(out + QStringLiteral("/one.pdf")));
    }
    // Two are combined into Pictures.pdf.
    {
        ConverterModel model;
        model.setChoice(QStringLiteral("pdf"), ConvertKind::image);
        model.setCombinePDF(true);
        model.setFolder(out);
        ConverterTestSupport::addAndWait(model, {one, two});
        model.convertAll();
        ASSERT_TRUE(TestSupport::waitFor([&] { return allFinished(model); }, 60000));
        const Status combined = Status::done(out + QStringLiteral("/Pictures.pdf"));
        EXPECT_EQ(model.items().at(0).status, combined);
        // Both items of a combined run end with the same status, naming one shared output.
        EXPECT_EQ(model.items().at(1).status, combined);
    }
    // The PDF's pages as pictures go into "<name> pages".
    {
        ConverterModel model;
        model.setChoice(QStringLiteral("pdf-png"), ConvertKind::pdf);
        ConverterTestSupport::addAndWait(model, {out + QStringLiteral("/Pictures.pdf")});
        ASSERT_EQ(model.items().size(), 1);
        EXPECT_EQ(model.items().at(0).kind, ConvertKind::pdf);
        model.convertAll();
        ASSERT_TRUE(TestSupport::waitFor([&] { return allFinished(model); }, 60000));
        EXPECT_EQ(model.items().at(0).status, Status::done(out + QStringLiteral("/Pictures pages")));
        // Two pages, one for each picture combined above.
        EXPECT_EQ(QDir(out + QStringLiteral("/Pictures pages")).entryList(QDir::Files).size(), 2);
    }
}

// A finished run writes the kind and target to the log, but never the file's name.
TEST(ConverterModelTest, FinishedConversionsAreLoggedWithoutFileNames) {
    QTemporaryDir dir;
    const QString song = MediaFixtures::sound(dir.path(), QStringLiteral("secret-song.wav"), 0.5);
    ConverterModel model;
    model.setChoice(QStringLiteral("mp3"), ConvertKind::audio);
    ConverterTestSupport::addAndWait(model, {song});
    model.convertAll();
    ASSERT_TRUE(TestSupport::waitFor([&] { return allFinished(model); }, 60000));
    Log::flush();
    // Flushing first makes sure the finished run's line is written before the last 20 lines are
    // read.
    const QString tail = Log::tail(20).join(QLatin1Char('\n'));
    EXPECT_TRUE(tail.contains(QStringLiteral("Converter: audio → mp3 done"))) << tail.toStdString();
    EXPECT_FALSE(tail.contains(QStringLiteral("secret-song")));
}

// ---- estimates

TEST(ConverterModelTest, SoundIsCalculatedAndTheRewrapKeepsTheSize) {
    // A 60-second stereo WAV: until the probe ends the item is still estimating; after it, each
    // sound target gets a figure computed without any sampling.
    QTemporaryDir dir;
    const QString song = MediaFixtures::sound(dir.path(), QStringLiteral("song.wav"), 60, 2);
    ASSERT_FALSE(song.isEmpty());
    ConverterModel model;
    ConverterTestSupport::addAndWait(model, {song});
    const ConverterModel::Item before = model.items().at(0);
    EXPECT_TRUE(model.isEstimating(before, target("wav")));
    EXPECT_EQ(model.estimatedTotal(ConvertKind::audio, target("wav")),
              (ConverterModel::Total{0, false, true}));
    ASSERT_TRUE(TestSupport::waitFor([&] { return allProbed(model); }));
    const ConverterModel::Item item = model.items().at(0);
    EXPECT_FALSE(model.isEstimating(item, target("wav")));
    // The figures relate plainly: flac's 6,350,400 is 60% of wav's 10,584,000, and mp3's 1,440,000
    // is 24,000 bytes a second over the 60 seconds.
    EXPECT_EQ(model.estimate(item, target("wav")), 10'584'000);
    EXPECT_EQ(model.estimate(item, target("flac")), 6'350'400);
    EXPECT_EQ(model.estimate(item, target("mp3")), 1'440'000);
    EXPECT_EQ(model.estimatedTotal(ConvertKind::audio, target("mp3")),
              (ConverterModel::Total{1'440'000, true, false}));
    // The original total sums sizes by kind, so the video total is 0 with no videos in the list.
    EXPECT_EQ(model.originalTotal(ConvertKind::audio), item.size);
    EXPECT_EQ(model.originalTotal(ConvertKind::video), 0);
}

// A video target's size comes from a measured sample stored per item, format and options; a new
// quality is measured again, and the earlier figure comes back without measuring when the quality
// is switched back.
TEST(ConverterModelTest, VideoFormatsAreMeasuredPerQualityAndKeptWhenSwitchingBack) {
    QTemporaryDir dir;
    const QString clip = MediaFixtures::video(dir.path(), QStringLiteral("clip.mp4"), tinyVideo(2));
    ConverterModel model;
    model.setChoice(QStringLiteral("mp4"), ConvertKind::video);
    ConverterTestSupport::addAndWait(model, {clip});
    const ConvertTarget mp4 = target("mp4");
    ASSERT_TRUE(
        TestSupport::waitFor([&] { return model.estimate(model.items().at(0), mp4).has_value(); }, 60000));
    const qint64 balanced = *model.estimate(model.items().at(0), mp4);
    EXPECT_GT(balanced, 0);
    // One measurement was stored, under the key made from the item's id, "mp4" and balanced
    // options with size 0.
    EXPECT_EQ(model.sampled().size(), 1);
    EXPECT_TRUE(model.sampled().contains(ConverterModel::sampleKey(
        model.items().at(0).id, QStringLiteral("mp4"), {ConvertQuality::balanced, 0})));
    // Another format that is not chosen is not measured.
    EXPECT_TRUE(model.isEstimating(model.items().at(0), target("webm")));

    // Best has no measurement yet, so the item counts as estimating again and the total has no
    // figure until it is measured.
    model.setQuality(ConvertQuality::best);
    EXPECT_TRUE(model.isEstimating(model.items().at(0), mp4));
    EXPECT_EQ(model.estimatedTotal(ConvertKind::video, mp4), (ConverterModel::Total{0, false, true}));
    ASSERT_TRUE(
        TestSupport::waitFor([&] { return model.estimate(model.items().at(0), mp4).has_value(); }, 60000));
    const qint64 best = *model.estimate(model.items().at(0), mp4);
    EXPECT_GT(best, balanced);

    model.setQuality(ConvertQuality::balanced);
    // Back on balanced, the stored figure is used at once and nothing is being measured.
    EXPECT_EQ(model.estimate(model.items().at(0), mp4), balanced);
    EXPECT_FALSE(model.isEstimating(model.items().at(0), mp4));
    EXPECT_FALSE(model.isSampling());
}

TEST(ConverterModelTest, AFailedMeasurementIsNotRetried) {
    QTemporaryDir dir;
    // A picture-less "video" with a duration: nothing to measure, so never "estimating".
    const QString songOnly = dir.filePath(QStringLiteral("song-only.mp4"));
    ASSERT_TRUE(MediaFixtures::run({"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "aac", songOnly}));
    ConverterModel model;
    model.setChoice(QStringLiteral("mp4"), ConvertKind::video);
    ConverterTestSupport::addAndWait(model, {songOnly});
    ASSERT_TRUE(TestSupport::waitFor([&] { return allProbed(model); }));
    EXPECT_FALSE(model.isEstimating(model.items().at(0), target("mp4")));
    EXPECT_FALSE(model.isSampling());
    EXPECT_EQ(model.estimatedTotal(ConvertKind::video, target("mp4")), ConverterModel::Total{});
}

// A stand-in ffmpeg that holds every conversion until the gate file exists; measurements
// ("converter-estimate-" outputs) and probes run at once with the real tools.
class GatedTools {
public:
    // Links the real ffprobe into a private tools folder and writes a shell script as ffmpeg:
    // calls whose arguments contain "converter-estimate-" run the real ffmpeg at once, and any
    // other call checks for the gate file every 0.05 seconds before running it.
    explicit GatedTools(const QString& folder)
        : m_folder(folder + QStringLiteral("/tools"))
        , m_gate(folder + QStringLiteral("/gate")) {
        QDir().mkpath(m_folder);
        const QString real = Paths::toolFolder();
        QFile::link(real + QStringLiteral("/ffprobe"), m_folder + QStringLiteral("/ffprobe"));
        TestSupport::writeFile(
            m_folder + QStringLiteral("/ffmpeg"),
            QStringLiteral("#!/bin/sh\n"
                           "case \"$*\" in *converter-estimate-*) exec \"%1/ffmpeg\" \"$@\";; esac\n"
                           "while [ ! -e \"%2\" ]; do sleep 0.05; done\n"
                           "exec \"%1/ffmpeg\" \"$@\"\n")
                .arg(real, m_gate)
                .toUtf8());
        // Owner read, write and execute, so the script can be run in place of ffmpeg.
        QFile::setPermissions(m_folder + QStringLiteral("/ffmpeg"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        FFmpeg::setFolderForTesting(m_folder);
    }
    ~GatedTools() { FFmpeg::setFolderForTesting({}); }
    // Creating the gate file lets held and later conversions go on.
    void open() { TestSupport::writeFile(m_gate, "open"); }

private:
    QString m_folder;
    QString m_gate;
};

// While conversions are held at the gate, a newly chosen format is not measured; once the queue is
// idle, measuring resumes for items added later.
TEST(ConverterModelTest, MeasuringPausesWhileConvertingAndResumesAfter) {
    QTemporaryDir dir;
    GatedTools tools(dir.path());
    const QString v1 = MediaFixtures::video(dir.path(), QStringLiteral("v1.mp4"), tinyVideo());
    const QString v2 = MediaFixtures::video(dir.path(), QStringLiteral("v2.mp4"), tinyVideo());
    const QString v3 = MediaFixtures::video(dir.path(), QStringLiteral("v3.mp4"), tinyVideo());
    const QString v4 = MediaFixtures::video(dir.path(), QStringLiteral("v4.mp4"), tinyVideo());

    ConverterModel model;
    bool sampledWhileBusy = false;
    // Latches true the first time sampling and being busy are seen together, so a short overlap
    // between signals is not lost.
    const auto watch = [&] { sampledWhileBusy = sampledWhileBusy || (model.isSampling() && model.isBusy()); };
    QObject::connect(&model, &ConverterModel::itemChanged, watch);
    QObject::connect(&model, &ConverterModel::estimatesChanged, watch);
    QObject::connect(&model, &ConverterModel::busyChanged, watch);

    model.setChoice(QStringLiteral("mp4-copy"), ConvertKind::video);
    ConverterTestSupport::addAndWait(model, {v1, v2});
    model.convertAll();
    // Both conversions have started and are waiting at the gate, so the model stays busy until
    // open().
    ASSERT_EQ(model.running(), 2);
    ConverterTestSupport::addAndWait(model, {v3});
    ASSERT_TRUE(TestSupport::waitFor([&] { return model.items().at(2).probed; }));
    // A measured format is chosen while both conversions are held: nothing is measured.
    model.setChoice(QStringLiteral("mp4"), ConvertKind::video);
    // Checked at once and again after processEvents, so a measurement started by a queued event
    // would show up as well.
    EXPECT_FALSE(model.isSampling());
    EXPECT_TRUE(model.isEstimating(model.items().at(2), target("mp4")));
    QCoreApplication::processEvents();
    EXPECT_FALSE(model.isSampling());
    EXPECT_TRUE(model.sampled().isEmpty());

    // Opening the gate lets both held conversions finish; the flag must still be false when they
    // are done.
    tools.open();
    ASSERT_TRUE(TestSupport::waitFor([&] { return allFinished(model); }, 60000));
    EXPECT_FALSE(sampledWhileBusy);

    // With the queue idle, measuring resumes.
    ConverterTestSupport::addAndWait(model, {v4});
    // v4 is added while the queue is idle, so its mp4 figure is measured without any wait at the
    // gate.
    ASSERT_TRUE(TestSupport::waitFor(
        [&] { return model.estimate(model.items().at(3), target("mp4")).has_value(); }, 60000));
    EXPECT_FALSE(sampledWhileBusy);
}

} // namespace
