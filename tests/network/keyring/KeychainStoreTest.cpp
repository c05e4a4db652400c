// The keyring store against a real gnome-keyring daemon, started here in a private D-Bus session
// with its keyrings in this test's own data folder and unlocked with a test password.
#include "network/keyring/KeychainStore.h"

#include "support/PrivateSessionBus.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <libsecret/secret.h>

#include <gtest/gtest.h>

namespace {

// Shares one private bus and one keyring daemon across all its tests through the static pointers;
// SetUpTestSuite fills them once, TearDownTestSuite releases them, and each test's SetUp turns
// whatever set-up left in s_missing or s_skip into a skip or a failure.
class KeychainStoreTest : public ::testing::Test {
protected:
    // The order matters: the bus must be up before the daemon starts so the daemon registers on
    // it, and the daemon must have its password before the probe can write. Every early return
    // leaves a reason in s_missing or s_skip for SetUp to act on.
    static void SetUpTestSuite() {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
        // Both programs must be found; a missing one is the only outcome that skips the tests
        // instead of failing them.
        if (daemon.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
            s_missing = "gnome-keyring and dbus are not installed";
            return;
        }
        // Only the daemon started below may answer for the Secret Service.
        s_bus = new PrivateSessionBus(PrivateSessionBus::Activation::None);
        QString why;
        if (!s_bus->start(&why)) {
            s_skip = "the private D-Bus session did not start";
            return;
        }
        s_keyring = new QProcess;
        // With --unlock the daemon reads the keyring password from its standard input, and
        // --foreground keeps it a child of this process so kill() can stop it.
        s_keyring->start(daemon, {QStringLiteral("--unlock"), QStringLiteral("--foreground"),
                                  QStringLiteral("--components=secrets")});
        if (!s_keyring->waitForStarted(10000)) {
            s_skip = "gnome-keyring-daemon did not start";
            return;
        }
        // Closing the write channel after the password ends the daemon's input, so it stops
        // waiting for more.
        s_keyring->write("test-keyring-password");
        s_keyring->closeWriteChannel();
        // A store named "Probe" keeps its item apart from the services the tests count.
        const KeychainStore probe(QStringLiteral("Probe"));
        // Each attempt writes again, since writes made while the daemon is still setting up may be
        // lost; it keeps trying for up to 20000 ms.
        const bool ready = TestSupport::waitFor(
            [&] {
                probe.set(QStringLiteral("ready"), QStringLiteral("probe"));
                return probe.get(QStringLiteral("probe")) == QStringLiteral("ready");
            },
            20000);
        // Removed whether or not the probe succeeded, so no probe item stays in the keyring.
        probe.remove(QStringLiteral("probe"));
        if (!ready) {
            s_skip = "the keyring did not answer";
            // The daemon's error output goes to stderr to show why it did not answer.
            fprintf(stderr, "keyring: %s\n", s_keyring->readAllStandardError().constData());
        }
    }

    // The daemon is killed and reaped before its QProcess is deleted, and before the bus it is
    // registered on goes away; both pointers go back to null.
    static void TearDownTestSuite() {
        if (s_keyring) {
            s_keyring->kill();
            s_keyring->waitForFinished(5000);
        }
        delete s_keyring;
        s_keyring = nullptr;
        delete s_bus;
        s_bus = nullptr;
    }

    void SetUp() override {
        // Checked before s_skip, so missing tools always skip rather than fail.
        if (s_missing)
            GTEST_SKIP() << s_missing;
        if (s_skip)
            FAIL() << s_skip;
    }

    // Every item of `service` and `account`, however many there are.
    static int count(const QString& service, const QString& account) {
        // SECRET_SEARCH_ALL returns every matching item, not just the first, so a duplicate shows
        // up as a count of 2. On an error the list is null and g_list_length gives 0.
        GError* error = nullptr;
        GList* items = secret_password_search_sync(KeychainStore::schema(), SECRET_SEARCH_ALL, nullptr,
                                                   &error, "service", service.toUtf8().constData(), "account",
                                                   account.toUtf8().constData(), nullptr);
        if (error)
            g_error_free(error);
        const int n = int(g_list_length(items));
        // Each list element holds an object reference; g_list_free_full drops them all and frees
        // the list.
        g_list_free_full(items, g_object_unref);
        return n;
    }

    // Skips where the keyring is not installed; every other set-up failure fails the tests.
    static inline const char* s_missing = nullptr;
    // Any set-up failure other than missing tools; SetUp fails each test with this text.
    static inline const char* s_skip = nullptr;
    static inline PrivateSessionBus* s_bus = nullptr;
    static inline QProcess* s_keyring = nullptr;
};

// A second set on the same account must replace the item, not add one; count() checks this through
// libsecret directly, not through the store.
TEST_F(KeychainStoreTest, SettingTwiceLeavesOneItemHoldingTheSecondValue) {
    const KeychainStore store(QStringLiteral("Halcyrin Network Servers"));
    const QString account = QStringLiteral("0E6D3B8A-3C1B-4F55-9B9C-2C1D9F0A7B11");
    store.set(QStringLiteral("first"), account);
    store.set(QStringLiteral("second"), account);
    EXPECT_EQ(store.get(account), QStringLiteral("second"));
    EXPECT_EQ(count(store.service(), account), 1);
    // After remove, neither the store nor a direct search finds anything.
    store.remove(account);
    EXPECT_EQ(store.get(account), std::nullopt);
    EXPECT_EQ(count(store.service(), account), 0);
}

// One account is overwritten round after round, so each get also checks that the previous password
// was replaced.
TEST_F(KeychainStoreTest, PasswordsComeBackUnchanged) {
    const KeychainStore store(QStringLiteral("Halcyrin Network Servers"));
    const QString cases[] = {
        QStringLiteral("pässwörd 🔑 密码"),
        QStringLiteral(" spaces and \"quotes\" and \\ "),
        QStringLiteral("line\nbreak"),
        QString(QStringLiteral("nul")) + QChar(0) + QStringLiteral("inside"),
        QStringLiteral("x"),
    };
    for (const QString& password : cases) {
        store.set(password, QStringLiteral("account"));
        EXPECT_EQ(store.get(QStringLiteral("account")), password) << password.toStdString();
    }
    store.remove(QStringLiteral("account"));
}

// The same account under two service names stays two items; removing one leaves the other
// readable.
TEST_F(KeychainStoreTest, ServicesAreKeptApart) {
    const KeychainStore servers(QStringLiteral("Halcyrin Network Servers"));
    const KeychainStore other(QStringLiteral("Some Other Store"));
    servers.set(QStringLiteral("for servers"), QStringLiteral("same"));
    other.set(QStringLiteral("for the other"), QStringLiteral("same"));
    EXPECT_EQ(servers.get(QStringLiteral("same")), QStringLiteral("for servers"));
    EXPECT_EQ(other.get(QStringLiteral("same")), QStringLiteral("for the other"));
    other.remove(QStringLiteral("same"));
    EXPECT_EQ(servers.get(QStringLiteral("same")), QStringLiteral("for servers"));
    EXPECT_EQ(other.get(QStringLiteral("same")), std::nullopt);
    servers.remove(QStringLiteral("same"));
}

// A read of an absent item gives std::nullopt, and removing one is not an error and changes
// nothing.
TEST_F(KeychainStoreTest, AMissingItemGivesNoneAndRemovingItIsHarmless) {
    const KeychainStore store(QStringLiteral("Halcyrin Network Servers"));
    EXPECT_EQ(store.get(QStringLiteral("never-stored")), std::nullopt);
    store.remove(QStringLiteral("never-stored"));
    EXPECT_EQ(store.get(QStringLiteral("never-stored")), std::nullopt);
}

// The asynchronous overloads take a context and a callback; the two sets pass none, and the get is
// queued after them, so reading "two" shows the calls ran in the order made.
TEST_F(KeychainStoreTest, AsynchronousCallsKeepTheirOrderAndAnswerOnTheCallersThread) {
    const KeychainStore store(QStringLiteral("Halcyrin Network Servers"));
    QObject context;
    // The outer optional says whether the callback ran, the inner one holds its answer.
    std::optional<std::optional<QString>> answer;
    QThread* answeredOn = nullptr;
    store.set(QStringLiteral("one"), QStringLiteral("async"), nullptr, {});
    store.set(QStringLiteral("two"), QStringLiteral("async"), nullptr, {});
    store.get(QStringLiteral("async"), &context, [&](std::optional<QString> password) {
        answer = password;
        answeredOn = QThread::currentThread();
    });
    ASSERT_TRUE(TestSupport::waitFor([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, QStringLiteral("two"));
    EXPECT_EQ(answeredOn, QThread::currentThread());

    bool removed = false;
    store.remove(QStringLiteral("async"), &context, [&] { removed = true; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return removed; }));
    EXPECT_EQ(count(store.service(), QStringLiteral("async")), 0);
}

TEST_F(KeychainStoreTest, ALockedKeyringReadsAsNoPassword) {
    const KeychainStore store(QStringLiteral("Halcyrin Network Servers"));
    store.set(QStringLiteral("hidden"), QStringLiteral("locked"));
    // Confirms the item is readable first, so a later std::nullopt comes from the lock.
    ASSERT_EQ(store.get(QStringLiteral("locked")), QStringLiteral("hidden"));
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    ASSERT_NE(service, nullptr);
    SecretCollection* collection = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                                    SECRET_COLLECTION_NONE, nullptr, &error);
    ASSERT_NE(collection, nullptr);
    // The list does not take a reference: g_list_free below frees only the node, and the
    // collection is unreferenced at the end.
    GList* objects = g_list_append(nullptr, collection);
    // secret_service_lock_sync returns how many objects it locked, so at least 1 means the
    // collection is now locked.
    ASSERT_GE(secret_service_lock_sync(service, objects, nullptr, nullptr, &error), 1);
    g_list_free(objects);
    // Unlocking needs the user, and there is no one to ask here: the answer is "none".
    EXPECT_EQ(store.get(QStringLiteral("locked")), std::nullopt);
    g_object_unref(collection);
    g_object_unref(service);
}

} // namespace

namespace {

// Without a keyring every call fails at once, so answers race the contexts' ends.
TEST(KeychainStoreAnswerTest, AContextGoneBeforeTheAnswerHearsNothing) {
    // No bus listens at this path, so every keyring call fails; set before the store is made so it
    // meets this address.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/qc-no-bus");
    const KeychainStore store(QStringLiteral("Answer Test"));
    int answers = 0;
    // Twenty rounds of a get, a set and a remove, each context deleted right after its three calls
    // are queued, so 60 answers fall due after their contexts are gone.
    for (int i = 0; i < 20; ++i) {
        auto* context = new QObject;
        store.get(QStringLiteral("account"), context, [&](std::optional<QString>) { ++answers; });
        store.set(QStringLiteral("secret"), QStringLiteral("account"), context, [&] { ++answers; });
        store.remove(QStringLiteral("account"), context, [&] { ++answers; });
        delete context;
    }
    // Calls keep their order: this answer comes after every one above would have.
    QObject kept;
    bool last = false;
    // Queued after all 60 calls, so once it answers every earlier one has been handled.
    store.get(QStringLiteral("account"), &kept, [&](std::optional<QString> password) {
        last = true;
        EXPECT_EQ(password, std::nullopt);
    });
    ASSERT_TRUE(TestSupport::waitFor([&] { return last; }));
    // Delivers any callback that might still be waiting in the event queue before the count is
    // checked.
    QCoreApplication::processEvents();
    // None of the 60 callbacks may have run.
    EXPECT_EQ(answers, 0);
}

} // namespace
