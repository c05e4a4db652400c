/*
 * Hands a local media file to the separate converter program. convert turns away URLs that are not
 * local files, and returns a sentence to show when LocalPath reports the name unreadable.
 * Otherwise it sends the URL over the session bus without waiting for a reply. When there is no
 * bus, or the call comes back with an error, start launches the program found by program as a
 * detached process and only logs if that fails.
 */
#include "media/ui/ConverterHandOff.h"

#include "common/Log.h"
#include "media/entries/LocalPath.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace ConverterHandOff {

QString program() {
    // A copy in the application's own directory wins over one found on PATH, so programs installed
    // together use each other.
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/quorvane-converter");
    if (QFileInfo(beside).isExecutable())
        return beside;
    // Empty when nothing is found; start treats an empty name as a failure and only logs.
    return QStandardPaths::findExecutable(QStringLiteral("quorvane-converter"));
}

namespace {

void start(const QUrl& file) {
    const QString converter = program();
    // The detached program gets the local path, while the D-Bus call below gets the full URL
    // string.
    if (converter.isEmpty() || !QProcess::startDetached(converter, {file.toLocalFile()}))
        Log::info(Log::Area::app, QStringLiteral("Player: couldn't hand the file to the converter"));
}

} // namespace

std::optional<QString> convert(const QUrl& file) {
    if (!file.isLocalFile())
        return std::nullopt;
    // Nothing is sent or started for such a name; the caller shows the returned sentence instead.
    if (!LocalPath::fromUrl(file).readable())
        return QStringLiteral("This file's name uses an encoding this system can't read. Rename it to "
                              "convert it.");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // Without a session bus, the program is launched straight away rather than through D-Bus
        // activation.
        start(file);
        return std::nullopt;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, service, method);
    // The method takes a list of URL strings, here with one entry.
    call << QStringList{file.toString()};
    // The watcher is parented to the application so it lives on after convert returns; the
    // finished handler deletes it.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
    // The file is captured by value because the handler runs after convert has returned.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [file](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (w->isError())
            start(file);
    });
    return std::nullopt;
}

} // namespace ConverterHandOff
