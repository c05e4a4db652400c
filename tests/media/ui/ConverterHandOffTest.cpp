/*
 * Tests handing a file from the player to the converter program: over the session D-Bus when a
 * service answers, otherwise by starting the program found on PATH. Both tests skip when a
 * converter is already on the bus, so test files never reach it. The first test registers a
 * recording object under the converter's service and path on a second bus connection. It then
 * checks the ConvertFiles call and the inputs that convert refuses with a sentence. The second
 * puts a shell script on PATH that writes down the arguments it receives.
 */
#include "media/ui/ConverterHandOff.h"
#include "media/entries/LocalPath.h"

#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Stands in for the converter on the test's session bus: records each call and answers it.
class FakeConverter : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }

    // Records each call and sends an empty reply so the caller's call completes. Returning true
    // marks the message as handled.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        calls.append({message.interface(), message.member(), message.arguments()});
        connection.send(message.createReply());
        return true;
    }

    struct Call {
        QString interface;
        QString member;
        QVariantList arguments;
    };
    QList<Call> calls;
};

// The converter is nowhere on the bus (a developer's own converter must not get test files).
bool converterOnTheBus(const QDBusConnection& bus) {
    QDBusConnectionInterface* names = bus.interface();
    // A converter that can only be activated would also be started by a call, so it counts as
    // present too.
    return names->isServiceRegistered(ConverterHandOff::service).value() ||
           names->activatableServiceNames().value().contains(ConverterHandOff::service);
}

QString someFile(const QTemporaryDir& folder) {
    // The space in the name checks that it survives both the URL and the program arguments.
    const QString path = folder.filePath(QStringLiteral("clip one.mov"));
    TestSupport::writeFile(path, QByteArray(32, '\0'));
    return path;
}

} // namespace

TEST(ConverterHandOffTest, HandsTheFileToTheConverterOverDBus) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        GTEST_SKIP() << "no session bus (run the tests under dbus-run-session)";
    if (converterOnTheBus(bus))
        GTEST_SKIP() << "a converter answers on this session bus";
    // The fake listens on a connection of its own, as the converter would.
    QDBusConnection converterBus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-converter"));
    ASSERT_TRUE(converterBus.isConnected());
    FakeConverter fake;
    ASSERT_TRUE(converterBus.registerVirtualObject(ConverterHandOff::path, &fake));
    ASSERT_TRUE(converterBus.registerService(ConverterHandOff::service));

    QTemporaryDir folder;
    const QString file = someFile(folder);
    ConverterHandOff::convert(QUrl::fromLocalFile(file));
    ASSERT_TRUE(TestSupport::waitFor([&] { return !fake.calls.isEmpty(); }));
    const FakeConverter::Call& call = fake.calls.first();
    EXPECT_EQ(call.interface, ConverterHandOff::service);
    EXPECT_EQ(call.member, QStringLiteral("ConvertFiles"));
    ASSERT_EQ(call.arguments.size(), 1);
    EXPECT_EQ(call.arguments.first().toStringList(), QStringList{QUrl::fromLocalFile(file).toString()});

    // A server stream is not handed over, nor a file whose name the converter could not read as
    // text: the player says why instead.
    EXPECT_FALSE(ConverterHandOff::convert(QUrl(QStringLiteral("http://127.0.0.1:1/stream.m3u8"))));
    const QByteArray latin1 = QFile::encodeName(folder.path()) + "/caf\xe9.mov";
    EXPECT_EQ(
        ConverterHandOff::convert(LocalPath::fromBytes(latin1).url()),
        QStringLiteral("This file's name uses an encoding this system can't read. Rename it to convert it."));
    EXPECT_FALSE(ConverterHandOff::convert(QUrl::fromLocalFile(file)));
    ASSERT_TRUE(TestSupport::waitFor([&] { return fake.calls.size() == 2; }));
    EXPECT_EQ(fake.calls.last().arguments.first().toStringList(),
              QStringList{QUrl::fromLocalFile(file).toString()});

    converterBus.unregisterService(ConverterHandOff::service);
    converterBus.unregisterObject(ConverterHandOff::path);
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-converter"));
}

TEST(ConverterHandOffTest, WithoutAnAnswerStartsTheConverterProgram) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && converterOnTheBus(bus))
        GTEST_SKIP() << "a converter answers on this session bus";
    // A stand-in program on the PATH writes down what it was given.
    QTemporaryDir programs;
    const QString stub = programs.filePath(QStringLiteral("quorvane-converter"));
    const QString given = programs.filePath(QStringLiteral("given.txt"));
    // The script writes each argument on its own line to a temporary file and then renames it.
    // given.txt therefore appears only once it is whole.
    TestSupport::writeFile(stub, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"" +
                                     QFile::encodeName(given) + "\"\n");
    ASSERT_TRUE(QFile::setPermissions(stub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(programs.path()) + ':' + path);
    EXPECT_EQ(ConverterHandOff::program(), stub);

    QTemporaryDir folder;
    const QString file = someFile(folder);
    ConverterHandOff::convert(QUrl::fromLocalFile(file));
    const bool started = TestSupport::waitFor([&] { return QFile::exists(given); });
    // PATH is restored before the assertion so a failure doesn't leave it changed for later tests.
    qputenv("PATH", path);
    ASSERT_TRUE(started);
    // The program gets the plain local path, not a file URL.
    EXPECT_EQ(TestSupport::readFile(given), QFile::encodeName(file) + '\n');
}
