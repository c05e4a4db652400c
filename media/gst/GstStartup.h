#pragma once

// GStreamer's start: its first run after a plugin update scans every plugin, which takes seconds,
// so it happens on a worker thread, early, and never on the main thread. Any thread.
namespace GstStartup {

// Starts GStreamer once per process on the calling thread (blocking); false when it cannot start.
bool ensure();

// Starts it on a worker thread of its own and returns at once (at application start).
void startInBackground();

} // namespace GstStartup
