#include "platform/foundation/BinaryPropertyListWriter.h"

#include "platform/foundation/ASCIIText.h"
#include "platform/foundation/BinaryPropertyListFormat.h"
#include "platform/foundation/LargeBuffer.h"
#include "platform/foundation/PropertyListDepth.h"
#include "platform/foundation/UnicodeText.h"
#include "platform/foundation/UnwritableValue.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <functional>
#include <vector>

namespace platform {

namespace {

    using namespace bplist;

    constexpr std::uint64_t kFailed = std::numeric_limits<std::uint64_t>::max();

    // Markers: the type in the high half, a length (or the size exponent) in the low half.
    constexpr std::uint8_t kInteger = 0x10;
    constexpr std::uint8_t kReal8 = 0x23;
    constexpr std::uint8_t kDate = 0x33;
    constexpr std::uint8_t kData = 0x40;
    constexpr std::uint8_t kASCIIString = 0x50;
    constexpr std::uint8_t kUTF16String = 0x60;
    constexpr std::uint8_t kArray = 0xA0;
    constexpr std::uint8_t kDictionary = 0xD0;

    // The fewest of 1, 2, 4 or 8 bytes that hold `value`. Other readers expect these sizes only,
    // and expect the reference size to hold the object count itself, not just the largest index.
    std::size_t byteCount(std::uint64_t value)
    {
        if (value <= 0xFF)
            return 1;
        if (value <= 0xFFFF)
            return 2;
        if (value <= 0xFFFFFFFF)
            return 4;
        return 8;
    }

    // One object of the file: a string (of a value or a key), or any other value.
    struct Object {
        const Value* value; // nullptr for a string
        const std::string* text; // the string's text
        std::size_t firstReference; // containers: where their references start
    };

    // How many objects and references a value takes at most, so that the tables are allocated
    // once: growing them (and the output) while writing a million records copied and faulted in
    // their memory again and again.
    struct Counts {
        std::size_t values { 0 };
        std::size_t references { 0 };
    };

    void count(const Value& value, Counts& counts, std::size_t depth)
    {
        ++counts.values;
        if (depth > kMaximumPropertyListDepth)
            return;
        if (auto* elements = value.array()) {
            counts.references += elements->size();
            for (auto& element : *elements)
                count(element, counts, depth + 1);
        } else if (auto* entries = value.dictionary()) {
            counts.references += 2 * entries->size();
            counts.values += entries->size();
            for (auto& entry : *entries)
                count(entry.second, counts, depth + 1);
        }
    }

    struct StringSlot {
        std::uint32_t hash { 0 };
        std::uint32_t objectPlusOne { 0 };
    };

    // The encoder's tables, kept by each thread from one write to the next. A write that frees
    // hundreds of kilobytes hands them back to the system, and the next one faults them in again
    // (and makes every other thread flush its view of them): the tab store writes its files every
    // second of changes. Kept only while they stay small.
    struct EncoderTables {
        static constexpr std::size_t kRetainedBytes = std::size_t { 8 } << 20;

        std::vector<Object> objects;
        std::vector<std::uint32_t> references;
        std::vector<StringSlot> slots;
        std::vector<StringSlot> spareSlots;
        std::vector<std::uint64_t> offsets;

        void reset()
        {
            objects.clear();
            references.clear();
            offsets.clear();
        }

        void releaseIfLarge()
        {
            auto bytes = objects.capacity() * sizeof(Object) + references.capacity() * sizeof(std::uint32_t)
                + (slots.capacity() + spareSlots.capacity()) * sizeof(StringSlot)
                + offsets.capacity() * sizeof(std::uint64_t);
            if (bytes > kRetainedBytes)
                *this = {};
        }
    };

    // Strings already numbered, by their text: open addressing over the object numbers, so that a
    // million distinct strings take one table rather than a million allocations. Each slot keeps
    // its string's hash, so growing the table never visits the strings again: with millions of
    // them, those visits were cache misses that cost more than the whole write.
    class StringTable {
    public:
        // Works in the two slot tables it is given, starting empty.
        StringTable(std::vector<StringSlot>& slots, std::vector<StringSlot>& spare)
            : m_slots(slots)
            , m_spare(spare)
        {
            m_slots.assign(kInitialSize, {});
        }

        // The object number of an equal string seen before, or `candidate` after noting it.
        std::uint32_t find(std::string_view text, std::uint32_t candidate, const std::vector<Object>& objects)
        {
            if ((m_used + 1) * 4 > m_slots.size() * 3)
                grow();
            auto hash = static_cast<std::uint32_t>(std::hash<std::string_view> {}(text));
            auto mask = m_slots.size() - 1;
            for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
                auto& entry = m_slots[slot];
                if (entry.objectPlusOne == 0) {
                    entry = { hash, candidate + 1 };
                    ++m_used;
                    return candidate;
                }
                if (entry.hash == hash && *objects[entry.objectPlusOne - 1].text == text)
                    return entry.objectPlusOne - 1;
            }
        }

    private:
        static constexpr std::size_t kInitialSize = 1024;

        void grow()
        {
            auto size = m_slots.size() * 2;
            if (m_spare.capacity() < size)
                reserveLargeBuffer(m_spare, size);
            m_spare.assign(size, {});
            auto mask = size - 1;
            for (auto& entry : m_slots) {
                if (entry.objectPlusOne == 0)
                    continue;
                auto slot = entry.hash & mask;
                while (m_spare[slot].objectPlusOne != 0)
                    slot = (slot + 1) & mask;
                m_spare[slot] = entry;
            }
            m_slots.swap(m_spare);
        }

        std::vector<StringSlot>& m_slots;
        std::vector<StringSlot>& m_spare;
        std::size_t m_used { 0 };
    };

    class Encoder {
    public:
        explicit Encoder(EncoderTables& tables)
            : m_objects(tables.objects)
            , m_references(tables.references)
            , m_offsets(tables.offsets)
            , m_strings(tables.slots, tables.spareSlots)
        {
            tables.reset();
        }

        bool encode(const Value& root, Data& output)
        {
            Counts counts;
            count(root, counts, 0);
            if (counts.values >= std::numeric_limits<std::uint32_t>::max())
                return fail("more values than a property list can number") == kFailed && false;
            reserveTable(m_objects, counts.values);
            reserveTable(m_references, counts.references);
            if (flatten(root, 0) == kFailed)
                return false;
            emit(output);
            return true;
        }

        std::string takeError() const { return m_unwritable.message(); }

    private:
        // Room for `count` elements; a table kept from an earlier write may have it already.
        template<typename Element> static void reserveTable(std::vector<Element>& table, std::size_t count)
        {
            if (table.capacity() < count)
                reserveLargeBuffer(table, count);
        }

        std::uint64_t fail(std::string what)
        {
            m_unwritable.setProblem(std::move(what));
            return kFailed;
        }

        std::uint64_t failedAt(UnwritableValue::PathComponent component)
        {
            m_unwritable.addParent(component);
            return kFailed;
        }

        std::uint64_t addObject(const Value* value, const std::string* text, std::size_t firstReference = 0)
        {
            m_objects.push_back(Object { value, text, firstReference });
            return m_objects.size() - 1;
        }

        std::uint64_t addString(const std::string& text)
        {
            auto candidate = static_cast<std::uint32_t>(m_objects.size());
            auto object = m_strings.find(text, candidate, m_objects);
            if (object == candidate)
                addObject(nullptr, &text);
            return object;
        }

        // Numbers the objects, the container before its contents, and lays out every container's
        // references; returns the value's object number.
        std::uint64_t flatten(const Value& value, std::size_t depth)
        {
            if (depth > kMaximumPropertyListDepth)
                return fail("values nested too deeply");
            switch (value.type()) {
            case Value::Type::Null:
                return fail("a null value");
            case Value::Type::String: {
                // The format could hold it, but no XML file or C string could: refused alike.
                auto& text = *value.string();
                if (text.find('\0') != std::string::npos)
                    return fail("a string with a NUL character");
                return addString(text);
            }
            case Value::Type::Boolean: {
                auto& object = m_booleanObjects[value.boolValue()];
                if (!object)
                    object = addObject(&value, nullptr);
                return *object;
            }
            case Value::Type::Integer:
            case Value::Type::Real:
            case Value::Type::Date:
            case Value::Type::Data:
                return addObject(&value, nullptr);
            case Value::Type::Array:
                return flattenArray(value, depth);
            case Value::Type::Dictionary:
                return flattenDictionary(value, depth);
            }
            return fail("a value of an unknown type");
        }

        std::uint64_t flattenArray(const Value& value, std::size_t depth)
        {
            auto& elements = *value.array();
            std::size_t first = m_references.size();
            auto index = addObject(&value, nullptr, first);
            m_references.resize(first + elements.size());
            for (std::size_t position = 0; position < elements.size(); ++position) {
                auto element = flatten(elements[position], depth + 1);
                if (element == kFailed)
                    return failedAt(position);
                m_references[first + position] = static_cast<std::uint32_t>(element);
            }
            return index;
        }

        // All keys first, then the values, as the format lays them out.
        std::uint64_t flattenDictionary(const Value& value, std::size_t depth)
        {
            auto& entries = *value.dictionary();
            std::size_t first = m_references.size();
            auto index = addObject(&value, nullptr, first);
            m_references.resize(first + 2 * entries.size());
            std::size_t position = first;
            for (auto& entry : entries) {
                if (entry.first.find('\0') != std::string::npos) {
                    fail("a key with a NUL character");
                    return failedAt(&entry.first);
                }
                m_references[position++] = static_cast<std::uint32_t>(addString(entry.first));
            }
            for (auto& [key, member] : entries) {
                auto child = flatten(member, depth + 1);
                if (child == kFailed)
                    return failedAt(&key);
                m_references[position++] = static_cast<std::uint32_t>(child);
            }
            return index;
        }

        void emit(Data& output)
        {
            std::uint64_t objectCount = m_objects.size();
            m_referenceSize = byteCount(objectCount);
            m_output = &output;
            output.clear();
            reserveTable(output, outputSize());
            output.assign(kMagic.begin(), kMagic.end());

            reserveTable(m_offsets, m_objects.size());
            for (auto& object : m_objects) {
                m_offsets.push_back(output.size());
                writeObject(object);
            }

            std::uint64_t offsetTableOffset = output.size();
            auto offsetSize = byteCount(offsetTableOffset);
            for (auto offset : m_offsets)
                appendBigEndian(offset, offsetSize);

            // Five unused bytes and the sort version, all zero.
            output.insert(output.end(), 6, 0);
            output.push_back(static_cast<std::uint8_t>(offsetSize));
            output.push_back(static_cast<std::uint8_t>(m_referenceSize));
            appendBigEndian(objectCount, 8);
            appendBigEndian(0, 8); // The top object is the first one.
            appendBigEndian(offsetTableOffset, 8);
        }

        // The file's size, near enough to allocate it once: each object's marker, length and
        // contents (UTF-16 at most two bytes for each byte of UTF-8), the references, the offset
        // table and the trailer.
        std::size_t outputSize() const
        {
            std::size_t size = kMagic.size() + m_references.size() * m_referenceSize + 64;
            for (auto& object : m_objects) {
                size += 10 + 8;
                if (object.text)
                    size += isASCII(*object.text) ? object.text->size() : 2 * object.text->size();
                else if (auto* bytes = object.value->data())
                    size += bytes->size();
            }
            return size;
        }

        void appendBigEndian(std::uint64_t value, std::size_t size)
        {
            for (std::size_t shift = size * 8; shift > 0; shift -= 8)
                m_output->push_back(static_cast<std::uint8_t>(value >> (shift - 8)));
        }

        void writeUnsigned(std::uint64_t value)
        {
            auto size = byteCount(value);
            m_output->push_back(static_cast<std::uint8_t>(kInteger | std::countr_zero(size)));
            appendBigEndian(value, size);
        }

        void writeMarker(std::uint8_t type, std::uint64_t count)
        {
            if (count < kLengthFollows) {
                m_output->push_back(static_cast<std::uint8_t>(type | count));
                return;
            }
            m_output->push_back(type | kLengthFollows);
            writeUnsigned(count);
        }

        void writeReferences(std::size_t first, std::size_t count)
        {
            for (std::size_t position = first; position < first + count; ++position)
                appendBigEndian(m_references[position], m_referenceSize);
        }

        void writeString(const std::string& text)
        {
            if (isASCII(text)) {
                writeMarker(kASCIIString, text.size());
                m_output->insert(m_output->end(), text.begin(), text.end());
                return;
            }
            m_utf16.clear();
            for (std::size_t index = 0; index < text.size();) {
                char32_t codePoint = nextCodePoint(text, index);
                if (codePoint < 0x10000) {
                    m_utf16.push_back(static_cast<char16_t>(codePoint));
                    continue;
                }
                codePoint -= 0x10000;
                m_utf16.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
                m_utf16.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
            }
            writeMarker(kUTF16String, m_utf16.size());
            for (auto unit : m_utf16)
                appendBigEndian(unit, 2);
        }

        void writeObject(const Object& object)
        {
            if (!object.value) {
                writeString(*object.text);
                return;
            }
            auto& value = *object.value;
            switch (value.type()) {
            case Value::Type::Null:
                // Refused while flattening.
                return;
            case Value::Type::String:
                writeString(*value.string());
                return;
            case Value::Type::Integer: {
                auto integer = value.integerValue();
                if (integer >= 0) {
                    writeUnsigned(static_cast<std::uint64_t>(integer));
                    return;
                }
                // Negative numbers take all eight bytes, the only signed size.
                m_output->push_back(kInteger | 3);
                appendBigEndian(static_cast<std::uint64_t>(integer), 8);
                return;
            }
            case Value::Type::Real:
                m_output->push_back(kReal8);
                appendBigEndian(std::bit_cast<std::uint64_t>(value.realValue()), 8);
                return;
            case Value::Type::Boolean:
                m_output->push_back(value.boolValue() ? kTrue : kFalse);
                return;
            case Value::Type::Date:
                m_output->push_back(kDate);
                appendBigEndian(std::bit_cast<std::uint64_t>(value.dateValue().timeIntervalSinceReferenceDate()), 8);
                return;
            case Value::Type::Data: {
                auto& bytes = *value.data();
                writeMarker(kData, bytes.size());
                m_output->insert(m_output->end(), bytes.begin(), bytes.end());
                return;
            }
            case Value::Type::Array:
                writeMarker(kArray, value.size());
                writeReferences(object.firstReference, value.size());
                return;
            case Value::Type::Dictionary:
                writeMarker(kDictionary, value.size());
                writeReferences(object.firstReference, 2 * value.size());
                return;
            }
        }

        std::vector<Object>& m_objects;
        // The object numbers that containers refer to, each container's in one run.
        std::vector<std::uint32_t>& m_references;
        // Where each object starts in the output.
        std::vector<std::uint64_t>& m_offsets;
        StringTable m_strings;
        // A record's flags need not each take an object of their own either.
        std::array<std::optional<std::uint64_t>, 2> m_booleanObjects;

        Data* m_output { nullptr };
        std::size_t m_referenceSize { 1 };
        std::u16string m_utf16;

        UnwritableValue m_unwritable;
    };

} // namespace

std::optional<Data> BinaryPropertyListWriter::write(const Value& value)
{
    Data output;
    if (!write(value, output))
        return std::nullopt;
    return output;
}

namespace {

    // Set once this thread's kept tables are gone: a store that writes from a destructor at the
    // process's end runs after them, and then works in tables of its own.
    thread_local bool t_keptTablesAreGone = false;

    struct KeptTables {
        EncoderTables tables;
        ~KeptTables() { t_keptTablesAreGone = true; }
    };

    EncoderTables* keptTables()
    {
        if (t_keptTablesAreGone)
            return nullptr;
        thread_local KeptTables t_kept;
        return &t_kept.tables;
    }

} // namespace

bool BinaryPropertyListWriter::write(const Value& value, Data& output)
{
    EncoderTables ownTables;
    auto* kept = keptTables();
    auto& tables = kept ? *kept : ownTables;
    bool written = false;
    {
        Encoder encoder(tables);
        written = encoder.encode(value, output);
        m_errorMessage = written ? std::string() : encoder.takeError();
    }
    tables.releaseIfLarge();
    return written;
}

} // namespace platform
