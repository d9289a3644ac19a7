#pragma once

#include "platform/services/SystemSound.h"

namespace vu {

// Owns the app's one custom sound, the "tick" of a loading page for screen-reader users:
// made once from the resource "tick.aiff", silent when that is missing.
class SoundManager {
public:
    static SoundManager& shared();
    // Plays the tick (creating the shared instance on first use).
    static void playTick();

    platform::SystemSound::SoundID tickId() const { return m_tickId; }

private:
    SoundManager();
    platform::SystemSound::SoundID m_tickId { 0 };
};

} // namespace vu
