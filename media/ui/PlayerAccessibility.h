#pragma once

// What the player's own widgets are to a screen reader where Qt cannot tell by itself: the player
// window is a frame (a plain top-level widget reads as a "filler"), the stage is the picture (named
// after the file in view), an equaliser band is a slider with a value in decibels, and the bar's
// timeline and volume give seconds and percent with the value as a person reads it. Installed once, from
// the main thread, before the first window.
namespace PlayerAccessibility {

void install();

} // namespace PlayerAccessibility
