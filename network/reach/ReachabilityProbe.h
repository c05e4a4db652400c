#pragma once

#include <QObject>
#include <QString>

#include <functional>

// Whether a server answers on a TCP port at all, before a mount is tried: a non-blocking connect
// on a worker thread of the pool "Halcyrin.reachable". An accepted connection and a refused one
// both count as reachable (the host answered; the mount then reports the refusal); no answer
// within the timeout, an unknown host or an unreachable network do not. The answer comes exactly
// once, on `context`'s thread, and is dropped when `context` is gone by then.
namespace ReachabilityProbe {

void reachable(const QString& host, int port, QObject* context, std::function<void(bool)> done,
               double timeoutSeconds = 6);

// The blocking probe the worker runs; gives up at `deadlineMs` (steady clock, milliseconds) or
// as soon as `abandoned` returns true.
bool probe(const QString& host, int port, qint64 deadlineMs, const std::function<bool()>& abandoned);

} // namespace ReachabilityProbe
