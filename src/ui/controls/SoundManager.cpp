#include "ui/controls/SoundManager.h"

#include "platform/foundation/Bundle.h"

namespace vu {

SoundManager::SoundManager()
{
    if (auto path = platform::Bundle::main().pathForResource("tick", "aiff"))
        m_tickId = platform::SystemSound::shared().createSound(*path);
}

SoundManager& SoundManager::shared()
{
    // Created once, guarded, so that early callers cannot make two sounds.
    static SoundManager manager;
    return manager;
}

void SoundManager::playTick()
{
    auto id = shared().tickId();
    if (id != 0)
        platform::SystemSound::shared().play(id);
}

} // namespace vu
