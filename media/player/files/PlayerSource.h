#pragma once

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

State state(const QString& path);

// The sentence the player shows for a state other than `file`; none for `file`.
std::optional<QString> failure(State state);

} // namespace PlayerSource
