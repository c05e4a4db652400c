/*
 * Runs the quorvane-convert program as a child process and checks what it prints, which exit code
 * it gives and which files it leaves behind; it also calls ConvertCommand's parse and choices
 * directly. run collects the exit status and both output streams of one run, jsonLines splits
 * --json output into one object per line, and files lists what a folder holds afterwards. Fixtures
 * from MediaFixtures and TestSupport fill a QTemporaryDir, and raw POSIX calls add pipes, links,
 * an unreadable folder and names that aren't UTF-8. The last tests stop a running conversion, then
 * look in /proc and for hidden partial files to check that nothing is left running or half
 * written.
 */
#include "app/cli/ConvertCommand.h"

#include "common/UserDefaults.h"
#include "support/MediaFixtures.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Outcome of one run. status stays -1 when the child didn't start, didn't finish in time or didn't
// exit normally, so any of those fails a comparison with a real exit code.
struct ToolRun {
    int status = -1;
    QString out;
    QString err;
};

QString program() {
    return QStringLiteral(QC_BUILD_DIR "/bin/quorvane-convert");
}

// Blocks for up to 180000 ms (three minutes) while the child runs. An empty folder leaves the
// working directory as the test's own. Both streams are read only after exit, so each is complete
// when compared.
ToolRun run(const QStringList& arguments, const QString& folder = {}) {
    QProcess process;
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program(), arguments);
    ToolRun result;
    if (!process.waitForStarted() || !process.waitForFinished(180000))
        return result;
    // A crash or a fatal signal gives -1, because QProcess's exit code carries no meaning for a
    // non-normal exit.
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// Each non-empty line is parsed on its own, since --json prints one object per line. A line that
// isn't a JSON object comes back as an empty object, so its values read as missing.
QList<QJsonObject> jsonLines(const QString& text) {
    QList<QJsonObject> objects;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        objects.append(QJsonDocument::fromJson(line.toUtf8()).object());
    return objects;
}

// Lists only regular, non-hidden files, sorted by name. The hidden partial files a conversion
// writes never appear here, and comparisons don't depend on the order in which files were created.
QStringList files(const QString& folder) {
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// The ffmpeg processes whose command line mentions `text`.
int toolsMentioning(const QString& text) {
    // Every /proc entry is tried. Names that aren't processes, and processes that end during the
    // scan, fail to open and are passed over. cmdline holds the arguments separated by NUL bytes,
    // so the two substrings may be found in different arguments.
    int count = 0;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile cmdline(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline"));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = cmdline.readAll();
        if (line.contains("ffmpeg") && line.contains(text.toUtf8()))
            ++count;
    }
    return count;
}

TEST(ConvertCommandTest, UsageErrorsExitWithTwo) {
    QTemporaryDir dir;
    const QString song = MediaFixtures::sound(dir.path(), QStringLiteral("song.wav"), 0.5);
    // Each case is a usage error: no arguments, --to without a value, an unknown target, an
    // unknown quality, a negative or non-numeric size, an unknown option, a value given to --json,
    // two video targets in one run, and an output folder that doesn't exist.
    const QList<QStringList> cases{
        {},
        {QStringLiteral("--to")},
        {QStringLiteral("--to"), QStringLiteral("nothing"), song},
        {QStringLiteral("--quality"), QStringLiteral("great"), song},
        {QStringLiteral("--size"), QStringLiteral("-1"), song},
        {QStringLiteral("--size=big"), song},
        {QStringLiteral("--frobnicate"), song},
        {QStringLiteral("--json=yes"), song},
        {QStringLiteral("--to"), QStringLiteral("mp4-hevc"), QStringLiteral("--to"), QStringLiteral("mp4"),
         song},
        {QStringLiteral("--folder"), dir.filePath(QStringLiteral("missing")), song},
    };
    for (const QStringList& arguments : cases) {
        const ToolRun result = run(arguments);
        // The joined arguments are printed on failure to show which case went wrong.
        EXPECT_EQ(result.status, 2) << arguments.join(' ').toStdString();
        EXPECT_FALSE(result.err.isEmpty());
    }
    // No case may create anything, so the fixture is still the only file in the folder.
    EXPECT_EQ(files(dir.path()), QStringList{"song.wav"});
}

TEST(ConvertCommandTest, ParsingAndChoices) {
    // "--to mp4" and "--to=mp3" both add a target. "--" ends the options, so "--odd-name.mp4"
    // after it is kept as an input name instead of being read as an option.
    const ConvertCommand::Parsed parsed =
        ConvertCommand::parse({"--to", "mp4", "--to=mp3", "--quality", "small", "--size", "720", "--json",
                               "--", "--odd-name.mp4", "b.wav"});
    ASSERT_TRUE(parsed.error.isEmpty()) << parsed.error.toStdString();
    EXPECT_EQ(parsed.options.inputs, (QStringList{"--odd-name.mp4", "b.wav"}));
    EXPECT_EQ(parsed.options.quality, ConvertQuality::small);
    EXPECT_EQ(parsed.options.maxSize, 720);
    EXPECT_TRUE(parsed.options.json);

    // mp3 is offered to videos and to sound; mp4 only to videos, so videos take mp4.
    QString error;
    // choices maps each kind of file to one target id and reports through error when the ids can't
    // be shared out.
    const auto chosen = ConvertCommand::choices({"mp3", "mp4"}, &error);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(chosen.value(ConvertKind::video), QStringLiteral("mp4"));
    EXPECT_EQ(chosen.value(ConvertKind::audio), QStringLiteral("mp3"));
    EXPECT_FALSE(chosen.contains(ConvertKind::image));
    // One id offered to several kinds applies to each of them.
    const auto flac = ConvertCommand::choices({"flac"}, &error);
    EXPECT_EQ(flac.value(ConvertKind::video), QStringLiteral("flac"));
    EXPECT_EQ(flac.value(ConvertKind::audio), QStringLiteral("flac"));
    // Exactly two entries: flac isn't offered to images, so no image target appears.
    EXPECT_EQ(flac.size(), 2);
}

TEST(ConvertCommandTest, SoundAloneInAVideoContainerConvertsAsMusic) {
    // What a file converts as is known only once it has been probed: the conversions wait for it.
    QTemporaryDir dir;
    const QString memo = MediaFixtures::sound(dir.path(), QStringLiteral("memo.mp4"), 1.0);
    // Both mp4 and mp3 are asked for. Because the file holds only sound, mp3 is used and only one
    // line is printed.
    const ToolRun result = run({"--json", "--to", "mp4", "--to", "mp3", memo});
    EXPECT_EQ(result.status, 0) << result.err.toStdString();
    const QList<QJsonObject> lines = jsonLines(result.out);
    ASSERT_EQ(lines.size(), 1) << result.out.toStdString();
    EXPECT_EQ(lines.first().value("kind").toString(), "audio");
    EXPECT_EQ(lines.first().value("target").toString(), "mp3");
    EXPECT_EQ(lines.first().value("output").toString(), dir.filePath("memo.mp3"));
    // The 1 s sound gets the same 24'000 estimate here, in an mp4 container, as the 1 s .wav in
    // the next test.
    EXPECT_EQ(lines.first().value("estimate").toInteger(), 24'000);
    // The mp4 input stays beside its new mp3.
    EXPECT_EQ(files(dir.path()), (QStringList{"memo.mp3", "memo.mp4"}));
}

TEST(ConvertCommandTest, HelpAndList) {
    const ToolRun help = run({QStringLiteral("--help")});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("Usage: quorvane-convert")));
    const ToolRun list = run({QStringLiteral("--list")});
    EXPECT_EQ(list.status, 0);
    EXPECT_TRUE(list.out.contains(QStringLiteral("mp4-hevc")));
    EXPECT_TRUE(list.out.contains(QStringLiteral("MP4 (HEVC / H.265)")));
}

TEST(ConvertCommandTest, ConvertsAndReportsEachFileAsJson) {
    QTemporaryDir dir;
    const QString song = MediaFixtures::sound(dir.path(), QStringLiteral("song.wav"), 1.0);
    MediaFixtures::Video small;
    small.width = 96;
    small.height = 64;
    const QString clip = MediaFixtures::video(dir.path(), QStringLiteral("clip.mkv"), small);
    const ToolRun result = run({"--json", "--to", "mp4", "--to", "mp3", song, clip});
    EXPECT_EQ(result.status, 0) << result.err.toStdString();
    const QList<QJsonObject> lines = jsonLines(result.out);
    ASSERT_EQ(lines.size(), 2) << result.out.toStdString();
    // The lines are keyed by kind, so the test doesn't depend on the order in which the two
    // conversions report.
    QHash<QString, QJsonObject> byKind;
    for (const QJsonObject& line : lines)
        byKind.insert(line.value("kind").toString(), line);
    const QJsonObject sound = byKind.value("audio");
    EXPECT_EQ(sound.value("input").toString(), song);
    EXPECT_EQ(sound.value("target").toString(), "mp3");
    EXPECT_EQ(sound.value("status").toString(), "done");
    EXPECT_EQ(sound.value("output").toString(), dir.filePath("song.mp3"));
    EXPECT_EQ(sound.value("size").toInteger(), QFileInfo(dir.filePath("song.mp3")).size());
    EXPECT_EQ(sound.value("estimate").toInteger(), 24'000); // 1 s at 192 kbit/s
    // A successful conversion carries a null message.
    EXPECT_TRUE(sound.value("message").isNull());
    const QJsonObject video = byKind.value("video");
    EXPECT_EQ(video.value("output").toString(), dir.filePath("clip.mp4"));
    EXPECT_EQ(video.value("status").toString(), "done");
    EXPECT_EQ(files(dir.path()), (QStringList{"clip.mkv", "clip.mp4", "song.mp3", "song.wav"}));
}

TEST(ConvertCommandTest, PlainLinesAndFailures) {
    QTemporaryDir dir;
    MediaFixtures::Video silent;
    silent.width = 96;
    silent.height = 64;
    silent.soundTracks = {};
    const QString clip = MediaFixtures::video(dir.path(), QStringLiteral("silent.mp4"), silent);
    const QString song = MediaFixtures::sound(dir.path(), QStringLiteral("song.wav"), 0.5);
    // 64 zero bytes followed by four more, which the program counts as a format it doesn't
    // convert.
    const QString notes = TestSupport::writeFile(dir.filePath("notes.xyz"),
                                                 QByteArray(64, char(0)) + QByteArray("\xff\xfe\x00\x07", 4));

    // One run mixes a failing conversion (a video with no sound, to mp3), a success and an unknown
    // format. The failure makes the exit code 1, each file's line goes to stdout, and the skip
    // count goes to stderr.
    const ToolRun result = run({"--to", "mp3", clip, song, notes});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.out.contains(QStringLiteral("silent.mp4: This video has no sound to save.")))
        << result.out.toStdString();
    EXPECT_TRUE(result.out.contains(QStringLiteral("song.wav: Saved as song.mp3")));
    EXPECT_TRUE(result.err.contains(QStringLiteral("1 skipped (not a format QuorvaneConverter converts)")));

    // A single missing input prints the no-file sentence, and with nothing left to convert the run
    // exits with 1.
    const ToolRun missing = run({dir.filePath("gone.mp4")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("There's no file or folder here.")));
    EXPECT_TRUE(missing.err.contains(QStringLiteral("Nothing to convert.")));

    // An input that is only an unknown format also ends with 1, since nothing was converted.
    const ToolRun nothing = run({notes});
    EXPECT_EQ(nothing.status, 1);
    EXPECT_TRUE(nothing.err.contains(QStringLiteral("1 skipped")));
}

// Bytes below a space (other than the line ends), DEL, and the C1 controls' UTF-8 forms.
bool hasRawControls(const QByteArray& text) {
    // The bytes 0xc2 followed by 0x80–0x9f are the UTF-8 form of U+0080–U+009F, the C1 controls;
    // for example, U+009B is written c2 9b. Tab and carriage return count as raw controls here,
    // and only '\n' is allowed.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text.at(i));
        if ((byte < 0x20 && byte != '\n') || byte == 0x7f)
            return true;
        if (byte == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text.at(i + 1)) <= 0x9f)
            return true;
    }
    return false;
}

TEST(ConvertCommandTest, ControlCharactersInNamesAreShownNotObeyed) {
    QTemporaryDir dir;
    // Three names that would act on a terminal if printed raw: an ESC ] title sequence ended by
    // BEL, a newline followed by text made to look like a second report line, and the
    // single-character C1 control U+009B, which terminals can take as the start of a control
    // sequence.
    const QString retitle = QStringLiteral("song\u001b]0;owned\u0007.wav");
    const QString forged = QStringLiteral("tune\n: Saved as evil.png.wav");
    const QString csi = QStringLiteral("beep\u009b31m.wav");
    for (const QString& name : {retitle, forged, csi})
        ASSERT_FALSE(MediaFixtures::sound(dir.path(), name, 0.3).isEmpty());

    QProcess process;
    // QProcess is used directly so that stdout can be checked as raw bytes before any UTF-8
    // decoding. The folder is given rather than the files, so the three names reach the program
    // through its own scan.
    process.start(program(), {"--to", "mp3", dir.path()});
    ASSERT_TRUE(process.waitForFinished(180000));
    EXPECT_EQ(process.exitCode(), 0);
    const QByteArray out = process.readAllStandardOutput();
    const QByteArray err = process.readAllStandardError();
    EXPECT_FALSE(hasRawControls(out)) << out.toStdString();
    EXPECT_FALSE(hasRawControls(err)) << err.toStdString();
    // One line per file, each saying what became of the file it names.
    QStringList lines = QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    lines.sort();
    EXPECT_EQ(lines,
              (QStringList{QStringLiteral("beep\\u{9b}31m.wav: Saved as beep\\u{9b}31m.mp3"),
                           QStringLiteral("song\\e]0;owned\\x07.wav: Saved as song\\e]0;owned\\x07.mp3"),
                           QStringLiteral("tune\\n: Saved as evil.png.wav: Saved as tune\\n: Saved as "
                                          "evil.png.mp3")}));

    // JSON gives the names exactly, with no control character on the line.
    QProcess json;
    // --estimate keeps this second run from converting again, and the three files are named one by
    // one.
    json.start(program(), {"--json", "--estimate", "--to", "mp3", dir.filePath(retitle), dir.filePath(forged),
                           dir.filePath(csi)});
    ASSERT_TRUE(json.waitForFinished(180000));
    const QByteArray jsonOut = json.readAllStandardOutput();
    EXPECT_FALSE(hasRawControls(jsonOut)) << jsonOut.toStdString();
    QStringList inputs;
    for (const QJsonObject& line : jsonLines(QString::fromUtf8(jsonOut)))
        inputs.append(QFileInfo(line.value("input").toString()).fileName());
    inputs.sort();
    // Parsing the JSON restores the exact names. Sorted, the beep, song and tune names come in
    // that order.
    EXPECT_EQ(inputs, (QStringList{csi, retitle, forged}));
}

void makeFile(const QByteArray& path) {
    // O_EXCL makes creation fail if the path already exists, which fails the test instead of
    // reusing a file. The file is left empty.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path.constData();
    ::close(fd);
}

// A folder holding one good sound and one of each thing a scan leaves out.
QString mixedFolder(const QString& parent) {
    // An empty path from the sound fixture makes this return an empty folder name, which the
    // caller asserts against.
    const QString folder = parent + QStringLiteral("/mixed");
    // The folder as bytes, so that names which aren't UTF-8 can be appended as raw bytes a QString
    // couldn't keep.
    const QByteArray f = QFile::encodeName(folder);
    if (MediaFixtures::sound(folder, QStringLiteral("song.wav"), 0.3).isEmpty())
        return {};
    // Six entries the scan leaves out follow: an unknown format, a named pipe, a link to a device,
    // a link to itself, and a file and a folder whose names hold a byte that isn't UTF-8.
    TestSupport::writeFile(folder + QStringLiteral("/notes.xyz"), QByteArray(64, char(0)) + "\xff\xfe");
    ::mkfifo(f + "/pipe.mp4", 0600);
    ::symlink("/dev/null", f + "/null.mp4");
    ::symlink("loop.mp4", f + "/loop.mp4");
    // The file stays empty, so its name alone is what gets it skipped.
    makeFile(f + "/caf\xe9.wav");
    ::mkdir(f + "/d\xe9", 0755);
    return folder;
}

TEST(ConvertCommandTest, WhatAFolderHeldThatCantBeConvertedIsCountedByReason) {
    QTemporaryDir dir;
    const QString folder = mixedFolder(dir.path());
    ASSERT_FALSE(folder.isEmpty());

    const ToolRun plain = run({"--to", "mp3", folder});
    // Skipped files don't fail the run: the one file there is to convert was converted.
    EXPECT_EQ(plain.status, 0) << plain.err.toStdString();
    EXPECT_EQ(plain.out, QStringLiteral("song.wav: Saved as song.mp3\n"));
    const QStringList notes = plain.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The pipe and the link to /dev/null share one reason, as do the file and the folder with
    // unreadable names. The six entries therefore count as 1, 2, 1 and 2.
    EXPECT_EQ(notes, (QStringList{"1 skipped (not a format QuorvaneConverter converts)",
                                  "2 skipped (not a file: a pipe, device or socket)",
                                  "1 skipped (a link that loops or leads nowhere)",
                                  "2 skipped (a name in an encoding this system can't read)"}));

    // In JSON each skipped entry gets its own line with a sentence, and its kind and output are
    // null. The converted song's line is passed over by the status check.
    const ToolRun json = run({"--json", "--estimate", "--to", "mp3", folder});
    EXPECT_EQ(json.status, 0);
    QStringList skipped;
    for (const QJsonObject& line : jsonLines(json.out)) {
        if (line.value("status").toString() != QLatin1String("skipped"))
            continue;
        EXPECT_TRUE(line.value("kind").isNull());
        EXPECT_TRUE(line.value("output").isNull());
        skipped.append(QFileInfo(line.value("input").toString()).fileName() + QStringLiteral(": ") +
                       line.value("message").toString());
    }
    skipped.sort();
    // Read back from the JSON, the byte that isn't UTF-8 comes out as U+FFFD.
    const QString odd = QString(QChar::ReplacementCharacter);
    EXPECT_EQ(skipped,
              (QStringList{"caf" + odd +
                               ".wav: This file's name uses an encoding this system can't read. Rename "
                               "it to convert it.",
                           "d" + odd +
                               ": This folder's name uses an encoding this system can't read. Rename it "
                               "to convert what's in it.",
                           "loop.mp4: This link loops or leads to something that isn't there.",
                           "notes.xyz: This isn't a format QuorvaneConverter converts.",
                           "null.mp4: This is a pipe, device or socket, not a file to convert.",
                           "pipe.mp4: This is a pipe, device or socket, not a file to convert."}))
        << json.out.toStdString();
}

TEST(ConvertCommandTest, AFolderThatCantBeReadIsCounted) {
    QTemporaryDir dir;
    const QString song = MediaFixtures::sound(dir.path(), QStringLiteral("song.wav"), 0.3);
    ASSERT_FALSE(song.isEmpty());
    TestSupport::writeFile(dir.filePath(QStringLiteral("private/secret.wav")), "x");
    // Mode 0 removes every permission from the subfolder, so listing it is refused unless the
    // process can override file permissions.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.filePath(QStringLiteral("private"))).constData(), 0), 0);
    QProcess process;
    // Root reads every folder; without that power it is refused like anyone else.
    process.setChildProcessModifier([] {
        // This runs in the child between fork and exec. Dropping both capabilities from the
        // bounding set means even a test run as root starts the program without them. Dropping
        // them needs CAP_SETPCAP; where that is lacking, prctl fails and the child exits with 77
        // before the program starts.
        if (::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0 ||
            ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) != 0)
            ::_exit(77);
    });
    process.start(program(), {"--estimate", "--to", "mp3", dir.path()});
    ASSERT_TRUE(process.waitForFinished(180000));
    ::chmod(QFile::encodeName(dir.filePath(QStringLiteral("private"))).constData(), 0755);
    if (process.exitCode() == 77)
        GTEST_SKIP() << "the capabilities to read everything can't be given up here";
    const QString err = QString::fromUtf8(process.readAllStandardError());
    // The unreadable folder adds a skip but doesn't fail the run, so the exit code stays 0.
    EXPECT_TRUE(err.contains(QStringLiteral("1 skipped (can't be read)"))) << err.toStdString();
    EXPECT_EQ(process.exitCode(), 0);
}

TEST(ConvertCommandTest, NamedInputsThatArentFilesAreRefusedWithASentence) {
    QTemporaryDir dir;
    const QString song = MediaFixtures::sound(dir.path(), QStringLiteral("song.wav"), 0.3);
    const QString other = MediaFixtures::sound(dir.path(), QStringLiteral("other.wav"), 0.3);
    ASSERT_FALSE(song.isEmpty());
    ASSERT_FALSE(other.isEmpty());
    const QByteArray d = QFile::encodeName(dir.path());
    // These are the same kinds of entries as in mixedFolder, but here each is named on the command
    // line. Named inputs are refused with a sentence instead of being counted as skips.
    ASSERT_EQ(::mkfifo(d + "/pipe.mp4", 0600), 0);
    ASSERT_EQ(::symlink("/dev/null", d + "/null.mp4"), 0);
    ASSERT_EQ(::symlink("loop.mp4", d + "/loop.mp4"), 0);
    // A real sound under a name that isn't UTF-8, and a folder named so.
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), d + "/caf\xe9.wav"), 0);
    ASSERT_EQ(::mkdir(d + "/d\xe9", 0755), 0);

    // The names that aren't UTF-8 go to the program as bytes, through the shell.
    QProcess process;
    process.setWorkingDirectory(dir.path());
    // QProcess passes arguments as QStrings, so the shell builds the three non-UTF-8 names: printf
    // turns the octal escape \351 into the same byte written \xe9 elsewhere. exec replaces the
    // shell, so the exit code is the program's own. $0 is the program path, and "$@" holds the
    // options and the four UTF-8 names.
    process.start(
        QStringLiteral("/bin/sh"),
        {"-c",
         R"sh(exec "$0" "$@" "$(printf 'caf\351.wav')" "$(printf 'd\351')" "$(printf 'gone\351.wav')")sh",
         program(), "--to", "mp3", "pipe.mp4", "null.mp4", "loop.mp4", "song.wav"});
    // A pipe opened for reading would wait here for ever.
    ASSERT_TRUE(process.waitForFinished(180000));
    // Named inputs that can't be converted fail the run, unlike the same entries found inside a
    // folder.
    EXPECT_EQ(process.exitCode(), 1);
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    // Only the song is converted, so stdout holds its line and nothing else.
    EXPECT_EQ(out, QStringLiteral("song.wav: Saved as song.mp3\n"));
    for (
        const char* line :
        {"pipe.mp4: This is a pipe, device or socket, not a file to convert.\n",
         "null.mp4: This is a pipe, device or socket, not a file to convert.\n",
         "loop.mp4: This link loops or leads to something that isn't there.\n",
         "caf\\xe9.wav: This file's name uses an encoding this system can't read. Rename it to convert it.\n",
         "d\\xe9: This folder's name uses an encoding this system can't read. Rename it to convert what's in "
         "it.\n",
         "gone\\xe9.wav: There's no file or folder here.\n"})
        EXPECT_TRUE(err.contains(QString::fromUtf8(line))) << line << "\n" << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral(" skipped"))) << err.toStdString();
    // There are exactly six lines, one per refused input, and no skip summary.
    EXPECT_EQ(err.count(QLatin1Char('\n')), 6) << err.toStdString();
}

TEST(ConvertCommandTest, EstimateConvertsNothing) {
    QTemporaryDir dir;
    const QString song = MediaFixtures::sound(dir.path(), QStringLiteral("song.wav"), 10.0);
    MediaFixtures::Video small;
    small.width = 96;
    small.height = 64;
    small.seconds = 2;
    const QString clip = MediaFixtures::video(dir.path(), QStringLiteral("clip.mp4"), small);

    // A folder input with two targets: mp3 for the sound and webm for the clip.
    const ToolRun plain = run({"--estimate", "--to", "mp3", "--to", "webm", dir.path()});
    EXPECT_EQ(plain.status, 0) << plain.err.toStdString();
    // 10 s at 192 kbit/s gives 240'000 bytes, shown as about 240 kB. The input size and the saving
    // are rounded for display.
    EXPECT_TRUE(
        plain.out.contains(QStringLiteral("song.wav: ") + QStringLiteral("1.8 MB → MP3, about 240 kB")))
        << plain.out.toStdString();
    EXPECT_TRUE(plain.out.contains(QStringLiteral("clip.mp4: "))) << plain.out.toStdString();
    // Besides the per-file lines, a summary for the audio kind is printed with the same estimate
    // and the saving as a percentage.
    EXPECT_TRUE(plain.out.contains(QStringLiteral("Music & audio → MP3: about 240 kB · 86% smaller")))
        << plain.out.toStdString();

    const ToolRun json = run({"--estimate", "--json", "--to", "mp3", "--to", "webm", song, clip});
    EXPECT_EQ(json.status, 0);
    const QList<QJsonObject> lines = jsonLines(json.out);
    ASSERT_EQ(lines.size(), 2);
    // The lines follow the argument order here: the song comes first, and its 10 s give 240'000
    // bytes.
    EXPECT_EQ(lines.at(0).value("estimate").toInteger(), 240'000);
    EXPECT_EQ(lines.at(1).value("target").toString(), "webm");
    EXPECT_GT(lines.at(1).value("estimate").toInteger(), 0);
    // Nothing was written: the folder still holds only the two inputs.
    EXPECT_EQ(files(dir.path()), (QStringList{"clip.mp4", "song.wav"}));
}

TEST(ConvertCommandTest, RememberedChoicesAreReadButNeverChanged) {
    QTemporaryDir dir;
    UserDefaults& store = UserDefaults::media();
    // Stored choices for the audio target and the quality. No --to is given below, so the stored
    // flac target is the one used.
    store.setValue(QStringLiteral("fx.converter.audio"), QStringLiteral("flac"));
    store.setValue(QStringLiteral("fx.converter.quality"), QStringLiteral("best"));
    store.sync();
    const QString song = MediaFixtures::sound(dir.path(), QStringLiteral("song.wav"), 0.5);
    const QString out = dir.filePath("out");
    QDir().mkpath(out);

    // --quality, --size and --folder come from the command line, and none of them may be written
    // back to the store.
    const ToolRun result = run({"--quality", "small", "--size", "480", "--folder", out, song});
    EXPECT_EQ(result.status, 0) << result.err.toStdString();
    EXPECT_EQ(files(out), QStringList{"song.flac"});
    store.sync();
    EXPECT_EQ(store.string(QStringLiteral("fx.converter.audio")), QStringLiteral("flac"));
    EXPECT_EQ(store.string(QStringLiteral("fx.converter.quality")), QStringLiteral("best"));
    // None of the values given on the command line become stored keys, and the stored quality
    // keeps "best" although "small" was passed.
    EXPECT_FALSE(store.contains(QStringLiteral("fx.converter.maxSize")));
    EXPECT_FALSE(store.contains(QStringLiteral("fx.converter.folder")));
    EXPECT_FALSE(store.contains(QStringLiteral("fx.converter.video")));
}

QString longClip(const QString& folder) {
    // 640x480 for 30 s, long enough for a conversion to still be running when the tests below
    // interrupt it.
    MediaFixtures::Video clip;
    clip.width = 640;
    clip.height = 480;
    clip.seconds = 30;
    return MediaFixtures::video(folder, QStringLiteral("long.mp4"), clip);
}

// The hidden temporary file a running conversion writes in `folder`, or empty.
QString partial(const QString& folder) {
    // Names starting with a dot are hidden, so QDir::Hidden is needed to see them. Only the first
    // match is returned.
    const QStringList names =
        QDir(folder).entryList({QStringLiteral(".*.part-*")}, QDir::Files | QDir::Hidden);
    return names.isEmpty() ? QString() : folder + QLatin1Char('/') + names.first();
}

TEST(ConvertCommandTest, CtrlCStopsCleanlyAndLeavesNoPartialOutput) {
    QTemporaryDir dir;
    const QString clip = longClip(dir.path());
    ASSERT_FALSE(clip.isEmpty());
    QProcess process;
    process.start(program(), {"--to", "webm", clip});
    ASSERT_TRUE(process.waitForStarted());
    QString output;
    ASSERT_TRUE(
        TestSupport::waitFor([&] { return QFileInfo(output = partial(dir.path())).size() > 0; }, 60000));
    ::kill(pid_t(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(
        QString::fromUtf8(process.readAllStandardOutput()).contains(QStringLiteral("long.mp4: Stopped")));
    // The partial file is deleted, and no ffmpeg naming it survives.
    EXPECT_FALSE(QFileInfo::exists(output));
    EXPECT_EQ(toolsMentioning(output), 0);
}

TEST(ConvertCommandTest, AKilledRunsHalfWrittenOutputIsRemovedAtTheNextStart) {
    QTemporaryDir dir;
    const QString clip = longClip(dir.path());
    ASSERT_FALSE(clip.isEmpty());
    const QString bystander = TestSupport::writeFile(dir.filePath("keep.txt"), "mine");
    QProcess process;
    process.start(program(), {"--to", "webm", clip});
    ASSERT_TRUE(process.waitForStarted());
    QString output;
    ASSERT_TRUE(
        TestSupport::waitFor([&] { return QFileInfo(output = partial(dir.path())).size() > 0; }, 60000));
    // SIGKILL gives the program no chance to clean up, so the partial file is left behind.
    process.kill();
    ASSERT_TRUE(process.waitForFinished(10000));
    // The conversion's ffmpeg dies with it.
    EXPECT_TRUE(TestSupport::waitFor([&] { return toolsMentioning(output) == 0; }, 5000));
    ASSERT_TRUE(QFileInfo::exists(output));

    // The next start (of either front end) cleans up.
    const ToolRun next = run({"--estimate", bystander});
    EXPECT_FALSE(QFileInfo::exists(output));
    EXPECT_TRUE(QFileInfo::exists(clip));
    EXPECT_TRUE(QFileInfo::exists(bystander));
}

} // namespace
