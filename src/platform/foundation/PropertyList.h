#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <filesystem>
#include <span>

namespace platform {

enum class PropertyListFormat { Binary, XML };

// Error domain of property-list reading and writing.
inline constexpr const char* kPropertyListErrorDomain = "PropertyList";

// Parses a binary ("bplist00") or XML property list; the format is detected. A broken
// or truncated input is an error, never a partial value.
Expected<Value> parsePropertyList(std::span<const std::uint8_t> bytes);
Expected<Data> serializePropertyList(const Value&, PropertyListFormat = PropertyListFormat::Binary);

Expected<Value> readPropertyListFile(const std::filesystem::path&);
// Writes atomically: a temporary file in the same folder, flushed, then renamed over the
// old one, so a crash or a full disk leaves the previous file as it was.
Expected<void> writePropertyListFile(
    const std::filesystem::path&, const Value&, PropertyListFormat = PropertyListFormat::Binary);

} // namespace platform
