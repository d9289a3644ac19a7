/*
 * Parses an AIFF file held in memory into its format and the bytes of its samples. readAIFF()
 * walks the chunks from front to back, keeps the format and the sample data in whichever order
 * they come, and checks one against the other only after the walk. Truncated or unsupported input
 * gives nullopt. The samples keep the file's big-endian byte order.
 */
#include "platform/services/AIFFSound.h"

#include <cmath>
#include <string_view>

namespace platform {

namespace {

// A reader over the file's bytes that never reads past their end.
class BigEndianReader {
public:
    explicit BigEndianReader(std::span<const std::uint8_t> bytes)
        : m_bytes(bytes)
    {
    }

    // m_offset never passes the size, because each read checks has() before advancing; that keeps
    // this unsigned subtraction from wrapping.
    bool has(std::size_t count) const { return m_bytes.size() - m_offset >= count; }
    std::size_t remaining() const { return m_bytes.size() - m_offset; }

    std::optional<std::string_view> tag()
    {
        if (!has(4))
            return std::nullopt;
        std::string_view text(reinterpret_cast<const char*>(m_bytes.data() + m_offset), 4);
        m_offset += 4;
        return text;
    }
    // Takes the most significant byte first: 01 02 becomes 1 << 8 | 2 = 258. A size above 8 would
    // shift the first bytes out of the value.
    std::optional<std::uint64_t> unsignedValue(std::size_t size)
    {
        if (!has(size))
            return std::nullopt;
        std::uint64_t value = 0;
        for (std::size_t index = 0; index < size; ++index)
            value = value << 8 | m_bytes[m_offset + index];
        m_offset += size;
        return value;
    }
    std::optional<std::span<const std::uint8_t>> bytes(std::size_t count)
    {
        if (!has(count))
            return std::nullopt;
        auto part = m_bytes.subspan(m_offset, count);
        m_offset += count;
        return part;
    }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_offset { 0 };
};

struct CommonChunk {
    int channels;
    std::uint64_t frames;
    int bitsPerSample;
    double sampleRate;
};

// The sample rate is an 80-bit extended float: sign and 15-bit exponent, then a 64-bit mantissa
// whose top bit is the integer bit.
std::optional<CommonChunk> readCommonChunk(std::span<const std::uint8_t> chunk)
{
    BigEndianReader reader(chunk);
    auto channels = reader.unsignedValue(2);
    auto frames = reader.unsignedValue(4);
    auto bits = reader.unsignedValue(2);
    auto exponent = reader.unsignedValue(2);
    auto mantissa = reader.unsignedValue(8);
    if (!channels || !frames || !bits || !exponent || !mantissa)
        return std::nullopt;
    if (*exponent & 0x8000)
        return std::nullopt;
    // For exponent 16398 and mantissa 44100 * 2^48, the power is 16398 - 16383 - 63 = -48, which
    // gives 44100. The 63 is needed because the mantissa is read as a whole number, with 63 bits
    // below its integer bit.
    double rate = std::ldexp(static_cast<double>(*mantissa), static_cast<int>(*exponent) - 16383 - 63);
    return CommonChunk { static_cast<int>(*channels), *frames, static_cast<int>(*bits), rate };
}

} // namespace

std::optional<AIFFSound> readAIFF(std::span<const std::uint8_t> file)
{
    BigEndianReader reader(file);
    auto form = reader.tag();
    auto formSize = reader.unsignedValue(4);
    auto kind = reader.tag();
    if (form != "FORM" || !formSize || kind != "AIFF")
        return std::nullopt;

    std::optional<CommonChunk> common;
    std::optional<std::span<const std::uint8_t>> soundData;
    // Eight bytes hold a tag and a size, so both reads succeed and the size can be dereferenced; a
    // shorter tail is ignored.
    while (reader.has(8)) {
        auto identifier = reader.tag();
        auto size = reader.unsignedValue(4);
        auto chunk = reader.bytes(*size);
        if (!chunk)
            return std::nullopt;
        // Chunks start on even offsets.
        if (*size % 2 && reader.has(1))
            reader.bytes(1);
        if (identifier == "COMM") {
            common = readCommonChunk(*chunk);
            if (!common)
                return std::nullopt;
        } else if (identifier == "SSND") {
            // The offset counts bytes to skip between this header and the first sample.
            BigEndianReader sound(*chunk);
            auto offset = sound.unsignedValue(4);
            auto blockSize = sound.unsignedValue(4);
            if (!offset || !blockSize || !sound.bytes(*offset))
                return std::nullopt;
            soundData = sound.bytes(sound.remaining());
        }
    }
    if (!common || !soundData)
        return std::nullopt;

    constexpr int kMaximumChannels = 2;
    constexpr double kMaximumRate = 384000;
    bool knownDepth = common->bitsPerSample == 8 || common->bitsPerSample == 16 || common->bitsPerSample == 24
        || common->bitsPerSample == 32;
    if (common->channels < 1 || common->channels > kMaximumChannels || !knownDepth || !(common->sampleRate >= 1)
        || common->sampleRate > kMaximumRate)
        return std::nullopt;
    auto frameSize = static_cast<std::uint64_t>(common->channels) * static_cast<std::uint64_t>(common->bitsPerSample / 8);
    // The division counts whole frames only: 16-bit stereo has frames of 4 bytes, so 10 bytes hold
    // 2 and a declared 3 is refused. The checks above keep frameSize from being zero.
    if (common->frames > soundData->size() / frameSize)
        return std::nullopt;
    auto samples = soundData->first(common->frames * frameSize);
    return AIFFSound { common->channels, static_cast<int>(std::lround(common->sampleRate)), common->bitsPerSample,
        { samples.begin(), samples.end() } };
}

} // namespace platform
