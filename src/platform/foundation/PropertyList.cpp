/*
 * Reads and writes property lists, picking the binary or XML reader or writer and turning its
 * failure into a property list error. Parsing goes by the leading bytes, not by a file name. File
 * reads load all the bytes first, then parse them and add the path to a parser's message. Binary
 * files are streamed in pieces through an atomic write, while XML is built in memory first; both
 * are held to the size limit that readPropertyListFile() applies, so a save does not produce a
 * file too large to load again.
 */
#include "platform/foundation/PropertyList.h"

#include "platform/foundation/BinaryPropertyListReader.h"
#include "platform/foundation/BinaryPropertyListWriter.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/XMLPropertyListReader.h"
#include "platform/foundation/XMLPropertyListWriter.h"

#include <algorithm>
#include <cstring>
#include <fmt/core.h>
#include <string>

namespace platform {

namespace {

    constexpr std::string_view kBinaryMagic = "bplist00";

    std::unexpected<Error> readError(std::string message)
    {
        return unexpectedError(kPropertyListErrorDomain, kPropertyListReadError, std::move(message));
    }

    std::unexpected<Error> writeError(std::string message)
    {
        return unexpectedError(kPropertyListErrorDomain, kPropertyListWriteError, std::move(message));
    }

    std::unexpected<Error> tooLargeError(const std::filesystem::path& path)
    {
        // Shifting by 20 turns bytes into MiB: 67108864 bytes would be shown as 64.
        return writeError(fmt::format("\"{}\" is left as it was: its new contents would take more than the {} MiB "
                                      "that can be read back",
            path.string(), kMaximumPropertyListFileSize >> 20));
    }

    bool startsWith(std::span<const std::uint8_t> bytes, std::string_view prefix)
    {
        // The size is compared first so that memcmp() does not read past the end of a short input.
        return bytes.size() >= prefix.size() && std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
    }

    // The reader is a parameter so that parseKeyedArchive() can pass one it has set up; otherwise
    // a fresh one is made. It also holds the message of its own failure.
    template <typename Reader> Expected<Value> readWith(std::span<const std::uint8_t> bytes, Reader reader = {})
    {
        auto value = reader.read(bytes);
        if (!value)
            return readError(reader.errorMessage());
        return std::move(*value);
    }

    template<typename Writer>
    Expected<Data> writeWith(const Value& value)
    {
        Writer writer;
        auto bytes = writer.write(value);
        if (!bytes)
            return writeError(writer.errorMessage());
        return std::move(*bytes);
    }

} // namespace

Expected<Value> parsePropertyList(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty())
        return readError("The property list is empty");
    if (startsWith(bytes, kBinaryMagic))
        return readWith<BinaryPropertyListReader>(bytes);
    // Must follow the test for the full magic, which begins with the same letters. Data such as
    // "bplist15" stops here instead of going to the XML reader, whose complaint would mislead.
    if (startsWith(bytes, "bplist"))
        return readError("The binary property list has an unsupported version");
    return readWith<XMLPropertyListReader>(bytes);
}

Expected<Value> parseKeyedArchive(std::span<const std::uint8_t> bytes)
{
    // Only the binary reader is switched to keyed archives. Everything else, including empty input
    // and other binary versions, gets the ordinary treatment and its errors.
    if (!startsWith(bytes, kBinaryMagic))
        return parsePropertyList(bytes);
    BinaryPropertyListReader reader;
    reader.setReadsKeyedArchive(true);
    return readWith(bytes, std::move(reader));
}

Expected<Value> readKeyedArchiveFile(const std::filesystem::path& path)
{
    auto bytes = readFile(path);
    if (!bytes)
        return std::unexpected(bytes.error());
    auto value = parseKeyedArchive(*bytes);
    if (!value)
        return readError(fmt::format("{} (\"{}\")", value.error().message, path.string()));
    return value;
}

// Recognises a reference by its exact shape: a dictionary whose single entry has the reference key
// and a non-negative integer. An entry of 7 gives 7; a second entry or a value of -1 gives
// nothing, as -1 would otherwise be cast to a huge number.
std::optional<std::uint64_t> keyedArchiveReference(const Value& value)
{
    const auto* fields = value.dictionary();
    if (!fields || fields->size() != 1)
        return std::nullopt;
    const auto* number = find(*fields, BinaryPropertyListReader::kReferenceKey);
    if (!number || !number->isInteger() || number->integerValue() < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(number->integerValue());
}

Expected<Data> serializePropertyList(const Value& value, PropertyListFormat format)
{
    switch (format) {
    case PropertyListFormat::Binary:
        return writeWith<BinaryPropertyListWriter>(value);
    case PropertyListFormat::XML:
        return writeWith<XMLPropertyListWriter>(value);
    }
    // Reached only when the format holds a value that is neither of the two cases.
    return writeError("Unknown property list format");
}

Expected<Value> readPropertyListFile(const std::filesystem::path& path)
{
    auto bytes = readFile(path, kMaximumPropertyListFileSize);
    if (!bytes)
        return std::unexpected(bytes.error());
    auto value = parsePropertyList(*bytes);
    if (!value)
        return readError(fmt::format("{} (\"{}\")", value.error().message, path.string()));
    return value;
}

namespace {

    // Streamed into the file: a store of a million records would otherwise fault in the whole
    // file's bytes afresh at every save, only to copy them out again.
    template <typename... Contents>
    Expected<void> writeBinaryPropertyListFile(const std::filesystem::path& path, const Contents&... contents)
    {
        return writeFileAtomicallyInPieces(path, [&](const FilePieceWriter& write) -> Expected<void> {
            bool tooLarge = false;
            // Stands between the writer and the file, so that a piece reaching past the limit is
            // not written. Once one piece is refused, all later ones are too.
            FilePieceWriter bounded = [&](std::uint64_t offset, std::span<const std::uint8_t> bytes) {
                // Compares the piece with the room left after its offset, which avoids an
                // overflowing sum. With a limit of 100, 20 bytes at offset 90 exceed the 10 left.
                // An offset of 150 is clamped to 100, leaving 0 rather than wrapping below zero.
                tooLarge = tooLarge
                    || bytes.size() > kMaximumPropertyListFileSize - std::min(offset, kMaximumPropertyListFileSize);
                return !tooLarge && write(offset, bytes);
            };
            BinaryPropertyListWriter writer;
            if (writer.write(contents..., bounded))
                return {};
            // Asked before the writer's own message, since a refusal by the wrapper above has its
            // cause in the size.
            if (tooLarge)
                return tooLargeError(path);
            return writeError(writer.errorMessage());
        });
    }

} // namespace

Expected<void> readPropertyListFileElements(const std::filesystem::path& path,
    const std::function<void(Value element, std::size_t count)>& element, const std::function<bool()>& isGivenUp)
{
    auto bytes = readFile(path, kMaximumPropertyListFileSize, isGivenUp);
    if (!bytes)
        return std::unexpected(bytes.error());
    auto failed = [&path](std::string_view message) {
        return readError(fmt::format("{} (\"{}\")", message, path.string()));
    };
    // Binary data goes to a reader that hands out the elements itself; other data is parsed whole
    // and then walked below. Empty files and other binary versions take the second way and fail in
    // parsePropertyList().
    if (startsWith(*bytes, kBinaryMagic)) {
        BinaryPropertyListReader reader;
        if (!reader.readElements(*bytes, element, isGivenUp))
            return failed(reader.errorMessage());
        return {};
    }
    auto value = parsePropertyList(*bytes);
    if (!value)
        return failed(value.error().message);
    auto* elements = value->array();
    if (!elements)
        return failed("The property list holds no array at its top");
    for (auto& each : *elements) {
        // An empty function may be passed for "never give up", and calling it would throw, hence
        // the first test. Giving up returns an error, but the elements already handed over stay
        // with the caller.
        if (isGivenUp && isGivenUp())
            return failed("was not read to its end: its reader gave it up");
        // Moving an element out leaves the array's length alone, so every call is told the same
        // count.
        element(std::move(each), elements->size());
    }
    return {};
}

Expected<void> writePropertyListFile(const std::filesystem::path& path, const Value& value, PropertyListFormat format)
{
    if (format == PropertyListFormat::Binary)
        return writeBinaryPropertyListFile(path, value);
    auto bytes = serializePropertyList(value, format);
    if (!bytes)
        return std::unexpected(bytes.error());
    // Checked before the file is touched; contents of exactly the limit still pass.
    if (bytes->size() > kMaximumPropertyListFileSize)
        return tooLargeError(path);
    return writeFileAtomically(path, *bytes);
}

// Records, like the element and placement forms below, are written as binary only, so there is no
// format to choose.
Expected<void> writePropertyListFile(const std::filesystem::path& path, const PropertyListRecords& records)
{
    return writeBinaryPropertyListFile(path, records);
}

Expected<void> writePropertyListFile(const std::filesystem::path& path, std::span<const Value* const> elements)
{
    return writeBinaryPropertyListFile(path, elements);
}

Expected<void> writePropertyListFile(
    const std::filesystem::path& path, const Value& value, std::span<const PropertyListRecordsPlacement> placements)
{
    return writeBinaryPropertyListFile(path, value, placements);
}

// Builds the bytes in memory, and the size limit for files is not applied here.
Expected<Data> serializePropertyList(const Value& value, std::span<const PropertyListRecordsPlacement> placements)
{
    BinaryPropertyListWriter writer;
    auto bytes = writer.write(value, placements);
    if (!bytes)
        return writeError(writer.errorMessage());
    return std::move(*bytes);
}

// Finds the size by running the real writer against a sink that keeps nothing.
Expected<std::uint64_t> binaryPropertyListSize(const Value& value, std::span<const PropertyListRecordsPlacement> placements)
{
    std::uint64_t size = 0;
    BinaryPropertyListWriter writer;
    bool written = writer.write(value, placements, [&](std::uint64_t offset, std::span<const std::uint8_t> bytes) {
        // The furthest end counts, whatever the order of the pieces: 100 bytes at offset 8 give
        // 108, and 8 bytes at offset 0 afterwards leave it at 108.
        size = std::max(size, offset + bytes.size());
        return true;
    });
    if (!written)
        return writeError(writer.errorMessage());
    return size;
}

} // namespace platform
