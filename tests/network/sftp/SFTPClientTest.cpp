// The SFTP client against a real OpenSSH server on 127.0.0.1 (see support/SshServer).
#include "network/sftp/SFTPClient.h"

#include "common/Paths.h"
#include "support/NetNamespace.h"
#include "support/SshServer.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace {

// Time limit in milliseconds for each wait on a server answer.
constexpr int kWait = 60000;

template <class T> struct Outcome { std::optional<SFTPResult<T>> result; };

// Each test gets its own sshd, and is skipped if that cannot start. SFTPClient is pointed at the
// server's wrapper program, and an empty "remote" folder is made under the server's folder to
// serve as the listing root.
class SFTPClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        if (!m_server.start(&error))
            GTEST_SKIP() << error.toStdString();
        SFTPClient::setProgramForTesting(m_server.sftpWrapper());
        m_remote = m_server.folder() + QStringLiteral("/remote");
        QDir().mkpath(m_remote);
    }
    void TearDown() override { SFTPClient::setProgramForTesting(QString()); }

    // Describes the test server: sftp on the loopback address and its port, by default as the user
    // running the tests.
    NetworkServer record(const QString& user = SshServer::currentUser()) const {
        NetworkServer server;
        server.kind = NetworkServerKind::sftp;
        server.host = QStringLiteral("127.0.0.1");
        server.port = m_server.port();
        server.user = user;
        return server;
    }

    // Starts a listing and turns the event loop until the callback has stored a result. If the
    // wait times out, the expectation fails and a "no answer" error is returned, so the caller
    // goes on with a failure instead of reading an empty optional.
    SFTPResult<QList<SFTPEntry>> list(const SFTPClient& client, const QString& path) {
        std::optional<SFTPResult<QList<SFTPEntry>>> result;
        client.list(path, &m_context, [&result](const auto& r) { result = r; });
        EXPECT_TRUE(TestSupport::waitFor([&] { return result.has_value(); }, kWait));
        return result.value_or(SFTPError{QStringLiteral("no answer")});
    }
    SFTPResult<QString> download(const SFTPClient& client, const QString& remote, const QString& local) {
        std::optional<SFTPResult<QString>> result;
        client.download(remote, local, &m_context, [&result](const auto& r) { result = r; });
        EXPECT_TRUE(TestSupport::waitFor([&] { return result.has_value(); }, kWait));
        return result.value_or(SFTPError{QStringLiteral("no answer")});
    }
    SFTPResult<std::monostate> upload(const SFTPClient& client, const QString& local, const QString& folder) {
        std::optional<SFTPResult<std::monostate>> result;
        client.upload(local, folder, &m_context, [&result](const auto& r) { result = r; });
        EXPECT_TRUE(TestSupport::waitFor([&] { return result.has_value(); }, kWait));
        return result.value_or(SFTPError{QStringLiteral("no answer")});
    }
    SFTPResult<std::monostate> remove(const SFTPClient& client, const QString& remote) {
        std::optional<SFTPResult<std::monostate>> result;
        client.remove(remote, &m_context, [&result](const auto& r) { result = r; });
        EXPECT_TRUE(TestSupport::waitFor([&] { return result.has_value(); }, kWait));
        return result.value_or(SFTPError{QStringLiteral("no answer")});
    }
    // A fixed "<succeeded>" text stands in for success, so comparing against an expected error
    // message fails with a readable value.
    QString errorOf(const SFTPResult<QList<SFTPEntry>>& result) {
        return result.ok() ? QStringLiteral("<succeeded>") : result.error().message;
    }

    SshServer m_server;
    QObject m_context;
    QString m_remote;
};

// Hashes the whole file; two files with equal hashes are taken as byte-identical.
QByteArray sha256(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

// The fixed seed 42 makes the content the same on every run. A 1 MiB block is refilled each pass,
// and the last write is cut to what remains; for 50 MiB that is exactly 50 full blocks.
QString makeFile(const QString& path, qint64 size) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QRandomGenerator generator(42);
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 written = 0; written < size; written += block.size()) {
        // fillRange counts 32-bit words, so block.size()/4, which is 262144, fills the whole 1 MiB
        // block.
        generator.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        file.write(block.constData(), qMin<qint64>(block.size(), size - written));
    }
    return path;
}

// Hidden items are left out. The single folder comes first. "film 9.mkv" sorts before "Film
// 10.mkv", so the order ignores case and compares numbers by value. The symlink is listed as a
// file. The same result is expected with and without a trailing slash, and each path is join() of
// the listed path and the name.
TEST_F(SFTPClientTest, KeyLoginListsWithSpacesHiddenItemsLinksAndAFolderPrefix) {
    QDir().mkpath(m_remote + QStringLiteral("/My Movies"));
    QDir().mkpath(m_remote + QStringLiteral("/.cache"));
    TestSupport::writeFile(m_remote + QStringLiteral("/.profile"), "x");
    TestSupport::writeFile(m_remote + QStringLiteral("/Film 10.mkv"), "0123456789");
    TestSupport::writeFile(m_remote + QStringLiteral("/film 9.mkv"), "012");
    QFile::link(m_remote + QStringLiteral("/film 9.mkv"), m_remote + QStringLiteral("/shortcut"));

    const SFTPClient client(record());
    for (const QString& path : {m_remote, m_remote + QLatin1Char('/')}) {
        const auto result = list(client, path);
        ASSERT_TRUE(result.ok()) << errorOf(result).toStdString();
        QStringList names;
        for (const SFTPEntry& entry : result.value())
            names << entry.name;
        EXPECT_EQ(names, (QStringList{QStringLiteral("My Movies"), QStringLiteral("film 9.mkv"),
                                      QStringLiteral("Film 10.mkv"), QStringLiteral("shortcut")}));
        ASSERT_EQ(result.value().size(), 4);
        EXPECT_TRUE(result.value()[0].isFolder);
        EXPECT_EQ(result.value()[2],
                  (SFTPEntry{QStringLiteral("Film 10.mkv"),
                             SFTPClient::join(path, QStringLiteral("Film 10.mkv")), false, 10}));
        EXPECT_FALSE(result.value()[3].isFolder);
    }
}

TEST_F(SFTPClientTest, FoldersWithBracesAreListedAsNamed) {
    // "a b" beside it: an expanded "{b}" would list that one instead.
    for (const QString& folder :
         {QStringLiteral("a {b}"), QStringLiteral("{x,y}"), QStringLiteral("a b"), QStringLiteral("x")}) {
        TestSupport::writeFile(m_remote + QLatin1Char('/') + folder + QStringLiteral("/in ") + folder, "1");
    }
    const SFTPClient client(record());
    for (const QString& folder : {QStringLiteral("a {b}"), QStringLiteral("{x,y}")}) {
        // Only the two folders with braces are listed. Each must give back exactly its one file,
        // and not the contents of "a b" or "x".
        const auto result = list(client, m_remote + QLatin1Char('/') + folder);
        ASSERT_TRUE(result.ok()) << folder.toStdString() << ": " << errorOf(result).toStdString();
        ASSERT_EQ(result.value().size(), 1) << folder.toStdString();
        EXPECT_EQ(result.value()[0].name, QStringLiteral("in ") + folder);
        EXPECT_EQ(result.value()[0].path,
                  m_remote + QLatin1Char('/') + folder + QStringLiteral("/in ") + folder);
    }
}

TEST_F(SFTPClientTest, RemovingAFileRemovesThatFileAlone) {
    // Each name is also a pattern that would match the others: only the file named goes.
    const QStringList names{QStringLiteral("a*.mkv"),       QStringLiteral("ab.mkv"),
                            QStringLiteral("a?.mkv"),       QStringLiteral("a[b].mkv"),
                            QStringLiteral("a{b,c}.mkv"),   QStringLiteral("ac.mkv"),
                            QStringLiteral("a \\\"q\".mkv")};
    for (const QString& name : names)
        TestSupport::writeFile(m_remote + QLatin1Char('/') + name, name.toUtf8());
    const SFTPClient client(record());
    QStringList left = names;
    for (const QString& name :
         {QStringLiteral("a*.mkv"), QStringLiteral("a?.mkv"), QStringLiteral("a[b].mkv"),
          QStringLiteral("a{b,c}.mkv"), QStringLiteral("a \\\"q\".mkv")}) {
        // After each removal the folder's files are compared with the names still expected. ab.mkv
        // and ac.mkv are never removed, so they must survive every pattern-like name.
        const auto removed = remove(client, m_remote + QLatin1Char('/') + name);
        EXPECT_TRUE(removed.ok()) << name.toStdString() << ": "
                                  << (removed.ok() ? std::string() : removed.error().message.toStdString());
        left.removeOne(name);
        QStringList there = QDir(m_remote).entryList(QDir::Files);
        there.sort();
        QStringList expected = left;
        expected.sort();
        EXPECT_EQ(there, expected) << "after " << name.toStdString();
    }
    // A missing file and a folder are failures, and the folder stays.
    QDir().mkpath(m_remote + QStringLiteral("/Folder"));
    EXPECT_FALSE(remove(client, m_remote + QStringLiteral("/missing.mkv")).ok());
    EXPECT_FALSE(remove(client, m_remote + QStringLiteral("/Folder")).ok());
    EXPECT_TRUE(QFileInfo(m_remote + QStringLiteral("/Folder")).isDir());
}

// Upload into a folder keeps the local file name. Download into the not-yet-existing new/folder
// must create those folders and reports the local path it wrote.
TEST_F(SFTPClientTest, DownloadAndUploadOfFiftyMegabytesAreByteIdentical) {
    const QString local = makeFile(m_server.folder() + QStringLiteral("/local.bin"), 50 * 1024 * 1024);
    const SFTPClient client(record());
    const auto uploaded = upload(client, local, m_remote);
    ASSERT_TRUE(uploaded.ok()) << uploaded.error().message.toStdString();
    EXPECT_EQ(sha256(m_remote + QStringLiteral("/local.bin")), sha256(local));

    const QString back = m_server.folder() + QStringLiteral("/new/folder/back.bin");
    const auto downloaded = download(client, m_remote + QStringLiteral("/local.bin"), back);
    ASSERT_TRUE(downloaded.ok()) << downloaded.error().message.toStdString();
    EXPECT_EQ(downloaded.value(), back);
    EXPECT_EQ(sha256(back), sha256(local));
}

// The name mixes an apostrophe, double quotes and a backslash. It must survive upload, listing and
// download unchanged, along with the file's content.
TEST_F(SFTPClientTest, NamesWithQuotesAndBackslashesTravelIntact) {
    const QString name = QStringLiteral("it's \"odd\" \\ name.txt");
    const QString local = TestSupport::writeFile(m_server.folder() + QStringLiteral("/up/") + name, "quoted");
    const SFTPClient client(record());
    ASSERT_TRUE(upload(client, local, m_remote).ok());
    const auto listed = list(client, m_remote);
    ASSERT_TRUE(listed.ok());
    ASSERT_EQ(listed.value().size(), 1);
    EXPECT_EQ(listed.value()[0].name, name);
    const auto downloaded =
        download(client, listed.value()[0].path, m_server.folder() + QStringLiteral("/d/") + name);
    ASSERT_TRUE(downloaded.ok()) << downloaded.error().message.toStdString();
    QFile file(downloaded.value());
    file.open(QIODevice::ReadOnly);
    EXPECT_EQ(file.readAll(), QByteArray("quoted"));
}

TEST_F(SFTPClientTest, RefusalsComeBeforeAnyProcessStarts) {
    // A program that leaves a mark if it is ever started.
    const QString marker = m_server.folder() + QStringLiteral("/started");
    const QString program = TestSupport::writeFile(m_server.folder() + QStringLiteral("/marking-sftp"),
                                                   "#!/bin/sh\ntouch '" + marker.toUtf8() + "'\n");
    // Owner read and execute are enough for the /bin/sh script to run.
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    SFTPClient::setProgramForTesting(program);

    const struct {
        NetworkServer server;
        QString path;
        QString message;
    } cases[] = {
        {record(), m_remote + QStringLiteral("/a\nrm -rf b"),
         QStringLiteral("That file name has characters SFTP can't handle.")},
        {record(), m_remote + QStringLiteral("/a\rb"),
         QStringLiteral("That file name has characters SFTP can't handle.")},
        {record(QStringLiteral("-oProxyCommand=touch x")), m_remote,
         QStringLiteral("This server's address or user name isn't valid.")},
        {record(QStringLiteral("al ice")), m_remote,
         QStringLiteral("This server's address or user name isn't valid.")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errorOf(list(SFTPClient(c.server), c.path)), c.message);
        EXPECT_FALSE(QFile::exists(marker));
    }
}

// Each failure kind maps to its own sentence: nothing listening on the port, a missing remote
// folder, and a user the server does not let in.
TEST_F(SFTPClientTest, FailuresReadAsSentences) {
    const QString refused =
        QStringLiteral("The server refused the connection. Is SSH turned on, and is the port right?");
    NetworkServer closedPort = record();
    closedPort.port = SshServer::freePort();
    EXPECT_EQ(errorOf(list(SFTPClient(closedPort), m_remote)), refused);

    EXPECT_EQ(errorOf(list(SFTPClient(record()), m_remote + QStringLiteral("/missing"))),
              QStringLiteral("That folder or file doesn't exist on the server."));

    EXPECT_EQ(errorOf(list(SFTPClient(record(QStringLiteral("nobody"))), m_remote)),
              QStringLiteral("The server didn't accept the user name, password or SSH key."));
}

// A program that cannot start gives some non-empty error. With the resources folder moved away, a
// client given a password fails with the askpass-missing message. The real resources path is saved
// first and restored after.
TEST_F(SFTPClientTest, AProgramThatCannotStartOrAMissingAskpassFailsTheOperation) {
    SFTPClient::setProgramForTesting(m_server.folder() + QStringLiteral("/no-such-sftp"));
    const QString launchError = errorOf(list(SFTPClient(record()), m_remote));
    EXPECT_FALSE(launchError.isEmpty());
    EXPECT_NE(launchError, QStringLiteral("<succeeded>"));
    SFTPClient::setProgramForTesting(m_server.sftpWrapper());

    const QString resources = Paths::resources();
    Paths::setResourcesForTesting(m_server.folder() + QStringLiteral("/no-resources"));
    EXPECT_EQ(errorOf(list(SFTPClient(record(), QStringLiteral("pw")), m_remote)),
              QStringLiteral(
                  "The password helper is missing from QuorvaneConverter. Reinstall QuorvaneConverter."));
    Paths::setResourcesForTesting(resources);
}

TEST_F(SFTPClientTest, AChangedHostKeyIsRefusedWithTheWarning) {
    QString error;
    ASSERT_TRUE(m_server.forgeHostKey(&error)) << error.toStdString();
    EXPECT_EQ(errorOf(list(SFTPClient(record()), m_remote)),
              QStringLiteral(
                  "The server's identity changed since last time, so QuorvaneConverter didn't connect (this "
                  "can mean someone is impersonating it). If the server was reinstalled, remove its old key "
                  "with: ssh-keygen -R <address>"));
}

// The password holds a space, both quote kinds, $ and ;. The user is added only for this test,
// which is skipped when that is not possible.
TEST_F(SFTPClientTest, PasswordLoginThroughAskpass) {
    const QString password = QStringLiteral("p4ss w0rd \"'$;");
    QString error;
    if (!m_server.addPasswordUser(password, &error))
        GTEST_SKIP() << "password login not tested: " << error.toStdString();
    TestSupport::writeFile(m_server.passwordUserHome() + QStringLiteral("/Welcome.txt"), "hi");
    // "." lists the password user's home, and entry paths come back relative to it.
    const auto listed = list(SFTPClient(record(m_server.passwordUser()), password), QStringLiteral("."));
    ASSERT_TRUE(listed.ok()) << errorOf(listed).toStdString();
    ASSERT_EQ(listed.value().size(), 1);
    EXPECT_EQ(listed.value()[0].path, QStringLiteral("Welcome.txt"));

    EXPECT_EQ(errorOf(list(SFTPClient(record(m_server.passwordUser()), QStringLiteral("wrong")),
                           QStringLiteral("."))),
              QStringLiteral("The server didn't accept the user name, password or SSH key."));

    // The password reached no file: not the server's log, not ours, not the test's folders.
    for (const QString& root :
         {m_server.folder(), Paths::logFolder(), Paths::stateHome(), Paths::cacheHome()}) {
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly)) {
                EXPECT_FALSE(file.readAll().contains(password.toUtf8())) << file.fileName().toStdString();
            }
        }
    }
}

// Reads a /proc entry for a process. When the process is gone the open fails and the result is
// empty, which callers take as "not running".
QByteArray procFile(qint64 pid, const char* name) {
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// The children file lists child pids of the main thread, separated by spaces. simplified() trims
// the trailing space and newline, and empty pieces are skipped.
QList<qint64> children(qint64 pid) {
    QList<qint64> result;
    for (const QByteArray& child :
         procFile(pid, QByteArray("task/" + QByteArray::number(pid) + "/children").constData())
             .simplified()
             .split(' ')) {
        if (!child.isEmpty())
            result << child.toLongLong();
    }
    return result;
}

// The silent listener accepts the TCP connection but never answers, so ssh hangs. A pending
// connection shows ssh got that far before the process tree is checked.
TEST_F(SFTPClientTest, AStalledServerCanBeCancelledAndThePasswordStaysOffCommandLines) {
    // Accepts connections and never says a word.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    NetworkServer server = record();
    server.port = silent.serverPort();
    const QString password = QStringLiteral("s3cret-on-no-command-line");

    std::optional<SFTPResult<QList<SFTPEntry>>> result;
    SFTPOperation* operation =
        SFTPClient(server, password).list(m_remote, &m_context, [&result](const auto& r) { result = r; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return silent.hasPendingConnections(); }, kWait));
    const qint64 pid = operation->processId();
    ASSERT_GT(pid, 0);
    QList<qint64> processes{pid};
    processes << children(pid);
    // At least sftp itself plus the ssh it started.
    ASSERT_GE(processes.size(), 2) << "sftp should have started ssh";
    for (qint64 process : processes) {
        const QByteArray commandLine = procFile(process, "cmdline");
        EXPECT_FALSE(commandLine.isEmpty());
        // Command-line arguments are separated by NUL bytes; they are turned into spaces only for
        // the failure message.
        EXPECT_FALSE(commandLine.contains(password.toUtf8()))
            << QByteArray(commandLine).replace('\0', ' ').toStdString();
    }
    // It travels in the environment, to the askpass program only.
    EXPECT_TRUE(procFile(pid, "environ").contains("HALCYRIN_ASKPASS=" + password.toUtf8()));

    // Cancelling must still deliver one result, an error marked cancelled.
    operation->cancel();
    ASSERT_TRUE(TestSupport::waitFor([&] { return result.has_value(); }, kWait));
    ASSERT_FALSE(result->ok());
    EXPECT_TRUE(result->error().cancelled);
    // The whole process group is gone, ssh included.
    EXPECT_TRUE(TestSupport::waitFor([&] {
        // A process counts as gone when its cmdline file is missing or empty.
        for (qint64 process : processes) {
            if (QFile::exists(QStringLiteral("/proc/%1/cmdline").arg(process)) &&
                !procFile(process, "cmdline").isEmpty())
                return false;
        }
        return true;
    }));
}

// Destroying the context passed to list must end the process and suppress the callback.
TEST_F(SFTPClientTest, DestroyingTheContextKillsTheProcessAndDropsTheAnswer) {
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    NetworkServer server = record();
    server.port = silent.serverPort();
    bool answered = false;
    auto context = std::make_unique<QObject>();
    SFTPOperation* operation =
        SFTPClient(server).list(m_remote, context.get(), [&answered](const auto&) { answered = true; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return silent.hasPendingConnections(); }, kWait));
    const qint64 pid = operation->processId();
    ASSERT_GT(pid, 0);
    context.reset();
    EXPECT_TRUE(TestSupport::waitFor([&] { return procFile(pid, "cmdline").isEmpty(); }));
    // A further 200 ms of event processing, so an answer queued after the kill would have had time
    // to arrive.
    TestSupport::waitFor([] { return false; }, 200);
    EXPECT_FALSE(answered);
}

// Askpass gets the prompt as its argument and must print only the variable's value plus a newline
// to standard output. Without the variable it exits non-zero and prints nothing.
TEST_F(SFTPClientTest, AskpassPrintsThePasswordAndNothingElse) {
    QProcess askpass;
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("HALCYRIN_ASKPASS"), QStringLiteral("pä ss\"word"));
    askpass.setProcessEnvironment(environment);
    askpass.start(SFTPClient::askpass(), {QStringLiteral("user@host's password: ")});
    ASSERT_TRUE(askpass.waitForFinished(10000));
    EXPECT_EQ(askpass.exitCode(), 0);
    EXPECT_EQ(askpass.readAllStandardOutput(), QStringLiteral("pä ss\"word\n").toUtf8());
    EXPECT_TRUE(askpass.readAllStandardError().isEmpty());

    askpass.setProcessEnvironment(QProcessEnvironment());
    askpass.start(SFTPClient::askpass(), {});
    ASSERT_TRUE(askpass.waitForFinished(10000));
    EXPECT_NE(askpass.exitCode(), 0);
    // readAll reads the current channel, standard output, which must stay empty on failure.
    EXPECT_TRUE(askpass.readAll().isEmpty());
}

// A name lookup would ask the machine's name server: it runs inside a namespace of its own, whose
// name server knows no name.
TEST(SFTPClientNamesTest, AnUnknownServerNameIsNotFound) {
    // The helper test is run inside its own network namespace. -1 with a reason means no namespace
    // could be made, so the test is skipped; 0 means the helper passed.
    QString why;
    const int result =
        NetNamespace::runHelper(QStringLiteral("SFTPClientNamesTest.InNamespaceUnknownName"), &why);
    if (result == -1 && !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    EXPECT_EQ(result, 0);
}

TEST(SFTPClientNamesTest, InNamespaceUnknownName) {
    if (!NetNamespace::isHelper())
        GTEST_SKIP() << "runs inside the namespace made by AnUnknownServerNameIsNotFound";
    QString error;
    ASSERT_TRUE(NetNamespace::setUp(&error)) << error.toStdString();
    QObject context;
    ASSERT_TRUE(NetNamespace::answerNoNames(&context, &error)) << error.toStdString();
    SshServer server;
    ASSERT_TRUE(server.start(&error)) << error.toStdString();
    SFTPClient::setProgramForTesting(server.sftpWrapper());

    NetworkServer unknown;
    unknown.kind = NetworkServerKind::sftp;
    unknown.host = QStringLiteral("no-such-server.invalid");
    unknown.user = SshServer::currentUser();
    std::optional<SFTPResult<QList<SFTPEntry>>> result;
    SFTPClient(unknown).list(QStringLiteral("."), &context, [&result](const auto& r) { result = r; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return result.has_value(); }, kWait));
    ASSERT_FALSE(result->ok());
    EXPECT_EQ(result->error().message, QStringLiteral("That server name couldn't be found."));
    // Clears the process-wide program setting that was set at 829.
    SFTPClient::setProgramForTesting(QString());
}

} // namespace
