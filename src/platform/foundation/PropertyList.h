#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/PropertyListRecords.h"
#include "platform/foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>

namespace platform {

enum class PropertyListFormat { Binary, XML };

// Error domain of property-list reading and writing.
inline constexpr const char* kPropertyListErrorDomain = "PropertyList";
// Its codes: the input is not a property list we can read; the value cannot be written
// as one (a null, a NUL character in a string, nesting beyond reason).
inline constexpr int kPropertyListReadError = 1;
inline constexpr int kPropertyListWriteError = 2;

// Parses a binary ("bplist00") or XML property list; the format is detected. A broken
// or truncated input is an error, never a partial value.
Expected<Value> parsePropertyList(std::span<const std::uint8_t> bytes);
Expected<Data> serializePropertyList(const Value&, PropertyListFormat = PropertyListFormat::Binary);

// The most a property-list file may hold: room for a store of a million and a half bookmarks
// (a million take 163 MB), and little enough that its value fits in memory.
inline constexpr std::uint64_t kMaximumPropertyListFileSize = std::uint64_t(256) << 20;

// Reads a regular file of at most kMaximumPropertyListFileSize bytes and parses it.
Expected<Value> readPropertyListFile(const std::filesystem::path&);
// The same of a file whose top value is an array, its elements handed over one at a time with the
// array's count: a binary file's as they are read, so that an array of a million records never
// stands whole in memory, another format's once the file is read. A file whose top value is no
// array is an error; after an error the elements handed over are of no use. `isGivenUp`, when
// given, is asked while the file is read and before each element: once it answers true the read
// fails there.
Expected<void> readPropertyListFileElements(const std::filesystem::path&,
    const std::function<void(Value element, std::size_t count)>&, const std::function<bool()>& isGivenUp = {});
// Writes atomically: a temporary file in the same folder, flushed, then renamed over the
// old one, so a crash or a full disk leaves the previous file as it was. A value whose file
// would be larger than readPropertyListFile() reads is refused the same way: a store is never
// written that would be refused at the next start.
Expected<void> writePropertyListFile(
    const std::filesystem::path&, const Value&, PropertyListFormat = PropertyListFormat::Binary);
// The same of records given one at a time, as a binary property list.
Expected<void> writePropertyListFile(const std::filesystem::path&, const PropertyListRecords&);
// The same, binary, for the array of the values `elements` point to: a list kept in pieces is
// written without being laid out in one array first.
Expected<void> writePropertyListFile(const std::filesystem::path&, std::span<const Value* const> elements);
// The same, binary, for a value with records in the place of some of its arrays.
Expected<void> writePropertyListFile(
    const std::filesystem::path&, const Value&, std::span<const PropertyListRecordsPlacement>);
// The bytes of a binary property list of a value with records in the place of some of its arrays.
Expected<Data> serializePropertyList(const Value&, std::span<const PropertyListRecordsPlacement>);
// How many bytes that binary property list takes, counted as it is made and never kept: whether a
// store's file would stay within kMaximumPropertyListFileSize is known before anything changes.
Expected<std::uint64_t> binaryPropertyListSize(const Value&, std::span<const PropertyListRecordsPlacement> = {});

// A keyed archive, as the platform's archiver writes one: a property list whose objects refer to
// each other by UID. Read like any property list, except that each reference becomes the
// dictionary {"CF$UID": its index}, the form the XML format writes it in, and that an integer
// between the signed and the unsigned 64-bit limits keeps its 64 bits (read it back unsigned).
Expected<Value> parseKeyedArchive(std::span<const std::uint8_t> bytes);
Expected<Value> readKeyedArchiveFile(const std::filesystem::path&);
// The index that a reference of a keyed archive names; nothing for any other value.
std::optional<std::uint64_t> keyedArchiveReference(const Value&);

} // namespace platform
