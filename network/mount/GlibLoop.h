#pragma once

// GIO's mounts and Avahi's discovery answer on GLib's default main context. Qt's event
// dispatcher on Linux is GLib's own loop over that context, so their callbacks arrive on the main
// thread like any Qt event. Where Qt runs without GLib (built without it, or QT_NO_GLIB set), the
// default context would never be dispatched: `ensure` then lets a main-thread timer give it a
// non-blocking turn every few milliseconds instead. Main thread only.
namespace GlibLoop {

// Whether the main thread's Qt event dispatcher is GLib's.
bool qtRunsGlib();
// Makes sure GLib's default context is dispatched on the main thread; idempotent.
void ensure();

} // namespace GlibLoop
