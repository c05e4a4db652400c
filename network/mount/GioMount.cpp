/*
 * Mounts, finds and unmounts GVfs shares through GIO. `mount` allocates a MountJob that holds the
 * GFile, the GMountOperation and the credentials. The job is the data for the operation's signal
 * handlers and for the completion callback. `mounted` takes the job back into a unique_ptr, so it
 * lives exactly until GIO finishes, and its destructor disconnects the handlers. A successful
 * mount is answered with the local FUSE folder, from the file itself or from a scan of the volume
 * monitor's mounts. `unmount` picks the mount whose root holds the given folder and hands an
 * UnmountJob through the same kind of callback.
 */
#include "network/mount/GioMount.h"

#include "network/mount/GObjectRef.h"
#include "network/mount/GioErrors.h"
#include "network/mount/GlibLoop.h"
#include "network/mount/MountAddress.h"

#include <QPointer>

#include <gio/gio.h>

#include <memory>

namespace GioMount {

namespace {

// Gives an empty string when the file is null or has no local path. Otherwise the GLib string is
// copied and then freed.
QString takePath(GFile* file) {
    char* path = file ? g_file_get_path(file) : nullptr;
    const QString text = path ? QString::fromUtf8(path) : QString();
    g_free(path);
    return text;
}

// `file` must not be null.
QString uriOf(GFile* file) {
    char* uri = g_file_get_uri(file);
    const QString text = QString::fromUtf8(uri);
    g_free(uri);
    return text;
}

// One running mount: what the operation answers with, and where the answer goes.
struct MountJob {
    QPointer<QObject> context;
    std::function<void(const MountResult&)> done;
    QUrl address;
    QByteArray user;
    std::optional<QByteArray> password;
    GObjectRef<GFile> file;
    GObjectRef<GMountOperation> operation;
    // Counts the ask-password signals this job has seen.
    int asked = 0;
    // Set whenever this code aborts a password request. `mounted` then reports the resulting
    // cancellation as refused credentials.
    bool refused = false;

    // The GObjectRef members are released only after this body runs, so `operation` is still valid
    // here.
    ~MountJob() {
        // Every handler of the operation goes here, in one place.
        if (operation)
            g_signal_handlers_disconnect_by_data(operation.get(), this);
    }

    // The callback is dropped when the caller's context has been destroyed.
    void finish(const MountResult& result) {
        if (context)
            done(result);
    }
};

void askPassword(GMountOperation* operation, const char*, const char* defaultUser, const char* defaultDomain,
                 GAskPasswordFlags flags, gpointer data) {
    auto* job = static_cast<MountJob*>(data);
    // A second question means the answer we gave was refused; asking the user is not ours to do.
    if (job->asked++ > 0) {
        job->refused = true;
        g_mount_operation_reply(operation, G_MOUNT_OPERATION_ABORTED);
        return;
    }
    // Guest means an empty user together with no password or an empty one. If the server does not
    // offer anonymous access, the request is aborted as refused, and that later becomes code 13.
    const bool guest = job->user.isEmpty() && (!job->password || job->password->isEmpty());
    if (guest) {
        if (!(flags & G_ASK_PASSWORD_ANONYMOUS_SUPPORTED)) {
            job->refused = true;
            g_mount_operation_reply(operation, G_MOUNT_OPERATION_ABORTED);
            return;
        }
        g_mount_operation_set_anonymous(operation, TRUE);
    } else {
        g_mount_operation_set_anonymous(operation, FALSE);
        // Uses the caller's user when one is given, otherwise the server's suggested default,
        // otherwise an empty name.
        g_mount_operation_set_username(operation, job->user.isEmpty() ? (defaultUser ? defaultUser : "")
                                                                      : job->user.constData());
        g_mount_operation_set_password(operation, job->password ? job->password->constData() : "");
        if (flags & G_ASK_PASSWORD_NEED_DOMAIN)
            g_mount_operation_set_domain(operation, defaultDomain ? defaultDomain : "");
    }
    // Never saving means GVfs keeps no copy of these credentials itself.
    g_mount_operation_set_password_save(operation, G_PASSWORD_SAVE_NEVER);
    g_mount_operation_reply(operation, G_MOUNT_OPERATION_HANDLED);
}

// Questions (an unknown certificate, a choice of shares) would need the user: declined.
void askQuestion(GMountOperation* operation, const char*, const char**, gpointer) {
    g_mount_operation_reply(operation, G_MOUNT_OPERATION_ABORTED);
}

// Ownership of the job comes back here; it is freed when this function returns.
void mounted(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<MountJob> job(static_cast<MountJob*>(data));
    GError* error = nullptr;
    const bool ok = g_file_mount_enclosing_volume_finish(G_FILE(source), result, &error);
    int code = ok ? 0 : GioErrors::code(error);
    g_clear_error(&error);
    // Code 17 (already mounted) takes the success path, because the existing mount's folder is
    // just as usable.
    if (ok || code == 17) {
        // GVfs's FUSE helper gives every mount a local folder; without it there is none.
        QString path = takePath(job->file.get());
        // When the new file has no local path, the folder is looked up among the mounts by share.
        if (path.isEmpty())
            path = existingMount(job->address).value_or(QString());
        if (!path.isEmpty())
            return job->finish({path, {}});
        // A mount with no local folder is an error. It is -1 after a fresh mount and 17 when the
        // share was already mounted.
        return job->finish({std::nullopt, MountError{ok ? -1 : 17}});
    }
    // A cancellation caused by our own abort, such as a second password request or guest access
    // that was not allowed, is reported as 13.
    if (code == -128 && job->refused)
        code = 13;
    job->finish({std::nullopt, MountError{code}});
}

// Picks the mount with the longest root that equals `mountPoint` or contains it. For example, with
// roots "/a" and "/a/b", the folder "/a/b/c" picks "/a/b". "/a/bc" does not match "/a/b" because a
// '/' must follow the root.
GObjectRef<GMount> mountHolding(const QString& mountPoint) {
    GObjectRef<GMount> best;
    qsizetype bestLength = -1;
    GObjectRef<GVolumeMonitor> monitor = GObjectRef<GVolumeMonitor>::adopt(g_volume_monitor_get());
    GList* mounts = g_volume_monitor_get_mounts(monitor.get());
    for (GList* item = mounts; item; item = item->next) {
        GMount* mount = G_MOUNT(item->data);
        const auto root = GObjectRef<GFile>::adopt(g_mount_get_root(mount));
        const QString path = takePath(root.get());
        // Roots no longer than the best match so far are skipped, so an equal-length root found
        // later never replaces an earlier one.
        if (path.isEmpty() || path.size() <= bestLength)
            continue;
        if (mountPoint == path || mountPoint.startsWith(path + QLatin1Char('/'))) {
            best = GObjectRef<GMount>::share(mount);
            bestLength = path.size();
        }
    }
    // This drops the list's own references to the mounts; `best` keeps its own through `share`.
    g_list_free_full(mounts, g_object_unref);
    return best;
}

struct UnmountJob {
    QPointer<QObject> context;
    std::function<void(std::optional<QString>)> done;
};

// The message is std::nullopt on success and holds GIO's text on failure. The job is freed on
// return.
void unmounted(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<UnmountJob> job(static_cast<UnmountJob*>(data));
    GError* error = nullptr;
    std::optional<QString> message;
    if (!g_mount_unmount_with_operation_finish(G_MOUNT(source), result, &error))
        message = QString::fromUtf8(error ? error->message : "unknown error");
    g_clear_error(&error);
    if (job->context)
        job->done(message);
}

} // namespace

// The job is deleted only in `mounted`, and no cancellable is passed.
void mount(const QUrl& address, const QString& user, const std::optional<QString>& password, QObject* context,
           std::function<void(const MountResult&)> done) {
    GlibLoop::ensure();
    auto* job = new MountJob;
    job->context = context;
    job->done = std::move(done);
    job->address = MountAddress::gioUrl(address);
    job->user = user.toUtf8();
    if (password)
        job->password = password->toUtf8();
    // GVfs keys a mount by its user as well: the address carries the name, so the share's
    // files and its local folder are found under the same mount afterwards.
    QUrl located = job->address;
    if (!user.isEmpty())
        located.setUserName(user);
    job->file = GObjectRef<GFile>::adopt(
        g_file_new_for_uri(located.toString(QUrl::FullyEncoded).toUtf8().constData()));
    job->operation = GObjectRef<GMountOperation>::adopt(g_mount_operation_new());
    // `job` is passed as the handler data; ~MountJob disconnects these by that same pointer.
    g_signal_connect(job->operation.get(), "ask-password", G_CALLBACK(askPassword), job);
    g_signal_connect(job->operation.get(), "ask-question", G_CALLBACK(askQuestion), job);
    g_file_mount_enclosing_volume(job->file.get(), G_MOUNT_MOUNT_NONE, job->operation.get(), nullptr, mounted,
                                  job);
}

// Scans the current mounts and stops at the first whose root passes MountAddress::sameShare.
std::optional<QString> existingMount(const QUrl& address) {
    GlibLoop::ensure();
    const QUrl wanted = MountAddress::gioUrl(address);
    std::optional<QString> found;
    auto monitor = GObjectRef<GVolumeMonitor>::adopt(g_volume_monitor_get());
    GList* mounts = g_volume_monitor_get_mounts(monitor.get());
    for (GList* item = mounts; item && !found; item = item->next) {
        const auto root = GObjectRef<GFile>::adopt(g_mount_get_root(G_MOUNT(item->data)));
        const QUrl mountedAt(uriOf(root.get()));
        if (!mountedAt.isValid() || !MountAddress::sameShare(wanted, mountedAt))
            continue;
        // The folder asked for, inside the mount (a path below the share), else the mount's own.
        QUrl location = wanted;
        // The mount's own user name is copied into the wanted URI, so the URI resolves inside that
        // mount and the folder below the share maps to a local path.
        location.setUserName(mountedAt.userName());
        const auto file = GObjectRef<GFile>::adopt(
            g_file_new_for_uri(location.toString(QUrl::FullyEncoded).toUtf8().constData()));
        QString path = takePath(file.get());
        if (path.isEmpty())
            path = takePath(root.get());
        if (!path.isEmpty())
            found = path;
    }
    g_list_free_full(mounts, g_object_unref);
    return found;
}

void unmount(const QString& mountPoint, QObject* context, std::function<void(std::optional<QString>)> done) {
    GlibLoop::ensure();
    const GObjectRef<GMount> mount = mountHolding(mountPoint);
    // With no mount holding the folder, success is still answered through a queued call, never
    // from inside `unmount`.
    if (!mount) {
        QMetaObject::invokeMethod(
            context, [done = std::move(done)] { done(std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    auto* job = new UnmountJob{context, std::move(done)};
    // No mount operation is passed, so no dialogs appear. `job` is freed in `unmounted`.
    g_mount_unmount_with_operation(mount.get(), G_MOUNT_UNMOUNT_NONE, nullptr, nullptr, unmounted, job);
}

} // namespace GioMount
