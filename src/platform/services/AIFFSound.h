#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace platform {

// The samples of an uncompressed AIFF file, the format the app's interface sounds ship in:
// interleaved signed PCM, big-endian as the file stores it.
struct AIFFSound {
    int channels { 0 };
    int sampleRate { 0 };
    int bitsPerSample { 0 };
    std::vector<std::uint8_t> samples;
};

// The sound in the bytes of an AIFF file; nullopt when they are no AIFF, are compressed, name a
// sample layout no player takes, or end before the samples they announce.
std::optional<AIFFSound> readAIFF(std::span<const std::uint8_t> file);

} // namespace platform
