/*
 * Runs sftp operations for one server. Each public method turns its request into batch commands
 * and passes them to run. run checks the target and commands, prepares the program, arguments,
 * environment and batch input, and hands them to a new SFTPOperation. Each method's callback turns
 * the raw SFTPResult<QString> into its own result type. The program choice is shared by all
 * clients through a mutex-guarded override.
 */
#include "network/sftp/SFTPClient.h"

#include "common/MediaApp.h"
#include "common/Paths.h"
#include "network/sftp/SFTPCommand.h"
#include "network/sftp/SFTPListing.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMutex>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Guards programOverride, which setProgramForTesting writes and program reads, possibly from
// different threads.
QMutex programLock;
QString programOverride;

} // namespace

SFTPClient::SFTPClient(NetworkServer server, std::optional<QString> password)
    : m_server(std::move(server))
    , m_password(std::move(password)) {}

QString SFTPClient::askpass() {
    const QString resources = Paths::resources();
    // An empty resources folder yields an empty path, which run treats as a missing helper when a
    // password is set.
    return resources.isEmpty() ? QString() : resources + QStringLiteral("/askpass");
}

QString SFTPClient::program() {
    {
        QMutexLocker locker(&programLock);
        // The lock is released at the end of this block, before the file-system checks below.
        if (!programOverride.isEmpty())
            return programOverride;
    }
    const QString system = QStringLiteral("/usr/bin/sftp");
    if (QFileInfo(system).isExecutable())
        return system;
    const QString found = QStandardPaths::findExecutable(QStringLiteral("sftp"));
    // When nothing is found the system path is still returned, so the launch always gets a
    // non-empty program name.
    return found.isEmpty() ? system : found;
}

void SFTPClient::setProgramForTesting(const QString& program) {
    QMutexLocker locker(&programLock);
    programOverride = program;
}

SFTPOperation* SFTPClient::run(const QStringList& commands, QObject* context,
                               SFTPOperation::Handler done) const {
    // A refusal still returns an SFTPOperation, built with the error, so callers handle every
    // outcome through done in the same way. These checks come before anything is prepared for
    // launch.
    if (const auto refusal = SFTPCommand::checkTarget(m_server))
        return new SFTPOperation(SFTPError{*refusal}, std::move(done), context);
    if (const auto refusal = SFTPCommand::checkCommands(commands))
        return new SFTPOperation(SFTPError{*refusal}, std::move(done), context);

    // An unset password and an empty one both mean key or agent login.
    const QString password = m_password.value_or(QString());
    const QString helper = askpass();
    // A password without a runnable helper is refused, because here the password is passed to the
    // child only through the askpass environment.
    if (!password.isEmpty() && (helper.isEmpty() || !QFileInfo(helper).isExecutable())) {
        const QString name = MediaApp::name();
        return new SFTPOperation(SFTPError{QStringLiteral("The password helper is missing from ") + name +
                                           QStringLiteral(". Reinstall ") + name + QStringLiteral(".")},
                                 std::move(done), context);
    }

    SFTPOperation::Launch launch;
    launch.program = program();
    // The password flag adds the BatchMode and authentication options in arguments. environment
    // adds the askpass variables only for a non-empty password.
    launch.arguments = SFTPCommand::arguments(m_server, !password.isEmpty());
    launch.environment = SFTPCommand::environment(QProcessEnvironment::systemEnvironment(), password, helper);
    launch.standardInput = SFTPCommand::batch(commands);
    return new SFTPOperation(launch, std::move(done), context);
}

SFTPOperation* SFTPClient::list(const QString& path, QObject* context,
                                std::function<void(const SFTPResult<QList<Entry>>&)> done) const {
    return run({SFTPCommand::listCommand(path)}, context,
               [path, context, done = std::move(done)](const SFTPResult<QString>& result) {
                   if (!result.ok()) {
                       done(result.error());
                       return;
                   }
                   // Parsing and sorting a folder of thousands of names takes longer than a frame, so
                   // it runs off the caller's thread. The watcher is the context's child: a context
                   // destroyed meanwhile takes it along, and nothing is called.
                   auto* watcher = new QFutureWatcher<QList<Entry>>(context);
                   // The watcher schedules its own deletion once it has the result, so a finished
                   // listing leaves nothing under context.
                   QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, done] {
                       const QList<Entry> entries = watcher->result();
                       watcher->deleteLater();
                       done(entries);
                   });
                   // The output and path go to the worker call; path is used to cut the listed
                   // folder's prefix off each name.
                   watcher->setFuture(QtConcurrent::run(SFTPListing::parse, result.value(), path));
               });
}

SFTPOperation* SFTPClient::download(const QString& remotePath, const QString& localFile, QObject* context,
                                    std::function<void(const SFTPResult<QString>&)> done) const {
    // A failure here shows as the tool's own failure to write the file. Nothing is made for a
    // name that will be refused anyway.
    if (SFTPText::isSafe(localFile))
        QDir().mkpath(QFileInfo(localFile).absolutePath());
    // Both paths go through quote. checkCommands in run still rejects the whole line when it fails
    // SFTPText::isSafe.
    return run({QStringLiteral("get ") + quote(remotePath) + QLatin1Char(' ') + quote(localFile)}, context,
               [localFile, done = std::move(done)](const SFTPResult<QString>& result) {
                   // On success the answer is the local path that was asked for, not anything sftp
                   // printed.
                   if (!result.ok())
                       done(result.error());
                   else
                       done(localFile);
               });
}

SFTPOperation* SFTPClient::upload(const QString& localFile, const QString& remoteFolder, QObject* context,
                                  std::function<void(const SFTPResult<std::monostate>&)> done) const {
    // The remote name is the local file's last component: "/tmp/a/song.flac" into "/Music" gives
    // join("/Music", "song.flac").
    const QString remote = join(remoteFolder, QFileInfo(localFile).fileName());
    return run({QStringLiteral("put ") + quote(localFile) + QLatin1Char(' ') + quote(remote)}, context,
               [done = std::move(done)](const SFTPResult<QString>& result) {
                   if (!result.ok())
                       done(result.error());
                   else
                       done(std::monostate{});
               });
}

SFTPOperation* SFTPClient::remove(const QString& remotePath, QObject* context,
                                  std::function<void(const SFTPResult<std::monostate>&)> done) const {
    // removeCommand quotes the path and escapes its braces, so rm gets the named file rather than
    // a pattern.
    return run({SFTPCommand::removeCommand(remotePath)}, context,
               [done = std::move(done)](const SFTPResult<QString>& result) {
                   if (!result.ok())
                       done(result.error());
                   else
                       done(std::monostate{});
               });
}
