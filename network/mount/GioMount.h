#pragma once

#include "network/mount/MountResult.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// Mounting shares through GIO/GVfs. Every call starts asynchronous work on GLib's default main
// context (Qt's own loop, see GlibLoop) and answers on the main thread; nothing here waits for a
// server. `done` is dropped when `context` is gone by then. Main thread only.
namespace GioMount {

// Mounts the share at `address` (the record's mount address; WebDAV's http(s) becomes GVfs's
// dav(s)). Questions are answered from `user` and `password` without any dialog: both empty
// asks for anonymous or guest access; a second request for credentials means the server refused
// them (code 13). A share mounted already gives its existing folder.
void mount(const QUrl& address, const QString& user, const std::optional<QString>& password, QObject* context,
           std::function<void(const MountResult&)> done);

// The local folder of an already mounted share for `address` (same scheme, host, port and
// share; see MountAddress::sameShare), or none.
std::optional<QString> existingMount(const QUrl& address);

// Unmounts the GVfs mount holding `mountPoint`, without any dialog. Gives none on success (also
// when nothing is mounted there any more) or GIO's message.
void unmount(const QString& mountPoint, QObject* context, std::function<void(std::optional<QString>)> done);

} // namespace GioMount
