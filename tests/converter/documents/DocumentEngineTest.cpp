/*
 * Tests for DocumentEngine, which converts documents through a separate office worker process
 * shared by every caller via shared(). The fixture points the engine at a shared office profile,
 * sets the environment marker that makes the worker hang, and builds requests whose output names
 * are numbered so none collide. Success is a std::nullopt result; failure is a ConvertError
 * carrying one of the engine's messages. The tests cover the time limit formula, a killed or hung
 * worker failing only its own item, concurrent callers, the idle worker quitting and being
 * restarted, no leftovers in TMPDIR, a missing office and unreadable input.
 */
#include "converter/documents/DocumentEngine.h"
#include "support/DocumentFixtures.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <csignal>

#include <gtest/gtest.h>

namespace {

class Engine : public ::testing::Test {
protected:
    // useSharedOfficeProfile runs before each test, since every test drives the same shared
    // engine.
    void SetUp() override {
        DocumentFixtures::useSharedOfficeProfile();
        // The worker stands still on inputs whose path holds this marker: an office that hangs.
        qputenv("QC_DOCUMENT_WORKER_TEST_HANG", "hang-here");
        ASSERT_TRUE(m_dir.isValid());
    }

    // Writes the input into the temporary folder and picks out-N.format as output, where N counts
    // up per fixture, so the first request gets out-1 and the next out-2.
    DocumentEngine::Request request(const QString& name, const QByteArray& bytes, const QString& format) {
        DocumentEngine::Request r;
        r.input = TestSupport::writeFile(m_dir.path() + QLatin1Char('/') + name, bytes);
        r.output = m_dir.path() + QStringLiteral("/out-%1.%2").arg(++m_outputs).arg(format);
        r.format = format;
        r.folder = m_dir.path();
        r.normalize = true;
        r.inputSize = bytes.size();
        return r;
    }

    QTemporaryDir m_dir;
    int m_outputs = 0;
};

} // namespace

// The limit is 60 seconds for an empty input and 90 seconds for 1 MiB, grows with size, is capped
// at 600 seconds for 1 TiB, and treats a negative size like zero.
TEST(DocumentEngineLimits, TimeLimitGrowsWithInputSize) {
    EXPECT_EQ(DocumentEngine::timeLimit(0), 60'000);
    EXPECT_EQ(DocumentEngine::timeLimit(1024 * 1024), 90'000);
    EXPECT_LT(DocumentEngine::timeLimit(1024 * 1024), DocumentEngine::timeLimit(4 * 1024 * 1024));
    EXPECT_EQ(DocumentEngine::timeLimit(qint64(1) << 40), 600'000);
    EXPECT_EQ(DocumentEngine::timeLimit(-5), 60'000);
}

TEST_F(Engine, KilledWorkerFailsOnlyThatItem) {
    auto& engine = DocumentEngine::shared();
    const auto warm = request(QStringLiteral("warm.html"), DocumentFixtures::html(), QStringLiteral("pdf"));
    // A warm conversion starts the worker, so its process id is known before the kill.
    ASSERT_EQ(engine.convert(warm), std::nullopt);
    const qint64 first = engine.workerProcessId();
    ASSERT_GT(first, 0);

    const auto stuck =
        request(QStringLiteral("hang-here.html"), DocumentFixtures::html(), QStringLiteral("pdf"));
    // The hanging conversion runs on another thread so this thread can kill the worker while the
    // call waits.
    QFuture<ConvertResult> pending = QtConcurrent::run([&engine, stuck] { return engine.convert(stuck); });
    // The worker now sits on the request; kill it as a crash would.
    QThread::msleep(300);
    // SIGKILL cannot be caught, so the engine sees the worker vanish mid-request as in a crash.
    ASSERT_EQ(::kill(pid_t(first), SIGKILL), 0);
    ASSERT_TRUE(TestSupport::waitFor([&] { return pending.isFinished(); }, 30000));
    EXPECT_EQ(pending.result(), ConvertError{DocumentEngine::unreadableMessage()});
    // A failed item must not leave a partial output file behind.
    EXPECT_FALSE(QFileInfo::exists(stuck.output));

    const auto next = request(QStringLiteral("next.html"), DocumentFixtures::html(), QStringLiteral("docx"));
    EXPECT_EQ(engine.convert(next), std::nullopt);
    EXPECT_TRUE(QFileInfo(next.output).size() > 0);
    // The next request succeeds and runs on a new worker, not the killed one.
    EXPECT_NE(engine.workerProcessId(), first);
}

TEST_F(Engine, HangPastTheTimeLimitFailsOnlyThatItem) {
    auto& engine = DocumentEngine::shared();
    // Warm first, so the short limit below is spent on the hang alone.
    ASSERT_EQ(
        engine.convert(request(QStringLiteral("warm.html"), DocumentFixtures::html(), QStringLiteral("pdf"))),
        std::nullopt);
    // With a 1.5 second limit the hanging request is cut off and reported as unreadable.
    engine.setTimeLimitForTesting(1500);
    const auto stuck =
        request(QStringLiteral("hang-here.html"), DocumentFixtures::html(), QStringLiteral("pdf"));
    EXPECT_EQ(engine.convert(stuck), ConvertError{DocumentEngine::unreadableMessage()});
    // After a timeout the engine reports no worker, as the hung one was ended.
    EXPECT_EQ(engine.workerProcessId(), 0);
    // Passing 0 takes the test limit away again, and the following conversion succeeds.
    engine.setTimeLimitForTesting(0);
    EXPECT_EQ(engine.convert(
                  request(QStringLiteral("after.html"), DocumentFixtures::html(), QStringLiteral("odt"))),
              std::nullopt);
}

// Four conversions in four formats start at once from pool threads; futures and requests share
// indices, so each result is checked against its own output file.
TEST_F(Engine, RequestsFromSeveralThreadsAllSucceed) {
    auto& engine = DocumentEngine::shared();
    QList<DocumentEngine::Request> requests;
    for (const char* format : {"pdf", "docx", "odt", "rtf"})
        requests.append(request(QStringLiteral("page-%1.html").arg(QLatin1String(format)),
                                DocumentFixtures::html(), QString::fromLatin1(format)));
    QList<QFuture<ConvertResult>> futures;
    for (const auto& r : requests)
        futures.append(QtConcurrent::run([&engine, r] { return engine.convert(r); }));
    for (int i = 0; i < futures.size(); ++i) {
        futures[i].waitForFinished();
        EXPECT_EQ(futures[i].result(), std::nullopt) << i;
        EXPECT_GT(QFileInfo(requests[i].output).size(), 0) << i;
    }
}

TEST_F(Engine, IdleWorkerQuits) {
    auto& engine = DocumentEngine::shared();
    // With 300 ms of idle time the worker should quit soon after its conversion.
    engine.setIdleTimeForTesting(300);
    ASSERT_EQ(
        engine.convert(request(QStringLiteral("page.html"), DocumentFixtures::html(), QStringLiteral("pdf"))),
        std::nullopt);
    const qint64 pid = engine.workerProcessId();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(TestSupport::waitFor([&] { return engine.workerProcessId() == 0; }, 20000));
    // The process really ends (the polite quit, else the kill after a few seconds).
    EXPECT_TRUE(TestSupport::waitFor([&] { return ::kill(pid_t(pid), 0) != 0; }, 20000));
    // And the next request starts a fresh one.
    EXPECT_EQ(engine.convert(
                  request(QStringLiteral("again.html"), DocumentFixtures::html(), QStringLiteral("pdf"))),
              std::nullopt);
}

// The worker must have exited before the folder is listed; Hidden makes dot-entries count too.
TEST_F(Engine, TheOfficeLeavesNothingInTheTemporaryFolder) {
    // The office makes an empty "lu….tmp" folder in the temporary folder for each document.
    const QString temporary = m_dir.path() + QStringLiteral("/tmp");
    ASSERT_TRUE(QDir().mkpath(temporary));
    // TMPDIR points at a folder inside the test's own temporary folder, so leftovers can be
    // counted there.
    qputenv("TMPDIR", QFile::encodeName(temporary));
    auto& engine = DocumentEngine::shared();
    engine.setIdleTimeForTesting(300);
    for (const char* name : {"one.html", "two.html"})
        ASSERT_EQ(engine.convert(
                      request(QString::fromLatin1(name), DocumentFixtures::html(), QStringLiteral("pdf"))),
                  std::nullopt);
    const qint64 pid = engine.workerProcessId();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(TestSupport::waitFor([&] { return ::kill(pid_t(pid), 0) != 0; }, 20000));
    qunsetenv("TMPDIR");
    EXPECT_EQ(QDir(temporary).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{});
}

TEST_F(Engine, MissingOfficeNamesWhatToInstall) {
    // Pointing the office folder at a path that does not exist makes the engine find no office at
    // all.
    qputenv("QC_OFFICE_FOLDER", (m_dir.path() + QStringLiteral("/no-office")).toUtf8());
    const auto r = request(QStringLiteral("page.html"), DocumentFixtures::html(), QStringLiteral("pdf"));
    const ConvertResult result = DocumentEngine::shared().convert(r);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->message, DocumentEngine::officeMissingMessage());
    // The message must name the package to install.
    EXPECT_TRUE(result->message.contains(QLatin1String("libreoffice-writer-nogui")));
    EXPECT_FALSE(QFileInfo::exists(r.output));
}

TEST_F(Engine, GarbageInputIsAnErrorNotACrash) {
    auto& engine = DocumentEngine::shared();
    // Fourteen bytes of broken data under a .docx name, converted with normalize off.
    auto r = request(QStringLiteral("corrupt.docx"), QByteArray("PK\x03\x04 truncated", 14),
                     QStringLiteral("pdf"));
    r.normalize = false;
    EXPECT_EQ(engine.convert(r), ConvertError{DocumentEngine::unreadableMessage()});
    // A conversion right after the failure still succeeds, so the bad input did not leave the
    // engine unusable.
    EXPECT_EQ(
        engine.convert(request(QStringLiteral("page.html"), DocumentFixtures::html(), QStringLiteral("pdf"))),
        std::nullopt);
}
