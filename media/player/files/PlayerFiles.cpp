#include "media/player/files/PlayerFiles.h"

#include "common/Log.h"

#include <gio/gio.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

namespace PlayerFiles {

void trash(const QString& path, QObject* context, std::function<void(bool ok)> done) {
    QPointer<QObject> guard(context);
    QThreadPool::globalInstance()->start([path, guard, done = std::move(done)] {
        // The file system's own encoding of the name, as every other file call of Qt uses.
        GFile* file = g_file_new_for_path(QFile::encodeName(path).constData());
        GError* error = nullptr;
        const bool ok = g_file_trash(file, nullptr, &error);
        if (error) {
            Log::info(Log::Area::app,
                      QStringLiteral("Player: couldn't trash a file: ") + QString::fromUtf8(error->message));
            g_error_free(error);
        }
        g_object_unref(file);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, done, ok] {
                if (guard && done)
                    done(ok);
            },
            Qt::QueuedConnection);
    });
}

void reveal(const QString& path) {
    const QUrl file = QUrl::fromLocalFile(path);
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{file.toString(QUrl::FullyEncoded)} << QString();
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, folder] {
        // No file manager on the bus: open the folder with whatever handles folders.
        if (watcher->isError())
            QDesktopServices::openUrl(folder);
        watcher->deleteLater();
    });
}

} // namespace PlayerFiles
