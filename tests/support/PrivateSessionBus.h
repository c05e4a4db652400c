#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <optional>

// A D-Bus session bus that belongs to one test process: a name one test registers, a call it
// makes or a signal it sends never reaches a test running beside it. start() points
// DBUS_SESSION_BUS_ADDRESS at it, so start it before anything in the process connects (Qt, GIO and
// libsecret each keep the session bus they found first); programs the test starts inherit it.
// The daemon stops with this object, and with the process in any case (a parent-death signal).
// GLib ends a process whose session bus closes under it (SIGTERM), so a bus that GLib code may
// have used is best left to end with the process: see keepUntilExit().
class PrivateSessionBus {
public:
    enum class Activation {
        // The system's session services can be started on demand, as on a desktop.
        Standard,
        // Nothing answers but what the test starts itself.
        None,
    };

    // The socket goes into `folder`, or into a temporary folder of its own.
    explicit PrivateSessionBus(Activation activation = Activation::Standard, const QString& folder = {});
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // False with `why` when this machine has no D-Bus daemon or it did not start.
    bool start(QString* why);
    QString address() const;
    // Lets the daemon run until the process ends instead of stopping it with this object.
    void keepUntilExit();

private:
    Activation m_activation;
    std::optional<QTemporaryDir> m_temporary;
    QString m_folder;
    QProcess* m_daemon;
};
