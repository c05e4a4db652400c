#pragma once

#include "network/mount/GObjectRef.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <gio/gio.h>

// Tells when a GVfs mount goes away (unmounted here, in the file manager or with `gio mount -u`)
// through GIO's volume monitor. A removed mount can no longer say where its local folder was, so
// the folder of every mount is noted while it is there. Main thread only.
class MountWatcher : public QObject {
    Q_OBJECT

public:
    explicit MountWatcher(QObject* parent = nullptr);
    ~MountWatcher() override;

Q_SIGNALS:
    // The local folder of the mount that went away.
    void unmounted(const QString& mountPoint);

private:
    static void added(GVolumeMonitor*, GMount* mount, gpointer self);
    static void removed(GVolumeMonitor*, GMount* mount, gpointer self);
    void note(GMount* mount);

    GObjectRef<GVolumeMonitor> m_monitor;
    // Mount → its local folder; the key holds a reference of its own.
    QHash<GMount*, QString> m_folders;
};
