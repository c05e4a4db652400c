#pragma once

#include <functional>

class QObject;

// SIGTERM (the desktop at logout), SIGINT (Ctrl-C) and SIGHUP (a closed terminal) turned into a
// call on the event loop, so that an application asked to end stops its work and removes what it
// was writing instead of dying with half-written files. The signal handler only writes a byte to
// a socket; `handler` runs on `context`'s thread with the signal's number, once per signal
// received. Call once per process, on the main thread; `context` owns the listening end.
namespace QuitSignals {

void install(QObject* context, std::function<void(int signal)> handler);

} // namespace QuitSignals
