#pragma once

#include <optional>

// Dragging the position (the bar's slider, the wheel): while a drag lasts at most one tolerant
// seek is out; positions asked for meanwhile wait, and only the newest of them is sought next.
// The drag's end is one exact seek, and playback resumes if it ran when the drag began. Plain
// state and rules; the controller does the seeking. Any thread, one owner.
class PlayerScrub {
public:
    bool active() const { return m_active; }
    bool seekInFlight() const { return m_inFlight; }

    // Starts a drag unless one runs; `playing` is whether playback runs now.
    void begin(bool playing);
    // The drag reached `seconds`: the place to seek to now, or none while a seek is out.
    std::optional<double> moveTo(double seconds);
    // The seek out has landed: the newest place waiting, to seek to now, or none.
    std::optional<double> landed();
    // Ends the drag: whether playback ran when it began; none when no drag ran.
    std::optional<bool> end();
    // Forgets everything (the player left the entry).
    void reset();

private:
    bool m_active = false;
    bool m_wasPlaying = false;
    bool m_inFlight = false;
    std::optional<double> m_pending;
};
