/*
 * Tests for the UserDefaults settings store and the MediaApp identity. The shared media() store is
 * checked for its file under XDG_CONFIG_HOME and for typed values that survive reopening. Other
 * tests check neutral reads of wrong types, sync picking up another instance's writes, and
 * transaction() keeping every append when two processes of the suite write the same list at once;
 * the second process is this binary rerun on the UserDefaultsHelper test. The MediaApp test ends
 * by calling declare, so it changes process-wide identity for any later test.
 */
#include "common/UserDefaults.h"
#include "common/MediaApp.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QThread>

#include <gtest/gtest.h>

TEST(UserDefaultsTest, MediaStoreIsTheSuitesSharedDomain) {
    UserDefaults& store = UserDefaults::media();
    // Writing a value first makes sure the backing file exists on disk before the existence check
    // below.
    store.setValue(QStringLiteral("fx.converter.quality"), QStringLiteral("best"));
    EXPECT_EQ(QDir::cleanPath(store.fileName()),
              QDir::cleanPath(qEnvironmentVariable("XDG_CONFIG_HOME") +
                              QStringLiteral("/Halcyrin/org.halcyrin.Halcyrin.conf")));
    EXPECT_TRUE(QFileInfo::exists(store.fileName()));
}

// Each value is written by one instance, which is destroyed at the closing brace; a second
// instance on the same path then reads the values back, so the types must survive the file and not
// just memory.
TEST(UserDefaultsTest, ValuesKeepTheirTypesAcrossReopening) {
    const QString path = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/typed.conf");
    {
        UserDefaults store(path);
        store.setValue(QStringLiteral("flag"), true);
        store.setValue(QStringLiteral("count"), 10);
        store.setValue(QStringLiteral("ratio"), 4.5);
        store.setValue(QStringLiteral("text"), QStringLiteral("true"));
        // A text shaped like a type tag must come back as the very same text, not as a boolean.
        store.setValue(QStringLiteral("tagged"), QStringLiteral("typed:bool:true"));
        // The explicit length of 9 keeps the embedded NUL and the trailing x: 7 characters of
        // JSON, then the NUL, then x.
        store.setData(QStringLiteral("blob"), QByteArray("{\"a\":1}\0x", 9));
        // A single-element list whose only element holds a comma must not be split into two on
        // reading.
        store.setStringArray(QStringLiteral("one"), {QStringLiteral("only, with comma")});
        store.setStringArray(QStringLiteral("many"), {QStringLiteral("a"), QStringLiteral("b")});
        store.setMap(QStringLiteral("map"), {{QStringLiteral("k"), 3}});
        store.setNumbers(QStringLiteral("bands"), {0.5, -3, 12});
    }
    UserDefaults store(path);
    EXPECT_EQ(store.value(QStringLiteral("flag")).typeId(), QMetaType::Bool);
    EXPECT_TRUE(store.boolean(QStringLiteral("flag")));
    EXPECT_EQ(store.integer(QStringLiteral("count")), 10);
    EXPECT_DOUBLE_EQ(store.number(QStringLiteral("ratio")), 4.5);
    // A text that reads like a boolean stays a text.
    EXPECT_FALSE(store.boolean(QStringLiteral("text")));
    EXPECT_EQ(store.string(QStringLiteral("text")), QStringLiteral("true"));
    EXPECT_EQ(store.string(QStringLiteral("tagged")), QStringLiteral("typed:bool:true"));
    EXPECT_EQ(store.data(QStringLiteral("blob")), QByteArray("{\"a\":1}\0x", 9));
    EXPECT_EQ(store.stringArray(QStringLiteral("one")), QStringList{QStringLiteral("only, with comma")});
    EXPECT_EQ(store.stringArray(QStringLiteral("many")), (QStringList{"a", "b"}));
    EXPECT_EQ(store.map(QStringLiteral("map")).value(QStringLiteral("k")).toInt(), 3);
    EXPECT_EQ(store.numbers(QStringLiteral("bands")), (QList<double>{0.5, -3, 12}));
}

// Reading a key through the wrong typed getter gives false, 0 or an empty value instead of a
// conversion, and an absent key reads as an empty string.
TEST(UserDefaultsTest, WrongTypesReadAsNeutralValues) {
    UserDefaults store(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/neutral.conf"));
    store.setValue(QStringLiteral("text"), QStringLiteral("hello"));
    EXPECT_FALSE(store.boolean(QStringLiteral("text")));
    EXPECT_EQ(store.number(QStringLiteral("text")), 0);
    EXPECT_TRUE(store.data(QStringLiteral("text")).isEmpty());
    EXPECT_TRUE(store.map(QStringLiteral("text")).isEmpty());
    EXPECT_TRUE(store.numbers(QStringLiteral("text")).isEmpty());
    EXPECT_TRUE(store.string(QStringLiteral("absent")).isEmpty());
    // Storing an invalid QVariant removes the key rather than storing an empty value.
    store.setValue(QStringLiteral("text"), QVariant());
    EXPECT_FALSE(store.contains(QStringLiteral("text")));
}

// Two instances on one file: the later write, from the other instance, wins once the first
// instance calls sync.
TEST(UserDefaultsTest, AnotherProcessesChangesAreSeenAfterSync) {
    const QString path = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/shared.conf");
    UserDefaults mine(path);
    UserDefaults theirs(path);
    mine.setValue(QStringLiteral("fx.player.eqOn"), false);
    theirs.setValue(QStringLiteral("fx.player.eqOn"), true);
    mine.sync();
    EXPECT_TRUE(mine.boolean(QStringLiteral("fx.player.eqOn")));
}

namespace {

// Adds `name` to the shared list in one read-change-write.
void append(const QString& name) {
    // Reading, appending and writing all happen inside one transaction, so a write from another
    // process cannot land between the read and the write.
    UserDefaults& store = UserDefaults::media();
    store.transaction([&] {
        QStringList list = store.stringArray(QStringLiteral("test.list"));
        list.append(name);
        store.setStringArray(QStringLiteral("test.list"), list);
    });
}

} // namespace

TEST(UserDefaultsHelper, AppendsFifty) {
    // Outside the parent test this helper is skipped, so a plain run of the suite does not append
    // fifty entries to the shared list.
    if (!TestSupport::joinParentSettings())
        GTEST_SKIP() << "runs only as the second process of TransactionsOfTwoProcessesLoseNothing";
    for (int i = 0; i < 50; ++i) {
        append(QStringLiteral("theirs %1").arg(i));
        QThread::msleep(5); // so that the two processes' changes interleave
    }
}

// Each process appends 50 distinct names, so 100 entries with 100 different values means no append
// was lost or doubled.
TEST(UserDefaultsTest, TransactionsOfTwoProcessesLoseNothing) {
    // Two processes of the suite change one stored list at the same time, each from what it read.
    UserDefaults::media().remove(QStringLiteral("test.list"));
    QProcess other;
    // The helper runs as a second process that executes only UserDefaultsHelper.AppendsFifty
    // against the same shared store.
    TestSupport::startHelperTest(other, QStringLiteral("UserDefaultsHelper.AppendsFifty"));
    ASSERT_TRUE(other.waitForStarted());
    // Until the other process has begun: then both write at once.
    ASSERT_TRUE(TestSupport::waitFor(
        [] {
            // Sync is needed on every poll so this process sees the other process's first append
            // on disk.
            UserDefaults::media().sync();
            return !UserDefaults::media().stringArray(QStringLiteral("test.list")).isEmpty();
        },
        60000));
    for (int i = 0; i < 50; ++i) {
        append(QStringLiteral("mine %1").arg(i));
        QThread::msleep(5);
    }
    // The helper gets up to 120 seconds and must exit with code 0, meaning its own test passed or
    // was not skipped by an error.
    ASSERT_TRUE(other.waitForFinished(120000));
    ASSERT_EQ(other.exitCode(), 0);
    // A final sync picks up the helper's last writes before counting.
    UserDefaults::media().sync();
    const QStringList list = UserDefaults::media().stringArray(QStringLiteral("test.list"));
    EXPECT_EQ(list.size(), 100);
    EXPECT_EQ(QSet<QString>(list.begin(), list.end()).size(), 100);
}

// Before any declare the app reads as QuorvaneConverter with the Settings place; declaring the
// Halcyrin id switches the place to Media.
TEST(MediaAppTest, IdentityAndSettingsPlace) {
    EXPECT_EQ(MediaApp::halcyrinID, QStringLiteral("org.halcyrin.Halcyrin"));
    EXPECT_EQ(MediaApp::name(), QStringLiteral("QuorvaneConverter"));
    EXPECT_FALSE(MediaApp::isHalcyrin());
    EXPECT_EQ(MediaApp::settingsPlace(), QStringLiteral("Settings"));

    MediaApp::declare(MediaApp::halcyrinID, QStringLiteral("Halcyrin"));
    EXPECT_TRUE(MediaApp::isHalcyrin());
    EXPECT_EQ(MediaApp::settingsPlace(), QStringLiteral("Media"));

    // Declaring an empty id clears the Halcyrin identity, but the empty name does not replace the
    // name set before, so it stays Halcyrin.
    MediaApp::declare(QString(), QString());
    EXPECT_FALSE(MediaApp::isHalcyrin());
    EXPECT_EQ(MediaApp::name(), QStringLiteral("Halcyrin"));
}
