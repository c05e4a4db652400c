// What several runs, a kill and a terminal's Ctrl-C do to outputs: nothing replaced, nothing left
// half-written, nothing of anyone else's removed. Each case runs the real quorvane-convert.
#include "common/Paths.h"
#include "support/DocumentFixtures.h"
#include "support/MediaFixtures.h"
#include "support/PictureFixtures.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QTemporaryDir>

#include <csignal>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// The path is fixed when the test is built; every case runs this binary as a separate process.
QString program() {
    return QStringLiteral(QC_BUILD_DIR "/bin/quorvane-convert");
}

// Hidden entries in `folder` (our temporary outputs are the only hidden things we make).
QStringList hidden(const QString& folder) {
    // The ".*" pattern together with Hidden lists only dot-named entries, and NoDotAndDotDot keeps
    // "." and ".." out, so an empty list means no temporary output is left behind.
    return QDir(folder).entryList({QStringLiteral(".*")},
                                  QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Sorted by name so the result can be compared with an expected list that is sorted too.
QStringList visible(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
}

// Runs share the test's settings and caches, and their own temporary folder.
QProcessEnvironment environment(const QString& temporary) {
    // Only TMPDIR differs from the inherited environment: every run uses this test's own "tmp"
    // folder, so the later qc-document-* check sees nothing but what these runs made.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), temporary);
    return env;
}

struct Input {
    const char* name;
    const char* target;
};

// One input of each kind that runs long enough to be caught in the middle under the sanitizers.
QString makeInput(const QString& folder, const QString& kind) {
    // A kind other than video, picture or pdf becomes an HTML document built with
    // DocumentFixtures::longHtml(400); the sizes (20 seconds, 6000×4000, 40 pages) are what keeps
    // each conversion running long enough.
    if (kind == QLatin1String("video")) {
        MediaFixtures::Video clip;
        clip.width = 640;
        clip.height = 480;
        clip.seconds = 20;
        return MediaFixtures::video(folder, QStringLiteral("clip.mp4"), clip);
    }
    if (kind == QLatin1String("picture"))
        return PictureFixtures::picture(folder + QStringLiteral("/photo.png"), 6000, 4000);
    if (kind == QLatin1String("pdf")) {
        QList<PictureFixtures::PdfPage> pages;
        for (int i = 0; i < 40; ++i)
            pages.append(PictureFixtures::PdfPage{QSizeF(600, 800), {{QStringLiteral("Page text")}}});
        return PictureFixtures::pdf(folder + QStringLiteral("/report.pdf"), pages);
    }
    return TestSupport::writeFile(folder + QStringLiteral("/letter.html"), DocumentFixtures::longHtml(400));
}

class ConvertCommandSafetyTest : public ::testing::Test {
protected:
    // Document conversions use the shared office profile, and the tmp folder every run receives as
    // TMPDIR is created here; each test makes its own input folder.
    void SetUp() override {
        DocumentFixtures::useSharedOfficeProfile();
        ASSERT_TRUE(QDir().mkpath(temporary()));
    }
    QString temporary() const { return dir.filePath(QStringLiteral("tmp")); }
    QString folder() const { return dir.filePath(QStringLiteral("in")); }

    QTemporaryDir dir;
};

// For each of three kinds, three processes start at once on the same input and write into the same
// folder, each printing with --json one object that names its output. To pass, the three names
// must differ and each must be a non-empty file: three runs of clip.mp4 to mkv must leave three
// separate files and no hidden ones.
TEST_F(ConvertCommandSafetyTest, ThreeRunsAtOnceOnOneFileGiveThreeCompleteOutputs) {
    QDir().mkpath(folder());
    MediaFixtures::Video small;
    const QList<std::pair<QString, QString>> inputs{
        {MediaFixtures::video(folder(), QStringLiteral("clip.mp4"), small), QStringLiteral("mkv")},
        {PictureFixtures::picture(folder() + QStringLiteral("/photo.png"), 300, 200), QStringLiteral("jpeg")},
        {TestSupport::writeFile(folder() + QStringLiteral("/letter.html"), DocumentFixtures::html()),
         QStringLiteral("txt")}};
    for (const auto& [input, target] : inputs) {
        SCOPED_TRACE(target.toStdString());
        const QString out = dir.filePath(QStringLiteral("out-") + target);
        QDir().mkpath(out);
        // All three start before any is waited on, so they overlap; the unique_ptr keeps each
        // QProcess at a fixed address in the vector.
        std::vector<std::unique_ptr<QProcess>> runs;
        for (int i = 0; i < 3; ++i) {
            auto process = std::make_unique<QProcess>();
            process->setProcessEnvironment(environment(temporary()));
            process->start(program(), {QStringLiteral("--json"), QStringLiteral("--to"), target,
                                       QStringLiteral("--folder"), out, input});
            runs.push_back(std::move(process));
        }
        QSet<QString> named;
        for (auto& process : runs) {
            ASSERT_TRUE(process->waitForFinished(180000));
            EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
            const QJsonObject result =
                QJsonDocument::fromJson(process->readAllStandardOutput().trimmed()).object();
            EXPECT_EQ(result.value(QStringLiteral("status")).toString(), QStringLiteral("done"));
            const QString output = result.value(QStringLiteral("output")).toString();
            EXPECT_GT(QFileInfo(output).size(), 0) << output.toStdString();
            named.insert(output);
        }
        // Each run reports the name it really got, and no run's output replaced another's.
        EXPECT_EQ(named.size(), 3);
        EXPECT_EQ(visible(out).size(), 3) << visible(out).join(QLatin1Char(',')).toStdString();
        EXPECT_TRUE(hidden(out).isEmpty());
    }
}

TEST_F(ConvertCommandSafetyTest, AKillInTheMiddleLeavesNothingAfterTheNextStart) {
    const QList<std::pair<QString, QString>> cases{{QStringLiteral("picture"), QStringLiteral("heic")},
                                                   {QStringLiteral("pdf"), QStringLiteral("pdf-png")},
                                                   {QStringLiteral("document"), QStringLiteral("doc-pdf")}};
    for (const auto& [kind, target] : cases) {
        SCOPED_TRACE(kind.toStdString());
        const QString here = dir.filePath(kind);
        QDir().mkpath(here);
        const QString input = makeInput(here, kind);
        ASSERT_FALSE(input.isEmpty());
        const QString bystander = TestSupport::writeFile(here + QStringLiteral("/keep.txt"), "mine");
        QProcess process;
        process.setProcessEnvironment(environment(temporary()));
        process.start(program(), {QStringLiteral("--to"), target, input});
        ASSERT_TRUE(process.waitForStarted());
        // Killed as soon as its hidden output exists.
        ASSERT_TRUE(TestSupport::waitFor([&] { return !hidden(here).isEmpty(); }, 120000))
            << process.readAllStandardError().toStdString();
        process.kill();
        ASSERT_TRUE(process.waitForFinished(10000));

        // The next start of either front end removes what the killed run made, and only that.
        QProcess next;
        next.setProcessEnvironment(environment(temporary()));
        next.start(program(), {QStringLiteral("--estimate"), bystander});
        ASSERT_TRUE(next.waitForFinished(60000));
        EXPECT_TRUE(hidden(here).isEmpty()) << hidden(here).join(QLatin1Char(',')).toStdString();
        QStringList expected{QFileInfo(input).fileName(), QStringLiteral("keep.txt")};
        expected.sort();
        EXPECT_EQ(visible(here), expected);
        EXPECT_EQ(TestSupport::readFile(bystander), QByteArray("mine"));
        // The office's private folder of the killed run went too.
        EXPECT_TRUE(QDir(temporary()).entryList({QStringLiteral("qc-document-*")}, QDir::Dirs).isEmpty());
    }
}

// One command converts a video to webm and a document to doc-pdf at the same time. The child calls
// setpgid(0, 0) so it leads its own group, and the negative pid passed to kill then delivers
// SIGINT to the command and to every tool it started. The expected result is a normal exit with
// code 1, two JSON lines that both say cancelled, no hidden entries, and only the two inputs
// visible.
TEST_F(ConvertCommandSafetyTest, CtrlCToTheWholeProcessGroupStopsEveryKindCleanly) {
    QDir().mkpath(folder());
    const QString video = makeInput(folder(), QStringLiteral("video"));
    const QString document = makeInput(folder(), QStringLiteral("document"));
    QProcess process;
    process.setProcessEnvironment(environment(temporary()));
    // A terminal puts the command in a process group of its own and sends Ctrl-C to the group.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    process.start(program(), {QStringLiteral("--json"), QStringLiteral("--to"), QStringLiteral("webm"),
                              QStringLiteral("--to"), QStringLiteral("doc-pdf"), video, document});
    ASSERT_TRUE(process.waitForStarted());
    // Both are running once both hidden outputs exist.
    ASSERT_TRUE(TestSupport::waitFor([&] { return hidden(folder()).size() >= 2; }, 120000))
        << process.readAllStandardError().toStdString();
    ::kill(-pid_t(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    int stopped = 0;
    // Output is read one object per line; blank lines are skipped so the newline after the last
    // object does not count as a third result.
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const QJsonObject result = QJsonDocument::fromJson(line).object();
        EXPECT_EQ(result.value(QStringLiteral("status")).toString(), QStringLiteral("cancelled"))
            << line.toStdString();
        ++stopped;
    }
    EXPECT_EQ(stopped, 2);
    EXPECT_TRUE(hidden(folder()).isEmpty()) << hidden(folder()).join(QLatin1Char(',')).toStdString();
    QStringList expected{QFileInfo(video).fileName(), QFileInfo(document).fileName()};
    expected.sort();
    EXPECT_EQ(visible(folder()), expected);
}

// The same video serves both rounds, and each signal goes to the command's pid alone, so its tools
// are stopped only by the command itself. Each round expects a normal exit with code 1, and the
// folder must again hold only the original.
TEST_F(ConvertCommandSafetyTest, LogoutAndAClosedTerminalStopCleanly) {
    // SIGTERM is what the desktop sends at logout, SIGHUP what a closed terminal sends; both go to
    // the command alone, which must stop its own tools.
    QDir().mkpath(folder());
    const QString video = makeInput(folder(), QStringLiteral("video"));
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        QProcess process;
        process.setProcessEnvironment(environment(temporary()));
        process.start(program(),
                      {QStringLiteral("--json"), QStringLiteral("--to"), QStringLiteral("webm"), video});
        ASSERT_TRUE(process.waitForStarted());
        ASSERT_TRUE(TestSupport::waitFor([&] { return !hidden(folder()).isEmpty(); }, 120000))
            << process.readAllStandardError().toStdString();
        ::kill(pid_t(process.processId()), signal);
        ASSERT_TRUE(process.waitForFinished(120000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 1);
        // A single input gives a single JSON object, so the whole trimmed output is parsed as one.
        const QJsonObject result =
            QJsonDocument::fromJson(process.readAllStandardOutput().trimmed()).object();
        EXPECT_EQ(result.value(QStringLiteral("status")).toString(), QStringLiteral("cancelled"));
        EXPECT_TRUE(hidden(folder()).isEmpty()) << hidden(folder()).join(QLatin1Char(',')).toStdString();
        EXPECT_EQ(visible(folder()), QStringList{QFileInfo(video).fileName()});
        // Nothing is left for the next start to recover.
        EXPECT_EQ(QDir(Paths::applicationCache()).entryList({QStringLiteral("*.journal")}, QDir::Files),
                  QStringList{});
    }
}

} // namespace
