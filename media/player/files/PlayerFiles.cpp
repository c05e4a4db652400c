/*
 * Runs the player's trash and reveal actions without blocking the main thread. trash() calls GIO's
 * trash on Qt's global thread pool and sends the outcome back as a queued call on the application
 * object. reveal() makes an asynchronous session-bus call and opens the folder only when that call
 * ends in error.
 */
#include "media/player/files/PlayerFiles.h"

#include "common/Log.h"

#include <gio/gio.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QPointer>
#include <QThreadPool>

namespace PlayerFiles {

void trash(const LocalPath& path, QObject* context, std::function<void(bool ok)> done) {
    // The QPointer is read only back on the application's thread, where it has turned null if
    // `context` was destroyed while the worker ran.
    QPointer<QObject> guard(context);
    QThreadPool::globalInstance()->start([path, guard, done = std::move(done)] {
        // By the name's bytes, which need not decode.
        GFile* file = g_file_new_for_path(path.constData());
        GError* error = nullptr;
        const bool ok = g_file_trash(file, nullptr, &error);
        if (error) {
            Log::info(Log::Area::app,
                      QStringLiteral("Player: couldn't trash a file: ") + QString::fromUtf8(error->message));
            g_error_free(error);
        }
        g_object_unref(file);
        // Queued on the application object, so `done` runs on that object's thread rather than on
        // the pool's.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, done, ok] {
                if (guard && done)
                    done(ok);
            },
            Qt::QueuedConnection);
    });
}

void reveal(const LocalPath& path) {
    const QUrl file = path.url();
    const QUrl folder = path.folder().url();
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{file.toString(QUrl::FullyEncoded)} << QString();
    // The 5000 ms timeout bounds how long a silent file manager can delay the fallback, since a
    // call that times out also finishes as an error.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, folder] {
        // No file manager on the bus: open the folder with whatever handles folders.
        if (watcher->isError())
            QDesktopServices::openUrl(folder);
        watcher->deleteLater();
    });
}

} // namespace PlayerFiles
