#pragma once

class MediaPlayerController;
class MediaStageView;
class QMenu;

// The stage's context menu for the entry in view, in its fixed order; each item calls its
// action and has no shortcut.
namespace PlayerContextMenu {

void fill(QMenu* menu, MediaPlayerController& controller, MediaStageView& stage);

} // namespace PlayerContextMenu
