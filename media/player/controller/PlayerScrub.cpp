/*
 * moveTo() parks the newest position and hands it over only when no seek is out. landed() hands
 * over whatever is parked. end() drops the parked position.
 */
#include "media/player/controller/PlayerScrub.h"

#include <utility>

void PlayerScrub::begin(bool playing) {
    if (m_active)
        return;
    m_active = true;
    m_wasPlaying = playing;
}

std::optional<double> PlayerScrub::moveTo(double seconds) {
    m_pending = seconds;
    if (m_inFlight)
        return std::nullopt;
    m_inFlight = true;
    return std::exchange(m_pending, std::nullopt);
}

std::optional<double> PlayerScrub::landed() {
    m_inFlight = false;
    if (!m_pending)
        return std::nullopt;
    m_inFlight = true;
    return std::exchange(m_pending, std::nullopt);
}

std::optional<bool> PlayerScrub::end() {
    if (!m_active)
        return std::nullopt;
    m_active = false;
    m_pending.reset();
    return m_wasPlaying;
}

// Assigning a fresh value clears the drag, the seek out and the parked position together.
void PlayerScrub::reset() {
    *this = PlayerScrub();
}
