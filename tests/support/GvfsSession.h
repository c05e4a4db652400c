#pragma once

#include "support/PrivateSessionBus.h"

#include <QProcess>
#include <QString>

// A private desktop session for the mounting tests: its own D-Bus session bus (the system's
// session configuration without service activation), gnome-keyring unlocked with a test
// password, and gvfsd, which starts its FUSE helper on $XDG_RUNTIME_DIR/gvfs and the backends it
// mounts with. Start it before anything in the process touches GIO or libsecret: both keep the
// session bus they found first. The destructor stops everything and unmounts the FUSE folder.
class GvfsSession {
public:
    GvfsSession();
    ~GvfsSession();

    // False with `why` when this machine can't run it (a missing package, no FUSE).
    bool start(QString* why);
    QString fuseFolder() const;
    QString busAddress() const;
    // The environment for a `gio` command in this session.
    QProcessEnvironment environment() const;

private:
    PrivateSessionBus m_bus{PrivateSessionBus::Activation::None};
    QProcess m_keyring;
    QProcess m_gvfsd;
};
