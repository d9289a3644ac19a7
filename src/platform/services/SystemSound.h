#pragma once

#include <cstdint>
#include <filesystem>

namespace platform {

// Short interface sounds, made once from a file and played by their number (0: none). The
// desktop build plays no sounds: the shipped player hands out numbers and stays silent, and a
// test installs one that records each call.
class SystemSound {
public:
    using SoundID = std::uint32_t;

    virtual ~SystemSound() = default;

    static SystemSound& shared();
    // Installs a player (borrowed); nullptr goes back to the silent one.
    static void setShared(SystemSound*);

    // A number for the sound in the file; 0 when the file cannot be a sound.
    virtual SoundID createSound(const std::filesystem::path&) = 0;
    virtual void play(SoundID) = 0;
};

} // namespace platform
