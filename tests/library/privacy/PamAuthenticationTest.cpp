/*
 * Unlocks MediaMarks through PamAuthentication and checks the result, the unlocked state, how
 * often the password was asked for, and what reached the log. ScriptedPrompt answers every prompt
 * with a fixed password and counts the prompts. The unlock helper sets up a PamWrapperScope,
 * clears the log, starts the unlock, waits for its callback, then collects the outcome. The tests
 * cover a right and a wrong password, a module that never answers, a system without the service,
 * and marks that are already unlocked.
 */
#include "library/privacy/PamAuthentication.h"
#include "common/Log.h"
#include "library/marks/MediaMarks.h"
#include "support/PamWrapper.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

// The unlock runs against real PAM through Debian's pam_wrapper: the password checker program
// starts with libpam_wrapper preloaded and a service folder of ours, where the "halcyrin" service
// checks passwords with pam_matrix against a password file the test writes.
namespace {

// Answers each prompt synchronously with the stored bytes and counts the prompts through a
// caller-owned counter, which must outlive the prompt.
class ScriptedPrompt : public PasswordPrompt {
public:
    ScriptedPrompt(QByteArray answer, int* asked)
        : m_answer(std::move(answer))
        , m_asked(asked) {}
    // The unlock may only ask for this reason; the answer is handed back before ask returns.
    void ask(const QString& reason, std::function<void(std::optional<QByteArray>)> answer) override {
        EXPECT_EQ(reason, QStringLiteral("open your private folders"));
        ++*m_asked;
        answer(m_answer);
    }

private:
    QByteArray m_answer;
    int* m_asked;
};

// Forwards to PamWrapperScope so tests can look up PAM module libraries by relative name.
QString findLibrary(const QString& name) {
    return PamWrapperScope::findLibrary(name);
}

// What one unlock produced: the callback's value, the marks' state afterwards, the number of
// prompts, and the log text of that run.
struct Outcome {
    bool result = false;
    bool unlocked = false;
    int asked = 0;
    QByteArray log;
};

// `password` is what the scripted prompt types; `withService` false stands for a system without
// the service.
Outcome unlock(const QByteArray& password, bool withService) {
    // "right horse battery" is the password the scope's password file accepts, so only that answer
    // unlocks.
    PamWrapperScope pam(withService, PamAuthentication::defaultService,
                        QStringLiteral("right horse battery"));
    Outcome outcome;
    // The old log is removed first so the text read back holds this run alone.
    QFile::remove(Log::file());
    MediaMarks marks(
        std::make_unique<PamAuthentication>(std::make_unique<ScriptedPrompt>(password, &outcome.asked)));
    std::optional<bool> answer;
    marks.unlock([&](bool ok) { answer = ok; });
    // The callback may take up to a minute; if it never comes, value_or counts the run as a
    // failure.
    EXPECT_TRUE(TestSupport::waitFor([&] { return answer.has_value(); }, 60000));
    outcome.result = answer.value_or(false);
    outcome.unlocked = marks.unlocked();
    // Flushing before reading makes sure buffered lines are in the file.
    Log::flush();
    QFile log(Log::file());
    if (log.open(QIODevice::ReadOnly))
        outcome.log = log.readAll();
    return outcome;
}

} // namespace

// The password checker program must exist on disk for any of the unlocks to run.
TEST(PamAuthenticationTest, CheckerIsBuilt) {
    EXPECT_TRUE(QFile::exists(PamAuthentication::checkerProgram()))
        << PamAuthentication::checkerProgram().toStdString();
}

TEST(PamAuthenticationTest, RightPasswordUnlocks) {
    const Outcome outcome = unlock("right horse battery", true);
    EXPECT_TRUE(outcome.result);
    EXPECT_TRUE(outcome.unlocked);
    EXPECT_EQ(outcome.asked, 1);
    EXPECT_TRUE(outcome.log.contains("Media library: private folders unlocked"));
    EXPECT_FALSE(outcome.log.contains("horse")); // the password never reaches the log
}

TEST(PamAuthenticationTest, WrongPasswordStaysLocked) {
    const Outcome outcome = unlock("wrong horse", true);
    EXPECT_FALSE(outcome.result);
    EXPECT_FALSE(outcome.unlocked);
    EXPECT_EQ(outcome.asked, 1);
    EXPECT_TRUE(outcome.log.contains("Media library: private folders stayed locked"));
    EXPECT_FALSE(outcome.log.contains("horse"));
}

// pam_exec running a 20-second sleep keeps authentication stuck, so only the time limit can end
// the unlock.
TEST(PamAuthenticationTest, AModuleThatNeverAnswersLeavesTheFoldersLockedInTime) {
    // A module that waits for what never comes (a fingerprint reader nobody touches).
    const QString exec = findLibrary(QStringLiteral("security/pam_exec.so"));
    // Without pam_exec this test cannot build its hanging service, so it stops here.
    ASSERT_FALSE(exec.isEmpty());
    PamWrapperScope pam(true, PamAuthentication::defaultService, QStringLiteral("right horse battery"),
                        QStringLiteral("auth required %1 /bin/sleep 20\n").arg(exec));
    int asked = 0;
    auto authentication =
        std::make_unique<PamAuthentication>(std::make_unique<ScriptedPrompt>("right horse battery", &asked));
    // 1500 ms is far below the 20-second sleep, and the wait below allows 15 seconds, so an answer
    // proves the limit fired.
    authentication->setTimeLimitForTesting(1500);
    MediaMarks marks(std::move(authentication));
    std::optional<bool> answer;
    marks.unlock([&](bool ok) { answer = ok; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return answer.has_value(); }, 15000)) << "the unlock never ended";
    EXPECT_FALSE(*answer);
    EXPECT_FALSE(marks.unlocked());
}

// Without the service, unlocking succeeds without a prompt and writes none of the unlock messages
// to the log.
TEST(PamAuthenticationTest, SystemWithoutPamAuthenticationUnlocksWithoutAsking) {
    const Outcome outcome = unlock("unused horse", false);
    EXPECT_TRUE(outcome.result);
    EXPECT_TRUE(outcome.unlocked);
    EXPECT_EQ(outcome.asked, 0);
    EXPECT_FALSE(outcome.log.contains("Media library: private folders"));
}

// Marks that are already unlocked answer inside the unlock call, so the check runs right after it
// with no waiting and no prompt.
TEST(PamAuthenticationTest, AlreadyUnlockedAnswersAtOnce) {
    int asked = 0;
    MediaMarks marks(std::make_unique<PamAuthentication>(std::make_unique<ScriptedPrompt>("x", &asked)));
    marks.setUnlocked(true);
    bool answered = false;
    marks.unlock([&](bool ok) { answered = ok; });
    EXPECT_TRUE(answered);
    EXPECT_EQ(asked, 0);
}
