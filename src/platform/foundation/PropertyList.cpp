#include "platform/foundation/PropertyList.h"

#include "platform/foundation/BinaryPropertyListReader.h"
#include "platform/foundation/BinaryPropertyListWriter.h"
#include "platform/foundation/FileSystem.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fmt/core.h>
#include <limits>
#include <memory>
#include <optional>
#include <plist/plist.h>
#include <string>
#include <variant>
#include <vector>

namespace platform {

// Binary property lists are read and written by our own codec (BinaryPropertyListReader and
// -Writer): libplist's tree cost more than its own parse and its writer grows faster than the
// file. XML goes through libplist's tree, converted below.
namespace {

    // Far deeper than any record of ours; it keeps a hostile file from exhausting the stack
    // while it is converted.
    constexpr std::size_t kMaximumDepth = 512;

    constexpr std::string_view kBinaryMagic = "bplist00";

    struct NodeDeleter {
        void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
    };
    using OwnedNode = std::unique_ptr<void, NodeDeleter>;

    struct MallocDeleter {
        void operator()(void* pointer) const { std::free(pointer); }
    };
    template <typename T> using MallocPointer = std::unique_ptr<T, MallocDeleter>;

    std::unexpected<Error> readError(std::string message)
    {
        return unexpectedError(kPropertyListErrorDomain, kPropertyListReadError, std::move(message));
    }

    std::unexpected<Error> writeError(std::string message)
    {
        return unexpectedError(kPropertyListErrorDomain, kPropertyListWriteError, std::move(message));
    }

    bool startsWith(std::span<const std::uint8_t> bytes, std::string_view prefix)
    {
        return bytes.size() >= prefix.size() && std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
    }

    // libplist 2.2 hands the dates of its XML reader and writer out as whole seconds (int32,
    // truncated toward zero) and the magnitude of the microseconds, and takes them in the same
    // form. Dates outside the int32 range (before 1933, after 2069: distantPast, distantFuture)
    // do not fit; for those the date goes through a one-object binary property list of libplist,
    // which holds the exact double.
    constexpr std::size_t kDateObjectOffset = kBinaryMagic.size();

    std::array<std::uint8_t, 8> bigEndian(double value)
    {
        auto bits = std::bit_cast<std::uint64_t>(value);
        std::array<std::uint8_t, 8> bytes {};
        for (std::size_t index = 0; index < bytes.size(); ++index)
            bytes[index] = static_cast<std::uint8_t>(bits >> (56 - 8 * index));
        return bytes;
    }

    std::optional<double> exactDateSeconds(plist_t node)
    {
        char* bytes = nullptr;
        std::uint32_t length = 0;
        plist_to_bin(node, &bytes, &length);
        MallocPointer<char> owner(bytes);
        constexpr std::uint8_t kDateMarker = 0x33;
        if (!bytes || length < kDateObjectOffset + 9
            || static_cast<std::uint8_t>(bytes[kDateObjectOffset]) != kDateMarker)
            return std::nullopt;
        std::uint64_t bits = 0;
        for (std::size_t index = 0; index < 8; ++index)
            bits = (bits << 8) | static_cast<std::uint8_t>(bytes[kDateObjectOffset + 1 + index]);
        return std::bit_cast<double>(bits);
    }

    plist_t exactDateNode(double seconds)
    {
        // "bplist00", the date object, a one-entry offset table, and the trailer: 1-byte
        // offsets and references, one object, top object 0, offset table at 17.
        std::vector<std::uint8_t> bytes(kBinaryMagic.begin(), kBinaryMagic.end());
        bytes.push_back(0x33);
        auto value = bigEndian(seconds);
        bytes.insert(bytes.end(), value.begin(), value.end());
        bytes.push_back(static_cast<std::uint8_t>(kDateObjectOffset));
        const std::uint8_t trailer[32]
            = { 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 17 };
        bytes.insert(bytes.end(), std::begin(trailer), std::end(trailer));
        plist_t node = nullptr;
        plist_from_bin(reinterpret_cast<const char*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()), &node);
        return node;
    }

    Date readDate(plist_t node)
    {
        std::int32_t seconds = 0;
        std::int32_t microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        // libplist's cast turns a date beyond the int32 range into INT32_MIN (x86) or the
        // nearer limit (ARM), and within the last second of 2000 the sign is lost with the
        // seconds' zero; all are rare, so take the exact value for them.
        bool isOutOfRange = seconds == std::numeric_limits<std::int32_t>::min()
            || seconds == std::numeric_limits<std::int32_t>::max();
        bool isSignLost = seconds == 0 && microseconds != 0;
        if (isOutOfRange || isSignLost) {
            if (auto exact = exactDateSeconds(node))
                return Date::fromTimeIntervalSinceReferenceDate(*exact);
        }
        // Elsewhere the microseconds carry the sign of the seconds.
        double fraction = static_cast<double>(microseconds) / 1000000;
        return Date::fromTimeIntervalSinceReferenceDate(
            seconds < 0 ? static_cast<double>(seconds) - fraction : static_cast<double>(seconds) + fraction);
    }

    plist_t writeDate(Date date)
    {
        double seconds = date.timeIntervalSinceReferenceDate();
        double whole = std::trunc(seconds);
        auto microseconds = static_cast<std::int64_t>(std::llround((seconds - whole) * 1000000));
        if (std::abs(microseconds) >= 1000000) {
            whole += microseconds > 0 ? 1 : -1;
            microseconds = 0;
        }
        // The limits themselves read back through the exact path, so they may as well be
        // written through it. The negated test also sends NaN there.
        if (!(whole > std::numeric_limits<std::int32_t>::min() && whole < std::numeric_limits<std::int32_t>::max()))
            return exactDateNode(seconds);
        return plist_new_date(static_cast<std::int32_t>(whole), static_cast<std::int32_t>(microseconds));
    }

    // libplist tree -> Value. Fails on a type a Value cannot hold and on absurd nesting.
    class ValueReader {
    public:
        bool read(plist_t node, Value& result, std::size_t depth = 0)
        {
            if (depth > kMaximumDepth)
                return fail("The property list is nested too deeply");
            switch (plist_get_node_type(node)) {
            case PLIST_BOOLEAN: {
                std::uint8_t value = 0;
                plist_get_bool_val(node, &value);
                result = Value(value != 0);
                return true;
            }
            case PLIST_UINT: {
                // Integers are signed 64-bit in the file; libplist keeps the bits in a uint64.
                std::uint64_t value = 0;
                plist_get_uint_val(node, &value);
                result = Value(static_cast<long long>(value));
                return true;
            }
            case PLIST_REAL: {
                double value = 0;
                plist_get_real_val(node, &value);
                result = Value(value);
                return true;
            }
            case PLIST_STRING: {
                std::uint64_t length = 0;
                const char* text = plist_get_string_ptr(node, &length);
                result = Value(text ? std::string(text, length) : std::string());
                return true;
            }
            case PLIST_DATE:
                result = Value(readDate(node));
                return true;
            case PLIST_DATA: {
                std::uint64_t length = 0;
                auto* bytes = reinterpret_cast<const std::uint8_t*>(plist_get_data_ptr(node, &length));
                result = Value(bytes ? Data(bytes, bytes + length) : Data());
                return true;
            }
            case PLIST_ARRAY:
                return readArray(node, result, depth);
            case PLIST_DICT:
                return readDictionary(node, result, depth);
            case PLIST_KEY:
            case PLIST_UID:
            case PLIST_NONE:
                break;
            }
            return fail("The property list holds a value of an unsupported type");
        }

        Error error() const { return m_error; }

    private:
        bool fail(std::string message)
        {
            m_error = makeError(kPropertyListErrorDomain, kPropertyListReadError, std::move(message));
            return false;
        }

        bool readArray(plist_t node, Value& result, std::size_t depth)
        {
            Array elements;
            elements.reserve(plist_array_get_size(node));
            plist_array_iter rawIterator = nullptr;
            plist_array_new_iter(node, &rawIterator);
            MallocPointer<void> iterator(rawIterator);
            while (true) {
                plist_t child = nullptr;
                plist_array_next_item(node, rawIterator, &child);
                if (!child)
                    break;
                if (!read(child, elements.emplace_back(), depth + 1))
                    return false;
            }
            result = Value(std::move(elements));
            return true;
        }

        bool readDictionary(plist_t node, Value& result, std::size_t depth)
        {
            Dictionary entries;
            plist_dict_iter rawIterator = nullptr;
            plist_dict_new_iter(node, &rawIterator);
            MallocPointer<void> iterator(rawIterator);
            for (std::size_t position = 0;; ++position) {
                plist_t child = nullptr;
                plist_dict_next_item(node, rawIterator, nullptr, &child);
                if (!child)
                    break;
                // Files written by us list keys in order, so the hint makes each insert cheap.
                auto entry = entries.emplace_hint(
                    entries.end(), key(plist_dict_item_get_key(child), depth, position), Value());
                if (!read(child, entry->second, depth + 1))
                    return false;
            }
            result = Value(std::move(entries));
            return true;
        }

        // Records of one file share their keys: the key at the same place in the previous
        // dictionary of the same depth is usually the one wanted, and comparing with it costs
        // less than libplist's copy of each key.
        const std::string& key(plist_t keyNode, std::size_t depth, std::size_t position)
        {
            if (m_recentKeys.size() <= depth)
                m_recentKeys.resize(depth + 1);
            auto& keys = m_recentKeys[depth];
            if (keys.size() <= position)
                keys.resize(position + 1);
            auto& recent = keys[position];
            if (plist_key_val_compare(keyNode, recent.c_str()) == 0)
                return recent;
            char* rawKey = nullptr;
            plist_get_key_val(keyNode, &rawKey);
            MallocPointer<char> owner(rawKey);
            recent.assign(rawKey ? rawKey : "");
            return recent;
        }

        std::vector<std::vector<std::string>> m_recentKeys;
        Error m_error;
    };

    // Value -> libplist tree. Fails on a value a property list cannot hold, naming where it is.
    class NodeWriter {
    public:
        plist_t write(const Value& value)
        {
            switch (value.type()) {
            case Value::Type::Null:
                return fail("a null value");
            case Value::Type::String: {
                auto* text = value.string();
                // libplist takes C strings; an embedded NUL would silently cut the text short.
                if (text->find('\0') != std::string::npos)
                    return fail("a string with a NUL character");
                return plist_new_string(text->c_str());
            }
            case Value::Type::Integer:
                return plist_new_uint(static_cast<std::uint64_t>(value.integerValue()));
            case Value::Type::Real:
                return plist_new_real(value.realValue());
            case Value::Type::Boolean:
                return plist_new_bool(value.boolValue() ? 1 : 0);
            case Value::Type::Date:
                if (auto node = writeDate(value.dateValue()))
                    return node;
                return fail("a date");
            case Value::Type::Data: {
                auto* bytes = value.data();
                return plist_new_data(reinterpret_cast<const char*>(bytes->data()), bytes->size());
            }
            case Value::Type::Array:
                return writeArray(*value.array());
            case Value::Type::Dictionary:
                return writeDictionary(*value.dictionary());
            }
            return fail("a value of an unknown type");
        }

        Error error() const { return m_error; }

    private:
        // A key or an index on the way from the root to the value being written.
        using PathComponent = std::variant<const std::string*, std::size_t>;

        plist_t fail(std::string_view what)
        {
            std::string path;
            for (auto& component : m_path) {
                if (auto* key = std::get_if<const std::string*>(&component))
                    path += path.empty() ? **key : "." + **key;
                else
                    path += fmt::format("[{}]", std::get<std::size_t>(component));
            }
            auto message = path.empty() ? fmt::format("Cannot write {} as a property list", what)
                                        : fmt::format("Cannot write {} at \"{}\" in a property list", what, path);
            m_error = makeError(kPropertyListErrorDomain, kPropertyListWriteError, std::move(message));
            return nullptr;
        }

        bool enter(PathComponent component)
        {
            m_path.push_back(component);
            return m_path.size() <= kMaximumDepth;
        }

        plist_t writeArray(const Array& elements)
        {
            OwnedNode array(plist_new_array());
            for (std::size_t index = 0; index < elements.size(); ++index) {
                if (!enter(index))
                    return fail("values nested too deeply");
                plist_t child = write(elements[index]);
                if (!child)
                    return nullptr;
                m_path.pop_back();
                plist_array_append_item(array.get(), child);
            }
            return array.release();
        }

        plist_t writeDictionary(const Dictionary& entries)
        {
            OwnedNode dictionary(plist_new_dict());
            for (auto& [key, value] : entries) {
                if (!enter(&key))
                    return fail("values nested too deeply");
                if (key.find('\0') != std::string::npos)
                    return fail("a key with a NUL character");
                plist_t child = write(value);
                if (!child)
                    return nullptr;
                m_path.pop_back();
                plist_dict_set_item(dictionary.get(), key.c_str(), child);
            }
            return dictionary.release();
        }

        std::vector<PathComponent> m_path;
        Error m_error;
    };

} // namespace

Expected<Value> parsePropertyList(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty())
        return readError("The property list is empty");
    if (startsWith(bytes, kBinaryMagic)) {
        BinaryPropertyListReader reader;
        auto value = reader.read(bytes);
        if (!value)
            return readError(reader.errorMessage());
        return std::move(*value);
    }
    if (startsWith(bytes, "bplist"))
        return readError("The binary property list has an unsupported version");

    // XML goes through libplist's tree.
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max())
        return readError("The property list is too large");
    plist_t root = nullptr;
    plist_from_xml(reinterpret_cast<const char*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()), &root);
    if (!root)
        return readError("The data is not a valid XML property list");
    OwnedNode owner(root);

    ValueReader reader;
    Value result;
    if (!reader.read(root, result))
        return std::unexpected(reader.error());
    return result;
}

Expected<Data> serializePropertyList(const Value& value, PropertyListFormat format)
{
    if (format == PropertyListFormat::Binary) {
        BinaryPropertyListWriter writer;
        auto bytes = writer.write(value);
        if (!bytes)
            return writeError(writer.errorMessage());
        return std::move(*bytes);
    }

    NodeWriter writer;
    OwnedNode root(writer.write(value));
    if (!root)
        return std::unexpected(writer.error());
    char* rawBytes = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(root.get(), &rawBytes, &length);
    MallocPointer<char> bytes(rawBytes);
    if (!bytes)
        return writeError("The property list could not be serialised");
    auto* begin = reinterpret_cast<const std::uint8_t*>(rawBytes);
    return Data(begin, begin + length);
}

Expected<Value> readPropertyListFile(const std::filesystem::path& path)
{
    auto bytes = readFile(path);
    if (!bytes)
        return std::unexpected(bytes.error());
    auto value = parsePropertyList(*bytes);
    if (!value)
        return readError(fmt::format("{} (\"{}\")", value.error().message, path.string()));
    return value;
}

Expected<void> writePropertyListFile(const std::filesystem::path& path, const Value& value, PropertyListFormat format)
{
    auto bytes = serializePropertyList(value, format);
    if (!bytes)
        return std::unexpected(bytes.error());
    return writeFileAtomically(path, *bytes);
}

} // namespace platform
