#pragma once

#include <QString>
#include <QTemporaryDir>

// Real PAM for the processes a test starts meanwhile, through Debian's pam_wrapper: the checker
// runs with libpam_wrapper preloaded and a service folder of ours, where `service` checks the
// current user's password against `password` with pam_matrix. `withService` false leaves the
// folder empty, so PAM cannot start a conversation at all; `first` is a module line put before
// the password check (a module that waits).
class PamWrapperScope {
public:
    PamWrapperScope(bool withService, const QString& service, const QString& password,
                    const QString& first = {});
    ~PamWrapperScope();
    PamWrapperScope(const PamWrapperScope&) = delete;
    PamWrapperScope& operator=(const PamWrapperScope&) = delete;

    // The library's path in the usual library folders, or empty.
    static QString findLibrary(const QString& name);
    static QString currentUser();

private:
    QTemporaryDir m_folder;
};
