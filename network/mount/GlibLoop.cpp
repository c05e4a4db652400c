/*
 * Makes GLib's default context run when Qt's dispatcher does not already do so. It installs a
 * single 10 ms timer, owned by the application, that dispatches the ready GLib sources.
 */
#include "network/mount/GlibLoop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimer>

#include <glib.h>

namespace GlibLoop {

bool qtRunsGlib() {
    auto* app = QCoreApplication::instance();
    auto* dispatcher = app ? QAbstractEventDispatcher::instance(app->thread()) : nullptr;
    return dispatcher && dispatcher->inherits("QEventDispatcherGlib");
}

void ensure() {
    static QTimer* pump = nullptr;
    // Returns early when there is no application yet, so a later call can still install the timer.
    if (pump || qtRunsGlib() || !QCoreApplication::instance())
        return;
    pump = new QTimer(QCoreApplication::instance());
    pump->setInterval(10);
    // Each tick dispatches at most 32 ready sources.
    QObject::connect(pump, &QTimer::timeout, [] {
        // Never blocks: only what is ready now is dispatched.
        for (int turn = 0; turn < 32 && g_main_context_iteration(nullptr, FALSE); ++turn) {
        }
    });
    pump->start();
}

} // namespace GlibLoop
