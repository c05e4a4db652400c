/*
 * Follows GIO's volume monitor. The constructor records every current mount, then subscribes to
 * added and removed mounts. When a recorded mount disappears, its folder is emitted, and the
 * watcher's own reference is dropped.
 */
#include "network/mount/MountWatcher.h"

#include "network/mount/GlibLoop.h"

MountWatcher::MountWatcher(QObject* parent)
    : QObject(parent) {
    GlibLoop::ensure();
    m_monitor = GObjectRef<GVolumeMonitor>::adopt(g_volume_monitor_get());
    GList* mounts = g_volume_monitor_get_mounts(m_monitor.get());
    for (GList* item = mounts; item; item = item->next)
        note(G_MOUNT(item->data));
    g_list_free_full(mounts, g_object_unref);
    g_signal_connect(m_monitor.get(), "mount-added", G_CALLBACK(added), this);
    g_signal_connect(m_monitor.get(), "mount-removed", G_CALLBACK(removed), this);
}

MountWatcher::~MountWatcher() {
    g_signal_handlers_disconnect_by_data(m_monitor.get(), this);
    for (auto it = m_folders.cbegin(); it != m_folders.cend(); ++it)
        g_object_unref(it.key());
}

void MountWatcher::note(GMount* mount) {
    GFile* root = g_mount_get_root(mount);
    char* path = g_file_get_path(root);
    g_object_unref(root);
    // Mounts without a local folder are never recorded, so their removal emits nothing. The
    // contains check stops a repeated add from taking a second reference.
    if (path && !m_folders.contains(mount))
        m_folders.insert(static_cast<GMount*>(g_object_ref(mount)), QString::fromUtf8(path));
    g_free(path);
}

void MountWatcher::added(GVolumeMonitor*, GMount* mount, gpointer self) {
    static_cast<MountWatcher*>(self)->note(mount);
}

void MountWatcher::removed(GVolumeMonitor*, GMount* mount, gpointer self) {
    auto* watcher = static_cast<MountWatcher*>(self);
    const auto it = watcher->m_folders.find(mount);
    if (it == watcher->m_folders.end())
        return;
    // The folder is copied before the erase. The entry and its reference are gone before the
    // signal, so a slot never finds this mount in the map.
    const QString folder = it.value();
    watcher->m_folders.erase(it);
    g_object_unref(mount);
    Q_EMIT watcher->unmounted(folder);
}
