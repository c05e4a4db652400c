#pragma once

// Connects the player registry to these views: every player it opens gets a PlayerWindow with
// its stage attached, "Open Media…" gets the desktop's file chooser, and leaving an entry writes
// the watch history. Called once by the host
// program at start-up. Main thread.
namespace MediaPlayerViews {

void install();

} // namespace MediaPlayerViews
