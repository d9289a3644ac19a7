#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class DigestState;
}

namespace vu {

using ByteSpan = std::span<const std::uint8_t>;

// The digest of the bytes, each byte as two upper-case hex digits, joined by the separator:
// what the certificate and file information screens show.
std::string md5Digest(ByteSpan, std::string_view separator);
std::string sha1Digest(ByteSpan, std::string_view separator);
std::string sha256Digest(ByteSpan, std::string_view separator);
// The same text for a digest already made.
std::string digestText(ByteSpan digest, std::string_view separator);

// Whether the bytes begin (end) with `other`; an empty `other` always matches.
bool hasPrefix(ByteSpan, ByteSpan other);
bool hasSuffix(ByteSpan, ByteSpan other);
// The pieces between separators: empty pieces are skipped, except the last one, so data
// ending with the separator gives an empty last piece.
std::vector<platform::Data> split(ByteSpan, ByteSpan separator);

// The size of the reads that feed a file into a digest: a file of any size is hashed with
// this much memory.
inline constexpr std::size_t kFileHashChunkSize = 30720;
// Feeds the whole file into the digest, one chunk at a time. False when the file cannot be
// opened or a read fails; the caller then shows no digest.
bool updateFromFile(platform::DigestState&, const std::filesystem::path&);

} // namespace vu
