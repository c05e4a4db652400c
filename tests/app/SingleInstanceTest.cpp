/*
 * Checks the single-instance channel: how arguments become absolute addresses, how raw argument
 * bytes survive the trip through text, that only one instance listens on the socket, that a
 * leftover socket does not block the next instance, and a real hand-over from a second process.
 * That second process is this same test binary started again with a gtest filter that selects only
 * SingleInstanceHelper.SecondLaunchHandsOver. Environment variables carry the runtime folder, the
 * newline-joined arguments and the working folder to it. The helper skips itself in a normal run,
 * where the runtime variable is unset.
 */
#include "app/SingleInstance.h"
#include "app/ConverterAppDelegate.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// The second launch runs in a second process: this test executable started again with only the
// helper test selected, which hands its files over exactly as main() does.
const char* const kHelperFolder = "QC_SECOND_LAUNCH_RUNTIME";
const char* const kHelperArguments = "QC_SECOND_LAUNCH_ARGUMENTS";
const char* const kHelperWorkingFolder = "QC_SECOND_LAUNCH_CWD";

// Returns the helper's exit code, which is 0 only when its hand-over succeeded, or -1 if it did
// not exit normally. An empty argument list is sent as an empty string, which the helper reads
// back as no arguments at all.
int runSecondLaunch(const QStringList& arguments, const QString& workingFolder) {
    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kHelperFolder), qEnvironmentVariable("XDG_RUNTIME_DIR"));
    environment.insert(QString::fromLatin1(kHelperArguments), arguments.join(QLatin1Char('\n')));
    environment.insert(QString::fromLatin1(kHelperWorkingFolder), workingFolder);
    second.setProcessEnvironment(environment);
    second.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=SingleInstanceHelper.SecondLaunchHandsOver")});
    // The first instance must keep answering while the second one waits for its receipt.
    EXPECT_TRUE(TestSupport::waitFor([&] { return second.state() == QProcess::NotRunning; }, 60000));
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
}

} // namespace

// Copies the parent's XDG_RUNTIME_DIR before handing over, so both processes compute the same
// socket path. The assertion's outcome decides the helper's exit code, which runSecondLaunch
// reports to the parent.
TEST(SingleInstanceHelper, SecondLaunchHandsOver) {
    const QString runtime = qEnvironmentVariable(kHelperFolder);
    if (runtime.isEmpty())
        GTEST_SKIP()
            << "runs only as the second process of SingleInstance.SecondProcessHandsItsFilesToTheFirst";
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    const QString joined = qEnvironmentVariable(kHelperArguments);
    const QStringList arguments = joined.isEmpty() ? QStringList() : joined.split(QLatin1Char('\n'));
    ASSERT_TRUE(ConverterAppDelegate::handOverToRunningInstance(arguments,
                                                                qEnvironmentVariable(kHelperWorkingFolder)));
}

TEST(SingleInstance, ArgumentsBecomeAbsoluteAddresses) {
    const QStringList addresses = SingleInstance::addressesFromArguments(
        {QStringLiteral("clip.mp4"), QStringLiteral("/data/song.mp3"),
         QStringLiteral("file:///data/a%20b.png"), QStringLiteral("https://quorvane.example/x.mp4"),
         QStringLiteral("sub/odd:name.mov"), QString()},
        QStringLiteral("/home/someone/Movies"));
    EXPECT_EQ(
        addresses,
        (QStringList{
            QStringLiteral("file:///home/someone/Movies/clip.mp4"), QStringLiteral("file:///data/song.mp3"),
            QUrl(QStringLiteral("file:///data/a%20b.png")).toString(),
            QStringLiteral("https://quorvane.example/x.mp4"),
            QUrl::fromLocalFile(QStringLiteral("/home/someone/Movies/sub/odd:name.mov")).toString()}));
}

// Each row goes through argumentsFromBytes. A row with an empty path must come back as exactly its
// text; every other row is passed on to addressesFromArguments with a different folder and
// compared byte for byte after the percent encoding is undone. Using "/elsewhere" there shows the
// relative rows were already resolved against `folder` in the first step, the "sub/.." row shows
// that step also removes the "..", and the "%41" row shows a literal percent sign is kept, not
// decoded.
TEST(SingleInstance, NamesThatDoNotDecodeKeepTheirBytesAsAddresses) {
    const QByteArray folder("/home/someone/Vid\xe9os");
    const struct {
        QByteArray argument;
        // The path the address names, or the text passed on as it is.
        QByteArray path;
        QString text;
    } rows[] = {
        {"clip.mp4", {}, QStringLiteral("clip.mp4")},
        {"caf\xc3\xa9.mp4", {}, QStringLiteral("café.mp4")},
        {"caf\xe9.mp4", folder + "/caf\xe9.mp4", {}},
        {"/data/%41 b\xff.png", "/data/%41 b\xff.png", {}},
        {"sub/../x\xe9#1.mkv", folder + "/x\xe9#1.mkv", {}},
    };
    for (const auto& row : rows) {
        const QStringList text = SingleInstance::argumentsFromBytes({row.argument}, folder);
        ASSERT_EQ(text.size(), 1);
        if (row.path.isEmpty()) {
            EXPECT_EQ(text.first(), row.text);
            continue;
        }
        // Through the hand-over's text and back, every byte is still there.
        const QStringList addresses =
            SingleInstance::addressesFromArguments(text, QStringLiteral("/elsewhere"));
        ASSERT_EQ(addresses.size(), 1);
        const QUrl url(addresses.first());
        EXPECT_TRUE(url.isLocalFile()) << addresses.first().toStdString();
        EXPECT_EQ(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()), row.path)
            << addresses.first().toStdString();
    }
}

// While `first` holds the socket, a second listen on the same path fails; the path is also checked
// to lie under XDG_RUNTIME_DIR.
TEST(SingleInstance, OnlyOneListens) {
    SingleInstance first;
    ASSERT_TRUE(first.listen());
    EXPECT_TRUE(SingleInstance::socketPath().startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR")));
    SingleInstance second;
    EXPECT_FALSE(second.listen());
}

// With no listener, handOver gives up within its 500 ms limit and reports failure.
TEST(SingleInstance, NobodyListeningMeansNoHandOver) {
    EXPECT_FALSE(SingleInstance::handOver({QStringLiteral("file:///tmp/a.png")}, 500));
    // A socket left behind by an instance that has gone does not block the next one.
    {
        SingleInstance gone;
        ASSERT_TRUE(gone.listen());
    }
    SingleInstance next;
    EXPECT_TRUE(next.listen());
}

// The first instance lives in this process and emits `received` once for each hand-over, with that
// launch's addresses. "clip one.mp4" is resolved against the helper's working folder, and the
// space is encoded the way QUrl::fromLocalFile encodes it.
TEST(SingleInstance, SecondProcessHandsItsFilesToTheFirst) {
    SingleInstance first;
    ASSERT_TRUE(first.listen());
    QSignalSpy received(&first, &SingleInstance::received);

    EXPECT_EQ(
        runSecondLaunch({QStringLiteral("clip one.mp4"), QStringLiteral("https://quorvane.example/x.mp4"),
                         QStringLiteral("/abs/song.mp3")},
                        QStringLiteral("/home/someone")),
        0);
    ASSERT_TRUE(TestSupport::waitFor([&] { return received.size() == 1; }, 5000));
    EXPECT_EQ(received.at(0).at(0).toStringList(),
              (QStringList{QUrl::fromLocalFile(QStringLiteral("/home/someone/clip one.mp4")).toString(),
                           QStringLiteral("https://quorvane.example/x.mp4"),
                           QStringLiteral("file:///abs/song.mp3")}));

    // A launch without files still reaches the first instance, which shows its window again.
    EXPECT_EQ(runSecondLaunch({}, QStringLiteral("/")), 0);
    ASSERT_TRUE(TestSupport::waitFor([&] { return received.size() == 2; }, 5000));
    EXPECT_TRUE(received.at(1).at(0).toStringList().isEmpty());
}

// Two connections, each sending one 12-byte frame that the server must refuse: after each one it
// closes the connection, which the client sees as UnconnectedState, and `received` stays empty.
TEST(SingleInstance, GarbageOnTheSocketIsDropped) {
    SingleInstance first;
    ASSERT_TRUE(first.listen());
    QSignalSpy received(&first, &SingleInstance::received);
    QLocalSocket socket;
    socket.connectToServer(SingleInstance::socketPath());
    ASSERT_TRUE(socket.waitForConnected(2000));
    // A length far over the limit, then a frame with the wrong magic.
    socket.write(QByteArray("\xff\xff\xff\xff garbage", 12));
    socket.flush();
    EXPECT_TRUE(TestSupport::waitFor([&] { return socket.state() == QLocalSocket::UnconnectedState; }, 5000));
    EXPECT_EQ(received.size(), 0);

    QLocalSocket wrong;
    wrong.connectToServer(SingleInstance::socketPath());
    ASSERT_TRUE(wrong.waitForConnected(2000));
    wrong.write(QByteArray("\x00\x00\x00\x08"
                           "ABCDEFGH",
                           12));
    wrong.flush();
    EXPECT_TRUE(TestSupport::waitFor([&] { return wrong.state() == QLocalSocket::UnconnectedState; }, 5000));
    EXPECT_EQ(received.size(), 0);
}
