/*
 * Keeps one password per account in the desktop keyring through libsecret. Items are matched by
 * this store's service name and the account, both as UTF-8. The blocking calls do the libsecret
 * work directly. A write holds one process-wide mutex while it deletes the old item and adds the
 * new one. Each asynchronous form copies the store, runs the matching blocking call on a
 * single-thread pool, and posts the answer back through `answer`. Every GError is taken into a
 * smart pointer and dropped, so a failure only shows as an empty read or a missing item.
 */
#include "network/keyring/KeychainStore.h"

#include <QCoreApplication>
#include <QFuture>
#include <QMetaObject>
#include <QMutex>
#include <QPointer>
#include <QStringDecoder>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <libsecret/secret.h>

#include <memory>

namespace {

// Runs `answer` on the main thread unless `context` is gone by then. QFuture's own continuation
// with a context asserts, or reads a dangling pointer, when the context goes first (Qt 6.4).
void answer(const QPointer<QObject>& context, std::function<void()> answer) {
    // The call is queued on the application object, so it can be made from the worker thread. The
    // lambda runs later in the main thread's event loop, and no event is ever posted to `context`
    // itself.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [context, answer = std::move(answer)] {
            // The QPointer turns null once the QObject is destroyed. It is read here, on the main
            // thread where the context lives, so the check cannot race with that deletion.
            if (context)
                answer();
        },
        Qt::QueuedConnection);
}

} // namespace

// One static schema, so every call returns the same address. libsecret matches items by this
// schema name together with the two attributes.
const SecretSchema* KeychainStore::schema() {
    // The attribute array ends at the entry whose name is nullptr. With SECRET_SCHEMA_NONE the
    // schema name takes part in matching, so items of other schemas that happen to carry the same
    // attributes are left alone.
    static const SecretSchema kSchema = {
        "org.halcyrin.NetworkPassword",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &kSchema;
}

namespace {

// Deleters let the lookup's SecretValue and any GError be released on every return path, including
// the early std::nullopt returns in `get`.
struct ValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using Value = std::unique_ptr<SecretValue, ValueUnref>;

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using Error = std::unique_ptr<GError, ErrorFree>;

// Delete-then-add is two calls; one lock keeps two writers from leaving two items.
QMutex writeLock;

// One worker, so asynchronous calls run in the order they were made.
QThreadPool* worker() {
    // The pool is built once, by thread-safe static initialisation, and never deleted, so it
    // outlives every queued task. One thread runs the tasks in order. After 5000 ms idle that
    // thread exits, and the next task starts a new one.
    static QThreadPool* pool = [] {
        auto* created = new QThreadPool;
        created->setMaxThreadCount(1);
        created->setExpiryTimeout(5000);
        return created;
    }();
    return pool;
}

// Deletes every item matching `service` and `account`; the argument list ends at nullptr. Any
// error, such as a locked keyring, is freed and ignored, so `set` goes on to store regardless.
void clear(const QByteArray& service, const QByteArray& account) {
    GError* raw = nullptr;
    secret_password_clear_sync(KeychainStore::schema(), nullptr, &raw, "service", service.constData(),
                               "account", account.constData(), nullptr);
    Error error(raw);
}

} // namespace

KeychainStore::KeychainStore(QString service)
    : m_service(std::move(service)) {}

// The lookup returns null when there is no item or on any error.
std::optional<QString> KeychainStore::get(const QString& account) const {
    const QByteArray service = m_service.toUtf8();
    const QByteArray name = account.toUtf8();
    GError* raw = nullptr;
    Value value(secret_password_lookup_binary_sync(KeychainStore::schema(), nullptr, &raw, "service",
                                                   service.constData(), "account", name.constData(),
                                                   nullptr));
    Error error(raw);
    if (!value)
        return std::nullopt;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    if (!bytes)
        return std::nullopt;
    // The decoder is stateless and the buffer is decoded whole. A byte such as 0xFF is invalid
    // UTF-8: it sets hasError, and that reads as no password rather than a string with replacement
    // characters.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString password = decoder(QByteArrayView(bytes, qsizetype(length)));
    if (decoder.hasError())
        return std::nullopt;
    return password;
}

// The keyring label is "<service>: <account>". For example, service "shares" and account "guest"
// give the label "shares: guest".
void KeychainStore::set(const QString& value, const QString& account) const {
    const QByteArray service = m_service.toUtf8();
    const QByteArray name = account.toUtf8();
    const QByteArray secret = value.toUtf8();
    const QByteArray label = m_service.toUtf8() + ": " + name;
    // The lock is held across clear and store, and `remove` takes it too. A blocking call on one
    // thread and the worker's call on another therefore cannot interleave their deletes and adds.
    QMutexLocker locker(&writeLock);
    clear(service, name);
    // Binary with an explicit length, so a password is stored whole whatever it holds.
    Value stored(secret_value_new(secret.constData(), secret.size(), "text/plain"));
    GError* raw = nullptr;
    secret_password_store_binary_sync(KeychainStore::schema(), SECRET_COLLECTION_DEFAULT, label.constData(),
                                      stored.get(), nullptr, &raw, "service", service.constData(), "account",
                                      name.constData(), nullptr);
    Error error(raw);
}

void KeychainStore::remove(const QString& account) const {
    QMutexLocker locker(&writeLock);
    clear(m_service.toUtf8(), account.toUtf8());
}

void KeychainStore::get(const QString& account, QObject* context,
                        std::function<void(std::optional<QString>)> done) const {
    // The worker gets its own copy of the store (only m_service), so the task does not depend on
    // `this` still existing.
    const KeychainStore store = *this;
    const QPointer<QObject> guard(context);
    (void)QtConcurrent::run(worker(), [store, account, guard, done = std::move(done)] {
        const std::optional<QString> password = store.get(account);
        if (done)
            answer(guard, [done, password] { done(password); });
    });
}

void KeychainStore::set(const QString& value, const QString& account, QObject* context,
                        std::function<void()> done) const {
    const KeychainStore store = *this;
    const QPointer<QObject> guard(context);
    // Decided up front: without a context or a callback the write still runs, but nothing is
    // posted to the main thread.
    const bool answered = context && done;
    (void)QtConcurrent::run(worker(), [store, value, account, guard, answered, done = std::move(done)] {
        store.set(value, account);
        if (answered)
            answer(guard, done);
    });
}

// Works the same way as the asynchronous `set`. Because both run on the one worker, a remove
// queued after a set takes effect after it.
void KeychainStore::remove(const QString& account, QObject* context, std::function<void()> done) const {
    const KeychainStore store = *this;
    const QPointer<QObject> guard(context);
    const bool answered = context && done;
    (void)QtConcurrent::run(worker(), [store, account, guard, answered, done = std::move(done)] {
        store.remove(account);
        if (answered)
            answer(guard, done);
    });
}
