#include "platform/services/SystemSound.h"

#include <system_error>

namespace platform {

namespace {

class SilentSystemSound final : public SystemSound {
public:
    SoundID createSound(const std::filesystem::path& file) override
    {
        std::error_code error;
        return std::filesystem::is_regular_file(file, error) ? ++m_lastID : 0;
    }
    void play(SoundID) override { }

private:
    SoundID m_lastID { 0 };
};

SystemSound*& installed()
{
    static SystemSound* sound = nullptr;
    return sound;
}

} // namespace

SystemSound& SystemSound::shared()
{
    static SilentSystemSound silent;
    return installed() ? *installed() : silent;
}

void SystemSound::setShared(SystemSound* sound)
{
    installed() = sound;
}

} // namespace platform
