#pragma once

#include "media/entries/LocalPath.h"

#include <QString>

#include <optional>

// What a local path is before the player opens it. Opening a FIFO, a socket or a device blocks or
// reads forever, and a missing file deserves a sentence of its own, so the player looks first.
// Blocking (a share that stopped answering blocks here too): call it off the main thread.
namespace PlayerSource {

enum class State {
    file,
    missing,
    notAFile,
};

// By the path's bytes, so that a name that does not decode is found all the same.
State state(const LocalPath& path);

// The sentence the player shows for a state other than `file`; none for `file`.
std::optional<QString> failure(State state);

} // namespace PlayerSource
