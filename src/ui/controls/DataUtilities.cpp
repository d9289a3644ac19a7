/*
 * Turns byte digests into hexadecimal text, compares and splits byte spans, and feeds files into a
 * running digest. The three named digests share digestText for their output, and updateFromFile
 * leaves finishing the digest to its caller.
 */
#include "ui/controls/DataUtilities.h"

#include "platform/security/Digest.h"
#include "platform/security/DigestState.h"

#include <algorithm>
#include <cstdio>
#include <fmt/format.h>
#include <memory>

namespace vu {

std::string digestText(ByteSpan digest, std::string_view separator)
{
    std::string text;
    for (std::size_t index = 0; index < digest.size(); ++index) {
        // The separator goes between bytes, not at the ends: 0A and FF with a colon give 0A:FF.
        if (index)
            text += separator;
        text += fmt::format("{:02X}", digest[index]);
    }
    return text;
}

std::string md5Digest(ByteSpan bytes, std::string_view separator)
{
    return digestText(platform::md5(bytes), separator);
}

std::string sha1Digest(ByteSpan bytes, std::string_view separator)
{
    return digestText(platform::sha1(bytes), separator);
}

std::string sha256Digest(ByteSpan bytes, std::string_view separator)
{
    return digestText(platform::sha256(bytes), separator);
}

bool hasPrefix(ByteSpan bytes, ByteSpan other)
{
    // The size check has to come first, because std::equal reads as many bytes as other has. An
    // empty other matches anything.
    return bytes.size() >= other.size() && std::equal(other.begin(), other.end(), bytes.begin());
}

bool hasSuffix(ByteSpan bytes, ByteSpan other)
{
    return bytes.size() >= other.size() && std::equal(other.begin(), other.end(), bytes.end() - static_cast<std::ptrdiff_t>(other.size()));
}

std::vector<platform::Data> split(ByteSpan bytes, ByteSpan separator)
{
    std::vector<platform::Data> pieces;
    auto remaining = bytes;
    // std::search finds an empty separator at the very start each time, so the loop would never
    // end; such input comes back as one piece.
    if (!separator.empty()) {
        while (true) {
            auto found = std::search(remaining.begin(), remaining.end(), separator.begin(), separator.end());
            if (found == remaining.end())
                break;
            // Empty pieces are dropped here, but the remainder is added even when empty. Split at
            // commas, "a,,b" gives "a" and "b", while ",a," gives "a" and an empty piece. The
            // result therefore has at least one piece.
            if (found != remaining.begin())
                pieces.emplace_back(remaining.begin(), found);
            remaining = remaining.subspan(static_cast<std::size_t>(found - remaining.begin()) + separator.size());
        }
    }
    pieces.emplace_back(remaining.begin(), remaining.end());
    return pieces;
}

bool updateFromFile(platform::DigestState& state, const std::filesystem::path& path)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file)
        return false;
    std::vector<std::uint8_t> buffer(kFileHashChunkSize);
    while (true) {
        auto count = std::fread(buffer.data(), 1, buffer.size(), file.get());
        state.update({ buffer.data(), count });
        // A short read means end of file or an error, and ferror tells them apart. A file of
        // exactly two chunks takes three reads, the last adding zero bytes. On false after a read
        // error, the state already includes the bytes read so far.
        if (count < buffer.size())
            return !std::ferror(file.get());
    }
}

} // namespace vu
