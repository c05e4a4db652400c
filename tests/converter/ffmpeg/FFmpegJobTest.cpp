/*
 * Tests FFmpeg::Job against a shell script named ffmpeg, written into a temporary tools folder
 * that FFmpeg is pointed at, so each test controls the tool's stdout, stderr, exit code and signal
 * handling. makeJob wires the job's two callbacks into an Outcome. start() either returns a launch
 * message or nothing. After that the test pumps the event loop with TestSupport::waitFor until the
 * finished callback has run. The static helpers commonPrefix and parseProgress are checked
 * directly. The folder override is shared FFmpeg state, so TearDown clears it after every test,
 * and the last test runs with no override.
 */
#include "converter/ffmpeg/FFmpegJob.h"

#include "converter/ffmpeg/FFmpeg.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <memory>

#include <gtest/gtest.h>

namespace {

// A job's callbacks as they arrived.
struct Outcome {
    QList<double> progress;
    // Counts finished calls, so tests can prove the finish is reported once, or never after the
    // job is released.
    int finishedCalls = 0;
    std::optional<QString> failure;
};

// Runs jobs against a stand-in `ffmpeg`: a small script that writes what a test needs.
class FFmpegJobTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    // The override set by useScript is FFmpeg-wide, so it is cleared after every test.
    void TearDown() override { FFmpeg::setFolderForTesting(QString()); }

    // Writes the body under a /bin/sh line to tools/ffmpeg, makes it readable, writable and
    // executable by the owner only, and points FFmpeg at tools. A second call overwrites the same
    // file, which the looping tests rely on.
    void useScript(const QByteArray& body) {
        const QString tool = TestSupport::writeFile(m_dir.filePath(QStringLiteral("tools/ffmpeg")),
                                                    "#!/bin/sh\n" + body + "\n");
        QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        FFmpeg::setFolderForTesting(m_dir.filePath(QStringLiteral("tools")));
    }

    // The callbacks hold a reference to outcome, which must outlive the job. Duration and frames
    // default to 0, with which progress lines move nothing.
    std::unique_ptr<FFmpeg::Job> makeJob(Outcome& outcome, double duration = 0, double frames = 0,
                                         const QStringList& arguments = {}) {
        return std::make_unique<FFmpeg::Job>(
            arguments, duration, frames, [&outcome](double fraction) { outcome.progress.append(fraction); },
            [&outcome](std::optional<QString> failure) {
                ++outcome.finishedCalls;
                outcome.failure = failure;
            });
    }

    // Gives up after 30 000 ms and returns false.
    static bool waitFinished(const Outcome& outcome) {
        return TestSupport::waitFor([&] { return outcome.finishedCalls > 0; }, 30000);
    }

    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(FFmpegJobTest, commonPrefix) {
    // The exact order is fixed. -progress pipe:1 sends key=value progress to stdout, where
    // parseProgress reads it, and -loglevel error limits stderr to the error lines that become
    // failure text.
    EXPECT_EQ(FFmpeg::Job::commonPrefix(),
              (QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-y"),
                           QStringLiteral("-progress"), QStringLiteral("pipe:1"), QStringLiteral("-nostats"),
                           QStringLiteral("-loglevel"), QStringLiteral("error")}));
}

// parseProgress(chunk, previous level, duration s, frames) with 10 s and 250 frames. out_time_us 5
// 000 000 gives 5/10 = 0.5, and 4 000 000 (0.4) can't lower it. N/A, empty and non-numeric values
// leave it unchanged, and frame=150 gives 150/250 = 0.6. 20 000 000 returns 2.0, so the cap at 1
// isn't in parseProgress; the job caps what it reports.
TEST_F(FFmpegJobTest, progressOnlyGrowsAndStopsAtOne) {
    struct Step {
        const char* chunk;
        double level;
    };
    // Duration 10 s, 250 frames; each step starts from the previous level.
    const Step steps[] = {
        {"out_time_us=5000000\n", 0.5},
        {"out_time_us=4000000\n", 0.5},
        {"out_time_us=N/A\nout_time_us=\n", 0.5},
        {"frame=150\nfps=25.0\n", 0.6},
        {"frame=abc\nbitrate=N/A\nprogress=continue\n", 0.6},
        {"out_time_us=20000000\n", 2.0},
    };
    double level = 0;
    for (const Step& step : steps) {
        level = FFmpeg::Job::parseProgress(QByteArray(step.chunk), level, 10, 250);
        EXPECT_DOUBLE_EQ(level, step.level) << step.chunk;
    }
    // Without a duration or a frame count the matching lines say nothing.
    EXPECT_DOUBLE_EQ(FFmpeg::Job::parseProgress("out_time_us=5000000\nframe=10\n", 0, 0, 0), 0);
    EXPECT_DOUBLE_EQ(FFmpeg::Job::parseProgress("frame=10\n", 0, 10, 0), 0);
    EXPECT_DOUBLE_EQ(FFmpeg::Job::parseProgress("out_time_us=1000000\n", 0, 0, 100), 0);
    // Blank lines are skipped and frame=25 of 100 frames gives 0.25.
    EXPECT_DOUBLE_EQ(FFmpeg::Job::parseProgress("\n\n\nframe=25\n\n", 0, 0, 100), 0.25);
}

// With 10 s: frame=0 moves nothing (frames is 0) and 5 s gives 0.5. The lower and N/A times add no
// callback. 20 s, capped, gives 1.0. So callbacks fire only when the level grows, which is why
// only two arrive.
TEST_F(FFmpegJobTest, progressCallbacksFromTheToolsLines) {
    // Paced, so that each line arrives in a read of its own.
    useScript(
        "for line in frame=0 out_time_us=5000000 out_time_us=4000000 out_time_us=N/A progress=continue \\\n"
        "            out_time_us=20000000 progress=end; do\n"
        "    echo \"$line\"; sleep 0.05\n"
        "done\n"
        "exit 0");
    Outcome outcome;
    auto job = makeJob(outcome, 10);
    ASSERT_FALSE(job->start());
    ASSERT_TRUE(waitFinished(outcome));
    EXPECT_EQ(outcome.progress, (QList<double>{0.5, 1.0}));
    EXPECT_FALSE(outcome.failure);
    EXPECT_DOUBLE_EQ(job->progressLevel(), 1.0);
    EXPECT_FALSE(job->isRunning());
    // Pumps events for 100 ms with a predicate that never holds, so a second finished call would
    // have time to show up.
    TestSupport::waitFor([] { return false; }, 100);
    EXPECT_EQ(outcome.finishedCalls, 1);
}

TEST_F(FFmpegJobTest, aLineSplitAcrossWritesIsReadWhole) {
    // The first write ends without a newline and the rest comes 200 ms later. The job must hold
    // the partial line, giving 2 500 000 µs of 10 s = 0.25.
    useScript("printf 'out_time_us=2'\nsleep 0.2\nprintf '500000\\n'\nexit 0");
    Outcome outcome;
    auto job = makeJob(outcome, 10);
    ASSERT_FALSE(job->start());
    ASSERT_TRUE(waitFinished(outcome));
    EXPECT_EQ(outcome.progress, (QList<double>{0.25}));
}

TEST_F(FFmpegJobTest, failureCarriesTheLastSixErrorLines) {
    // Each error line is followed by a blank one. Blank lines don't count, so the last six
    // non-empty lines, 3 to 8, joined by newlines, form the failure, and errorTail holds exactly
    // six.
    useScript("for i in 1 2 3 4 5 6 7 8; do echo \"error line $i\" >&2; echo >&2; done\nexit 1");
    Outcome outcome;
    auto job = makeJob(outcome);
    ASSERT_FALSE(job->start());
    ASSERT_TRUE(waitFinished(outcome));
    EXPECT_EQ(outcome.failure, QStringLiteral("error line 3\nerror line 4\nerror line 5\nerror line 6\n"
                                              "error line 7\nerror line 8"));
    EXPECT_EQ(job->errorTail().size(), 6);
}

TEST_F(FFmpegJobTest, encoderChatterIsNotAnError) {
    // The x265 info and warning lines and the closing "encoded ... frames" summary must be left
    // out of the failure text, leaving only the write error.
    useScript("echo 'x265 [info]: HEVC encoder version 3.5' >&2\n"
              "echo 'x265 [warning]: Source height < 720p; disabling lookahead-slices' >&2\n"
              "echo 'Error writing trailer of out.mp4: No space left on device' >&2\n"
              "echo 'encoded 25 frames in 0.31s (80.11 fps), 169.46 kb/s, Avg QP:28.09' >&2\n"
              "exit 1");
    Outcome outcome;
    auto job = makeJob(outcome);
    ASSERT_FALSE(job->start());
    ASSERT_TRUE(waitFinished(outcome));
    EXPECT_EQ(outcome.failure, QStringLiteral("Error writing trailer of out.mp4: No space left on device"));
}

TEST_F(FFmpegJobTest, aWriteErrorFailsEvenWhenTheToolExitsWithZero) {
    struct Case {
        const char* lines;
        bool fails;
    };
    const Case cases[] = {
        {"Error writing trailer of /out/.a.mkv.part-1: No space left on device\n"
         "Error closing file /out/.a.mkv.part-1: No space left on device",
         true},
        {"av_interleaved_write_frame(): No space left on device", true},
        {"Error submitting a packet to the muxer: Disk quota exceeded", true},
        {"[out#0/mp4 @ 0x1] Error muxing a packet", true},
        {"/out/.a.mp3.part-1: Input/output error", true},
        // Warnings that are not about writing the output leave a success a success.
        {"[h264 @ 0x1] mmco: unref short failure", false},
        {"Past duration 0.999992 too large", false},
    };
    for (const Case& c : cases) {
        // replace turns every newline into "' '", so each line becomes its own quoted printf
        // argument and is printed on its own stderr line. Success or failure depends only on the
        // stderr lines, since every case exits 0. A failure's text is the full list of lines.
        useScript(QByteArray("printf '%s\\n' '") + QByteArray(c.lines).replace("\n", "' '") +
                  "' >&2\nexit 0");
        Outcome outcome;
        auto job = makeJob(outcome);
        ASSERT_FALSE(job->start());
        ASSERT_TRUE(waitFinished(outcome));
        EXPECT_EQ(outcome.failure.has_value(), c.fails) << c.lines;
        if (c.fails) {
            EXPECT_EQ(outcome.failure, QString::fromLatin1(c.lines)) << c.lines;
        }
    }
}

TEST_F(FFmpegJobTest, failureWithoutErrorLinesNamesTheCode) {
    struct Case {
        const char* script;
        const char* failure;
    };
    // With no stderr the message names the exit status, even after a progress line on stdout. A
    // shell killed by SIGKILL is reported with the signal number, 9.
    const Case cases[] = {
        {"exit 1", "FFmpeg stopped with code 1."},
        {"echo 'out_time_us=1' ; exit 69", "FFmpeg stopped with code 69."},
        // Killed by a signal: never a success.
        {"kill -9 $$", "FFmpeg stopped with code 9."},
    };
    for (const Case& c : cases) {
        useScript(c.script);
        Outcome outcome;
        auto job = makeJob(outcome);
        ASSERT_FALSE(job->start());
        ASSERT_TRUE(waitFinished(outcome));
        EXPECT_EQ(outcome.failure, QString::fromLatin1(c.failure)) << c.script;
    }
}

TEST_F(FFmpegJobTest, theToolGetsThePrefixAndTheArguments) {
    // Writes each argument on its own line to arguments.txt in the test directory. "/in/a b.mkv"
    // must arrive as one argument, so nothing splits on spaces.
    useScript("for a in \"$@\"; do echo \"$a\"; done > \"$(dirname \"$0\")/../arguments.txt\"\nexit 0");
    Outcome outcome;
    auto job =
        makeJob(outcome, 0, 0, {QStringLiteral("-i"), QStringLiteral("/in/a b.mkv"), QStringLiteral("out")});
    ASSERT_FALSE(job->start());
    ASSERT_TRUE(waitFinished(outcome));
    EXPECT_FALSE(outcome.failure);
    QFile file(path("arguments.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList arguments =
        QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList expected =
        FFmpeg::Job::commonPrefix() +
        QStringList{QStringLiteral("-i"), QStringLiteral("/in/a b.mkv"), QStringLiteral("out")};
    EXPECT_EQ(arguments, expected);
}

// The expected background value is min(19, foreground + 10): from 0 it is 10, and from 15 it is
// capped at 19, the highest nice value on Linux.
TEST_F(FFmpegJobTest, aBackgroundJobRunsNicerThanAForegroundOne) {
    // The tool writes its own nice value (field 19 of its stat line) under its last argument's name.
    useScript("for a; do last=\"$a\"; done\n"
              "cut -d' ' -f19 /proc/$$/stat > \"$(dirname \"$0\")/../nice-$last.txt\"\nexit 0");
    for (const char* name : {"foreground", "background"}) {
        Outcome outcome;
        auto job = makeJob(outcome, 0, 0, {QString::fromLatin1(name)});
        if (QByteArray(name) == "background")
            job->runInBackground();
        ASSERT_FALSE(job->start());
        ASSERT_TRUE(waitFinished(outcome));
        EXPECT_FALSE(outcome.failure);
    }
    const int foreground = TestSupport::readFile(path("nice-foreground.txt")).trimmed().toInt();
    const int background = TestSupport::readFile(path("nice-background.txt")).trimmed().toInt();
    EXPECT_EQ(background, std::min(19, foreground + 10));
}

TEST_F(FFmpegJobTest, cancelReportsCancelledWhateverTheExitStatus) {
    // Like ffmpeg: on SIGTERM it writes an error and exits with 255.
    useScript("trap 'echo \"Exiting normally, received signal 15.\" >&2; exit 255' TERM\n"
              "touch \"$(dirname \"$0\")/../running\"\n"
              "while true; do sleep 0.05; done");
    Outcome outcome;
    auto job = makeJob(outcome);
    ASSERT_FALSE(job->start());
    ASSERT_TRUE(TestSupport::waitFor([&] { return QFile::exists(path("running")); }));
    EXPECT_TRUE(job->isRunning());
    job->cancel();
    EXPECT_TRUE(job->cancelled());
    ASSERT_TRUE(waitFinished(outcome));
    EXPECT_EQ(outcome.failure, QStringLiteral("Cancelled"));
    EXPECT_FALSE(job->isRunning());
}

TEST_F(FFmpegJobTest, cancelOfAToolThatIgnoresTheRequestStillEnds) {
    // trap '' makes the script ignore SIGTERM, so ending it can't rest on SIGTERM alone. It must
    // still finish as "Cancelled" within the 30 s wait.
    useScript("trap '' TERM\ntouch \"$(dirname \"$0\")/../running\"\nwhile true; do sleep 0.05; done");
    Outcome outcome;
    auto job = makeJob(outcome);
    ASSERT_FALSE(job->start());
    ASSERT_TRUE(TestSupport::waitFor([&] { return QFile::exists(path("running")); }));
    job->cancel();
    ASSERT_TRUE(waitFinished(outcome));
    EXPECT_EQ(outcome.failure, QStringLiteral("Cancelled"));
}

TEST_F(FFmpegJobTest, cancelBeforeStartEndsCancelled) {
    // cancel before start reports nothing and starts no process. start still returns no error, and
    // "Cancelled" then arrives without the 30 s sleep running to its end.
    useScript("sleep 30");
    Outcome outcome;
    auto job = makeJob(outcome);
    job->cancel();
    EXPECT_FALSE(job->isRunning());
    EXPECT_EQ(outcome.finishedCalls, 0);
    ASSERT_FALSE(job->start());
    ASSERT_TRUE(waitFinished(outcome));
    EXPECT_EQ(outcome.failure, QStringLiteral("Cancelled"));
}

TEST_F(FFmpegJobTest, aReleasedJobCallsNothingAndLeavesNoProcess) {
    // exec replaces the shell with sleep under the same pid, so that pid is the process that must
    // be gone. kill(pid, 0) failing within 300 ms of reset shows it ended. Progress may or may not
    // have arrived before reset, 1 000 000 µs of 10 s being 0.1.
    useScript("echo $$ > \"$(dirname \"$0\")/../pid\"\necho 'out_time_us=1000000'\nexec sleep 30");
    Outcome outcome;
    auto job = makeJob(outcome, 10);
    ASSERT_FALSE(job->start());
    ASSERT_TRUE(TestSupport::waitFor([&] { return QFile(path("pid")).size() > 0; }));
    QFile file(path("pid"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const pid_t pid = file.readAll().trimmed().toInt();
    ASSERT_GT(pid, 0);
    job.reset();
    TestSupport::waitFor([] { return false; }, 300);
    EXPECT_EQ(outcome.finishedCalls, 0);
    EXPECT_TRUE(outcome.progress.isEmpty() || outcome.progress == QList<double>{0.1});
    EXPECT_NE(::kill(pid, 0), 0);
}

TEST_F(FFmpegJobTest, aJobReleasedInsideItsCallbackIsFine) {
    useScript("echo 'out_time_us=5000000'\necho 'oops' >&2\nexit 3");
    Outcome outcome;
    std::unique_ptr<FFmpeg::Job> job;
    // The finished callback destroys the job that is calling it. The failure text is the single
    // stderr line "oops", and the progress callback appends 1 whatever fraction it gets.
    job = std::make_unique<FFmpeg::Job>(
        QStringList{}, 10, 0, [&](double) { outcome.progress.append(1); },
        [&](std::optional<QString> failure) {
            ++outcome.finishedCalls;
            outcome.failure = failure;
            job.reset();
        });
    ASSERT_FALSE(job->start());
    ASSERT_TRUE(waitFinished(outcome));
    EXPECT_FALSE(job);
    EXPECT_EQ(outcome.failure, QStringLiteral("oops"));
}

TEST_F(FFmpegJobTest, aLaunchFailureIsReturnedAndNothingCallsBack) {
    // No tool at all, and a tool that is not executable.
    FFmpeg::setFolderForTesting(path("nothing-here"));
    Outcome outcome;
    auto job = makeJob(outcome);
    const std::optional<QString> failure = job->start();
    ASSERT_TRUE(failure);
    EXPECT_FALSE(failure->isEmpty());
    EXPECT_FALSE(job->isRunning());

    // writeFile sets no execute bit, unlike useScript, so this tool exists but can't be launched.
    TestSupport::writeFile(path("plain/ffmpeg"), "#!/bin/sh\nexit 0\n");
    FFmpeg::setFolderForTesting(path("plain"));
    Outcome second;
    auto other = makeJob(second);
    EXPECT_TRUE(other->start());

    // 300 ms without a finished call from either job. A job whose launch failed refuses a second
    // start with a message as well.
    TestSupport::waitFor([] { return false; }, 300);
    EXPECT_EQ(outcome.finishedCalls, 0);
    EXPECT_EQ(second.finishedCalls, 0);
    // A job starts once.
    EXPECT_TRUE(job->start());
}

TEST_F(FFmpegJobTest, endsWithTheRealTool) {
    // The real ffmpeg, a generated clip converted to nothing: success and progress up to the end.
    Outcome outcome;
    // 25 frames over 1 s go to the null muxer, with a duration of 1 and 25 frames, so progress
    // must rise strictly and end exactly at 1.0.
    auto job = makeJob(outcome, 1, 25,
                       {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("testsrc2=size=160x120:rate=25:duration=1"), QStringLiteral("-f"),
                        QStringLiteral("null"), QStringLiteral("-")});
    ASSERT_FALSE(job->start());
    ASSERT_TRUE(waitFinished(outcome));
    EXPECT_FALSE(outcome.failure) << outcome.failure->toStdString();
    ASSERT_FALSE(outcome.progress.isEmpty());
    EXPECT_DOUBLE_EQ(outcome.progress.last(), 1.0);
    for (int i = 1; i < outcome.progress.size(); ++i)
        EXPECT_GT(outcome.progress[i], outcome.progress[i - 1]);

    // And its own error lines when the input is missing.
    Outcome failed;
    // No fake tool here, so the message comes from ffmpeg's own stderr for the missing input.
    auto bad = makeJob(failed, 0, 0, {QStringLiteral("-i"), path("missing.mp4"), path("out.mp4")});
    ASSERT_FALSE(bad->start());
    ASSERT_TRUE(waitFinished(failed));
    ASSERT_TRUE(failed.failure);
    EXPECT_TRUE(failed.failure->contains(QStringLiteral("No such file or directory")))
        << failed.failure->toStdString();
}
