/*
 * Runs the account-password check in a separate helper process, in two rounds. A probe with only
 * the service name decides whether a check can happen at all, and only then is the prompt shown
 * and the password piped to a second run. Each run is a QProcess parented to m_context that
 * reports one int through a shared callback. A timeout kill, a crash and a failed start all become
 * -1 or a non-zero code, which authenticate maps to denied. Destroying m_context deletes running
 * checkers, and the QPointer to it lets a late prompt answer be dropped.
 */
#include "library/privacy/PamAuthentication.h"

#include "common/Paths.h"

#include <QPointer>
#include <QProcess>
#include <QTimer>

namespace {

// Exit codes of the checker.
constexpr int kGranted = 0;
// Any other non-zero exit, and -1, are treated as a denial.
constexpr int kUnavailable = 2;

// Zeroes through a volatile pointer so the stores are not dropped as dead writes before clear()
// releases the bytes.
void wipe(QByteArray& secret) {
    // The array is never shared (moved, never copied), so data() does not detach a copy.
    volatile char* p = secret.data();
    for (qsizetype i = 0; i < secret.size(); ++i)
        p[i] = 0;
    secret.clear();
}

} // namespace

PamAuthentication::PamAuthentication(std::unique_ptr<PasswordPrompt> prompt, QString service)
    : m_prompt(std::move(prompt))
    , m_service(std::move(service))
    , m_context(std::make_unique<QObject>()) {}

PamAuthentication::~PamAuthentication() = default;

QString PamAuthentication::checkerProgram() {
    return Paths::helpers() + QStringLiteral("/quorvane-password-check");
}

void PamAuthentication::runChecker(const QStringList& arguments, QByteArray input,
                                   std::function<void(int)> finished) {
    auto* process = new QProcess(m_context.get());
    // Shared because both the finished and the errorOccurred handlers hold it; for one run only
    // one of them calls it, since a process that fails to start never emits finished.
    auto report = std::make_shared<std::function<void(int)>>(std::move(finished));
    QObject::connect(process, &QProcess::finished, m_context.get(),
                     [process, report](int code, QProcess::ExitStatus status) {
                         process->deleteLater();
                         (*report)(status == QProcess::NormalExit ? code : -1);
                     });
    QObject::connect(process, &QProcess::errorOccurred, m_context.get(),
                     [process, report](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return; // a crash also ends in finished()
                         process->deleteLater();
                         (*report)(-1);
                     });
    // The helper's diagnostics appear on this program's standard error.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Past the limit the check is ended; its crash exit reports a denial.
    QTimer::singleShot(m_timeLimitMs, process, [process] { process->kill(); });
    process->start(checkerProgram(), arguments);
    // Written right after start(); the probe's empty input writes nothing.
    if (!input.isEmpty())
        process->write(input);
    // Wipes this function's copy as soon as it has been handed to the process.
    wipe(input);
    // End of file on standard input tells the helper no more password bytes will come.
    process->closeWriteChannel();
}

void PamAuthentication::authenticate(const QString& reason, std::function<void(Outcome)> done) {
    QPointer<QObject> context(m_context.get());
    auto finish = std::make_shared<std::function<void(Outcome)>>(std::move(done));
    // Probe run: the service and --probe, no password. Exit 2 means no conversation can start, so
    // nobody is asked.
    runChecker({m_service, QStringLiteral("--probe")}, {}, [this, context, reason, finish](int probe) {
        if (probe == kUnavailable) {
            (*finish)(Outcome::unavailable);
            return;
        }
        // A probe that neither grants nor reports unavailable, or no prompt to ask with, is a
        // denial without asking.
        if (probe != kGranted || !m_prompt) {
            (*finish)(Outcome::denied);
            return;
        }
        m_prompt->ask(reason, [this, context, finish](std::optional<QByteArray> password) {
            if (!context)
                return; // the authentication went away while the dialog was open
            if (!password) {
                (*finish)(Outcome::denied);
                return;
            }
            QByteArray secret = std::move(*password);
            // Clears whatever the move left in the optional's storage.
            wipe(*password);
            // Second run with the password on standard input; only exit code 0 grants.
            runChecker({m_service}, std::move(secret), [finish](int code) {
                (*finish)(code == kGranted ? Outcome::granted : Outcome::denied);
            });
        });
    });
}
