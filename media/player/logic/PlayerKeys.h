#pragma once

#include "media/entries/PlayerMediaKind.h"

#include <QString>
#include <Qt>

#include <optional>

// The player's keyboard map: a key press on the stage becomes one controller operation. Pure
// logic without a window, so tests run it as a table. Any thread.
namespace PlayerKeys {

enum class Operation {
    togglePlay,
    toggleFullScreen,
    leaveFullScreen,
    resetZoom,
    trash,
    step,     // amount: entries (+1 / −1)
    seekBy,   // amount: seconds
    volumeBy, // amount: volume change (announced)
    zoomBy,   // amount: factor
    toggleMute,
    frameStep,    // amount: frames
    stepRate,     // amount: +1 faster, −1 slower
    rotateBy,     // amount: degrees
    toggleAdjust, // the speed, volume and equalizer panel (video and audio)
};

struct Command {
    Operation operation;
    double amount = 0;
    bool operator==(const Command& other) const = default;
};

// What the player is showing when the key arrives.
struct Context {
    PlayerMediaKind kind = PlayerMediaKind::video;
    bool fullScreen = false;
    double zoom = 1;
    // The long-skip setting in seconds (at least 5).
    double longSkip = 10;
};

// The command for a key (Qt::Key), its modifiers and its typed text; none for a key the map
// does not handle (it goes on to the standard handling). Letters are matched on the typed
// character lower-cased; arrows, Space, Return, Escape, Delete and the page keys on the key.
// Command is the Control key on this system.
std::optional<Command> command(int key, Qt::KeyboardModifiers modifiers, const QString& text,
                               const Context& context);

} // namespace PlayerKeys
