/*
 * Turns a binary property list into Values, either whole or one element of the top array at a
 * time. Each public call makes a Parser, which checks the trailer, then follows object indices
 * through the offset table to the objects and builds containers recursively. A failed check stores
 * a message and returns false up the whole call chain; the public method then moves it into
 * m_errorMessage, which success clears. An expansion budget, a depth limit and marks on open
 * containers bound the work. Reading with a member left out pairs with readMemberElements(), which
 * later fetches that member's elements by position.
 */
#include "platform/foundation/BinaryPropertyListReader.h"

#include "platform/foundation/BinaryPropertyListFormat.h"
#include "platform/foundation/PropertyListDepth.h"
#include "platform/foundation/UnicodeText.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

namespace {

    using namespace bplist;

    // An object may be referenced many times (strings shared between records, containers in
    // files of some writers), so a small file can describe an enormous value: an array holding
    // a thousand references to an array holding a thousand references, or millions of references
    // to one long string. Ordinary files take some ten times their size once read; what a file
    // may expand to is bounded above that, and every allocation is charged before it is made, so
    // that a hostile file is refused with a reason instead of exhausting memory.
    constexpr std::uint64_t kMinimumExpansionBudget = std::uint64_t { 256 } << 20;
    // Files below 16 MiB get the 256 MiB minimum; a file of 100 MiB may expand to 1600 MiB.
    constexpr std::uint64_t kExpansionFactor = 16;
    // What the heap takes beyond the bytes asked for: malloc's header and rounding.
    constexpr std::uint64_t kAllocationOverhead = 16;
    // The bytes a std::string holds without a heap allocation of its own.
    constexpr std::uint64_t kInlineStringCapacity = 15;
    // A dictionary entry's tree node beyond its value: links, colour, the key object, overhead.
    constexpr std::uint64_t kDictionaryNodeSize = 32 + sizeof(std::string) + kAllocationOverhead;

    // What a string of `length` bytes takes besides the object that holds it.
    constexpr std::uint64_t stringHeapSize(std::uint64_t length)
    {
        // The extra byte is the terminator: 15 bytes cost nothing, while 16 bytes cost 16 + 1 + 16
        // = 33.
        return length <= kInlineStringCapacity ? 0 : length + 1 + kAllocationOverhead;
    }

    // The high half of an object's marker byte.
    enum class ObjectType : std::uint8_t {
        Simple = 0x0, // null, false, true, fill
        Integer = 0x1,
        Real = 0x2,
        Date = 0x3,
        Data = 0x4,
        ASCIIString = 0x5,
        UTF16String = 0x6,
        UID = 0x8,
        Array = 0xA,
        Set = 0xC,
        Dictionary = 0xD,
    };

    // Reads big-endian, so the bytes 01 02 give 258. Callers pass at most 8 bytes; with more, the
    // first ones would be shifted out.
    std::uint64_t readUnsigned(const std::uint8_t* bytes, std::size_t size)
    {
        std::uint64_t value = 0;
        for (std::size_t index = 0; index < size; ++index)
            value = (value << 8) | bytes[index];
        return value;
    }

    bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
    bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

    // Reads one file, once: start() sets up the budget and the marks, and both are used up as the
    // parse goes on. The file's bytes are borrowed and have to outlive the parser, while the
    // Values built hold copies.
    class Parser {
    public:
        Parser(std::span<const std::uint8_t> bytes, bool readsKeyedArchive)
            : m_bytes(bytes.data())
            , m_size(bytes.size())
            , m_readsKeyedArchive(readsKeyedArchive)
        {
        }

        bool parse(Value& result) { return start() && readObject(m_topObject, result, 0); }

        // The top array's elements, one at a time, as readArray() reads them.
        bool parseElements(const BinaryPropertyListReader::ElementSink& element, const std::function<bool()>& isGivenUp)
        {
            if (!start())
                return false;
            std::size_t offset = 0;
            // The top array is charged like any other value, although its elements are handed out
            // instead of being collected.
            if (!objectOffset(m_topObject, offset) || !charge(sizeof(Value)))
                return false;
            if (static_cast<ObjectType>(m_bytes[offset] >> 4) != ObjectType::Array)
                return fail("holds no array at its top");
            std::uint64_t count = 0;
            const std::uint8_t* references = nullptr;
            // Opening marks the top array as being read, and the mark stays for the whole parse,
            // so an element that refers back to the array is refused as a cycle.
            if (!openContainer(m_topObject, offset, 1, count, references))
                return false;
            for (std::uint64_t position = 0; position < count; ++position) {
                // Asked before each element, so giving up costs at most the element in progress.
                // Elements handed over earlier are not taken back.
                if (isGivenUp && isGivenUp())
                    return fail("was not read to its end: its reader gave it up");
                std::uint64_t index = 0;
                Value value;
                // Depth 1 is what the element would have inside a full read, so both ways of
                // reading meet the nesting limit at the same place.
                if (!readReference(references + position * m_referenceSize, index) || !readObject(index, value, 1))
                    return false;
                // The total goes along with each element, so the receiver knows it from the first
                // one on.
                element(std::move(value), static_cast<std::size_t>(count));
            }
            return true;
        }

        // The top array's elements, a dictionary's member `key` left unread when it holds an array.
        bool parseElementsLeavingOut(
            std::string_view key, const BinaryPropertyListReader::PositionedElementSink& element)
        {
            std::uint64_t count = 0;
            const std::uint8_t* references = nullptr;
            if (!start() || !openTopArray(count, references))
                return false;
            for (std::uint64_t position = 0; position < count; ++position) {
                std::uint64_t index = 0;
                Value value;
                if (!readReference(references + position * m_referenceSize, index))
                    return false;
                // Cleared for each element, so that one without the member does not report its
                // predecessor's count.
                m_leftOutCount = 0;
                // Calling readDictionary() directly is what lets the key be passed, but it skips
                // readObject(), so the charge for the Value is made here. An element of another
                // type is read in full.
                bool read = isDictionary(index) ? charge(sizeof(Value)) && readDictionary(index, value, 1, key)
                                                : readObject(index, value, 1);
                if (!read)
                    return false;
                // The sink gets the element's position, which parseMemberElements() takes later,
                // and the number of elements left out.
                if (!element(static_cast<std::size_t>(position), std::move(value), static_cast<std::size_t>(m_leftOutCount)))
                    return fail("was not read to its end: its reader stopped");
            }
            return true;
        }

        // The elements of the member `key` of the top elements at `positions`.
        bool parseMemberElements(std::string_view key, std::span<const std::size_t> positions,
            const BinaryPropertyListReader::PositionedElementSink& memberElement)
        {
            std::uint64_t count = 0;
            const std::uint8_t* references = nullptr;
            if (!start() || !openTopArray(count, references))
                return false;
            // Positions may come in any order and may repeat, since each is looked up afresh. They
            // all draw on the same budget.
            for (auto position : positions) {
                std::uint64_t index = 0;
                if (position >= count || !readReference(references + position * m_referenceSize, index))
                    return fail("has no element where its member was asked for");
                // An empty result means either that the member is absent or that the dictionary is
                // damaged, so the stored message has to be consulted to tell the two apart.
                auto member = isDictionary(index) ? memberOfDictionary(index, key) : std::nullopt;
                if (!m_error.empty())
                    return false;
                std::size_t offset = 0;
                // An absent member, or one holding something other than an array, contributes no
                // elements. parseElementsLeavingOut() has already delivered such a value inside
                // its element.
                if (!member || !objectOffset(*member, offset) || static_cast<ObjectType>(m_bytes[offset] >> 4) != ObjectType::Array)
                    continue;
                std::uint64_t elementCount = 0;
                const std::uint8_t* elementReferences = nullptr;
                if (!openContainer(*member, offset, 1, elementCount, elementReferences))
                    return false;
                for (std::uint64_t element = 0; element < elementCount; ++element) {
                    std::uint64_t elementIndex = 0;
                    Value value;
                    // The top array is at depth 0, its element at 1, the member's array at 2 and
                    // these values at 3, as in a full read.
                    if (!readReference(elementReferences + element * m_referenceSize, elementIndex)
                        || !readObject(elementIndex, value, 3))
                        return false;
                    if (!memberElement(position, std::move(value), static_cast<std::size_t>(elementCount)))
                        return fail("was not read to its end: its reader stopped");
                }
                // Two positions may share one array object; without clearing the mark, the second
                // would be taken for a cycle.
                m_isOnPath[*member] = false;
            }
            return true;
        }

        // Moves the message out, so it is meant to be called once, after a parse has failed.
        std::string takeError() { return std::move(m_error); }

    private:
        // Leaves the top array marked as being read, as parseElements() does, so elements cannot
        // lead back into it.
        bool openTopArray(std::uint64_t& count, const std::uint8_t*& references)
        {
            std::size_t offset = 0;
            if (!objectOffset(m_topObject, offset) || !charge(sizeof(Value)))
                return false;
            if (static_cast<ObjectType>(m_bytes[offset] >> 4) != ObjectType::Array)
                return fail("holds no array at its top");
            return openContainer(m_topObject, offset, 1, count, references);
        }

        // A bad offset also gives false, but with a message stored. Callers either look at the
        // message or read the same object next and fail on the same offset.
        bool isDictionary(std::uint64_t index)
        {
            std::size_t offset = 0;
            return objectOffset(index, offset) && static_cast<ObjectType>(m_bytes[offset] >> 4) == ObjectType::Dictionary;
        }

        // The object of the dictionary's member `key`, the last one of the key as a read keeps it;
        // nothing without one (m_error says when the dictionary is damaged).
        std::optional<std::uint64_t> memberOfDictionary(std::uint64_t index, std::string_view key)
        {
            std::size_t offset = 0;
            std::uint64_t count = 0;
            std::size_t contentOffset = 0;
            if (!objectOffset(index, offset) || !readLength(offset, count, contentOffset))
                return std::nullopt;
            // Each entry has two references, one for its key and one for its value, hence the
            // doubled unit.
            if (!hasRoom(contentOffset, count, 2 * m_referenceSize)) {
                fail("has a container with more elements than the file has room for");
                return std::nullopt;
            }
            const std::uint8_t* references = m_bytes + contentOffset;
            std::optional<std::uint64_t> member;
            for (std::uint64_t position = 0; position < count; ++position) {
                std::uint64_t keyIndex = 0;
                std::string text;
                // Keys are decoded and charged in turn, while no value is read: the search works
                // with object indices alone.
                if (!readReference(references + position * m_referenceSize, keyIndex) || !readKey(keyIndex, text))
                    return std::nullopt;
                if (text != key)
                    continue;
                std::uint64_t valueIndex = 0;
                // Values follow all the keys. With 3 entries, the value of the entry at position 1
                // is reference 3 + 1 = 4.
                if (!readReference(references + (count + position) * m_referenceSize, valueIndex))
                    return std::nullopt;
                member = valueIndex;
            }
            return member;
        }

        bool fail(std::string_view problem)
        {
            // The problem continues this sentence, so callers pass a phrase that starts with a
            // verb. Returning false lets a check end in a single return statement, and a later
            // failure replaces an earlier message.
            m_error = "The binary property list ";
            m_error += problem;
            return false;
        }

        bool failTruncated() { return fail("is truncated: an object runs past the end of the objects"); }

        bool start()
        {
            if (!readTrailer())
                return false;
            // Has to follow readTrailer(), which limits the object count to what the offset table
            // can hold; before that, the count could ask for a huge allocation.
            m_isOnPath.assign(m_objectCount, false);
            m_budget = std::max(kMinimumExpansionBudget, m_size * kExpansionFactor);
            return true;
        }

        bool readTrailer()
        {
            // The smallest file has 8 bytes of header, one byte of objects and 32 bytes of
            // trailer, 41 in all. The check also keeps the subtraction below from wrapping.
            if (m_size < kMagic.size() + 1 + kTrailerSize)
                return fail("is truncated");
            if (std::memcmp(m_bytes, kMagic.data(), kMagic.size()) != 0)
                return fail("does not start with \"bplist00\"");
            std::size_t trailerOffset = m_size - kTrailerSize;
            const std::uint8_t* trailer = m_bytes + trailerOffset;
            m_offsetSize = trailer[6];
            m_referenceSize = trailer[7];
            std::uint64_t objectCount = readUnsigned(trailer + 8, 8);
            std::uint64_t topObject = readUnsigned(trailer + 16, 8);
            std::uint64_t offsetTableOffset = readUnsigned(trailer + 24, 8);

            // Any width from 1 to 8 is accepted, not just powers of two. Zero would divide by zero
            // further down, and more than 8 would not fit in 64 bits.
            if (m_offsetSize < 1 || m_offsetSize > 8)
                return fail("has an invalid offset size in its trailer");
            if (m_referenceSize < 1 || m_referenceSize > 8)
                return fail("has an invalid object reference size in its trailer");
            // The objects lie between the header and the offset table, the table before the trailer.
            if (offsetTableOffset <= kMagic.size() || offsetTableOffset > trailerOffset)
                return fail("has its offset table outside the file");
            // Dividing the room avoids the overflow that multiplying an untrusted count could
            // cause: 100 bytes of table with 2-byte offsets allow 50 objects. This bound is also
            // what keeps objectOffset() inside the table.
            if (objectCount == 0 || objectCount > (trailerOffset - offsetTableOffset) / m_offsetSize)
                return fail("has an object count that does not fit its offset table");
            if (topObject >= objectCount)
                return fail("has a top object that does not exist");

            m_objectCount = objectCount;
            m_topObject = topObject;
            // Reads of object contents are checked against this end, so no object can run into the
            // offset table.
            m_objectsEnd = static_cast<std::size_t>(offsetTableOffset);
            return true;
        }

        bool objectOffset(std::uint64_t index, std::size_t& offset)
        {
            // The index has to be below m_objectCount. readReference() and readTrailer() check
            // that, so it is not tested again here.
            auto value = readUnsigned(m_bytes + m_objectsEnd + index * m_offsetSize, m_offsetSize);
            // The offset has to point between the header and the table, which guarantees that the
            // object's marker byte can be read.
            if (value < kMagic.size() || value >= m_objectsEnd)
                return fail("has an object offset outside the objects");
            offset = static_cast<std::size_t>(value);
            return true;
        }

        bool readReference(const std::uint8_t* bytes, std::uint64_t& index)
        {
            // Checking here covers the later uses of the index, both in the offset table and in
            // m_isOnPath.
            index = readUnsigned(bytes, m_referenceSize);
            if (index >= m_objectCount)
                return fail("refers to an object that does not exist");
            return true;
        }

        // Whether `count` items of `unitSize` bytes fit between `offset` and the end of the objects.
        bool hasRoom(std::size_t offset, std::uint64_t count, std::size_t unitSize) const
        {
            // Division keeps a huge count from overflowing: with 20 bytes left and units of 4, at
            // most 5 items fit. The offset may equal the end, in which case only a count of 0
            // passes.
            return count <= (m_objectsEnd - offset) / unitSize;
        }

        bool charge(std::uint64_t bytes)
        {
            // Compared before subtracting, because the unsigned budget would wrap around to an
            // enormous one.
            if (bytes > m_budget)
                return fail("expands to a value beyond any reasonable size");
            m_budget -= bytes;
            return true;
        }

        // The element count of a string, data or container object at `offset`, and where its
        // contents start.
        bool readLength(std::size_t offset, std::uint64_t& count, std::size_t& contentOffset)
        {
            // A short length sits in the marker itself: 0x53 is an ASCII string of 3 bytes. The
            // bytes 5F 10 14 state the length separately, as a one-byte integer of 20, with the
            // contents starting at offset + 3.
            std::uint8_t info = m_bytes[offset] & 0xF;
            if (info != kLengthFollows) {
                count = info;
                contentOffset = offset + 1;
                return true;
            }
            std::size_t position = offset + 1;
            if (position >= m_objectsEnd)
                return failTruncated();
            std::uint8_t marker = m_bytes[position];
            // The exponent may be at most 3, which means 8 bytes, the most that fits the count.
            if (static_cast<ObjectType>(marker >> 4) != ObjectType::Integer || (marker & 0xF) > 3)
                return fail("has an object whose length is not an integer");
            std::size_t size = std::size_t { 1 } << (marker & 0xF);
            // The position is known to be below the end, so this subtraction cannot wrap.
            if (size > m_objectsEnd - position - 1)
                return failTruncated();
            // The count is returned unchecked; callers compare it with the room left before they
            // use it.
            count = readUnsigned(m_bytes + position + 1, size);
            contentOffset = position + 1 + size;
            return true;
        }

        bool readObject(std::uint64_t index, Value& result, std::size_t depth)
        {
            // Recursion uses the stack, which the budget does not measure, so depth has its own
            // limit.
            if (depth > kMaximumPropertyListDepth)
                return fail("is nested too deeply");
            std::size_t offset = 0;
            // The charge falls on each visit, not once per object: an object referenced a thousand
            // times is paid for a thousand times, as it is also built a thousand times.
            if (!objectOffset(index, offset) || !charge(sizeof(Value)))
                return false;
            std::uint8_t info = m_bytes[offset] & 0xF;
            switch (static_cast<ObjectType>(m_bytes[offset] >> 4)) {
            case ObjectType::Simple:
                // The type half is zero here, so the low half can be compared with the full marker
                // values.
                if (info != kFalse && info != kTrue)
                    return fail("holds a null or fill object, which a value cannot hold");
                result = Value(info == kTrue);
                return true;
            case ObjectType::Integer:
                return readInteger(offset, result);
            case ObjectType::Real:
                return readReal(offset, result);
            case ObjectType::Date:
                return readDate(offset, result);
            case ObjectType::Data:
                return readData(offset, result);
            case ObjectType::ASCIIString:
            case ObjectType::UTF16String: {
                std::string text;
                if (!readString(offset, text))
                    return false;
                result = Value(std::move(text));
                return true;
            }
            case ObjectType::Array:
                return readArray(index, offset, result, depth);
            case ObjectType::Dictionary:
                return readDictionary(index, result, depth);
            case ObjectType::UID:
                if (!m_readsKeyedArchive)
                    return fail("holds a UID, which a value cannot hold");
                // This overload decodes the UID object at an offset; the other one reads an object
                // index from a container.
                return readReference(offset, result);
            case ObjectType::Set:
                return fail("holds a set, which a value cannot hold");
            }
            // Halves without an enumerator, such as 0x7, leave the switch and end here. Casting
            // them is well defined because the enumeration has a fixed underlying type.
            return fail("holds an object of an unknown type");
        }

        bool readInteger(std::size_t offset, Value& result)
        {
            std::uint8_t info = m_bytes[offset] & 0xF;
            // The low half is an exponent: 0 to 4 stand for 1, 2, 4, 8 and 16 bytes.
            if (info > 4)
                return fail("holds an integer of an unsupported size");
            std::size_t size = std::size_t { 1 } << info;
            if (size > m_objectsEnd - offset - 1)
                return failTruncated();
            const std::uint8_t* bytes = m_bytes + offset + 1;
            // 1, 2 and 4 bytes are unsigned, 8 and 16 bytes signed; a Value holds 64 bits.
            std::uint64_t bits = readUnsigned(bytes, std::min<std::size_t>(size, 8));
            // For 16 bytes, the read above took the high half, and the low half follows here. The
            // high half may only repeat the sign: all ones for a negative number, otherwise zero.
            if (size == 16) {
                std::uint64_t high = bits;
                bits = readUnsigned(bytes + 8, 8);
                // For 2 to the power of 63, the high half is 0 and the low half has its top bit
                // set. A plain list refuses that number, while an archive keeps the bits, which
                // read back as the lowest signed value.
                bool isNegative = bits > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
                // An archive's unsigned numbers beyond the signed range keep their bits.
                bool isUnsigned = m_readsKeyedArchive && isNegative && high == 0;
                if (!isUnsigned && high != (isNegative ? std::numeric_limits<std::uint64_t>::max() : 0))
                    return fail("holds an integer beyond the range of 64 bits");
            }
            // Shorter integers were filled up with zeros, so one byte FF gives 255, while eight
            // bytes FF give -1.
            result = Value(static_cast<long long>(std::bit_cast<std::int64_t>(bits)));
            return true;
        }

        // A UID holds one to sixteen bytes; an object table of a file never needs more than eight.
        bool readReference(std::size_t offset, Value& result)
        {
            // The low half holds the size less one: 0x80 has one byte, 0x83 has four.
            std::size_t size = (m_bytes[offset] & 0xF) + std::size_t { 1 };
            if (size > 8)
                return fail("holds a UID beyond the range of 64 bits");
            if (size > m_objectsEnd - offset - 1)
                return failTruncated();
            auto number = readUnsigned(m_bytes + offset + 1, size);
            // Eight bytes can still exceed the signed number a Value holds, so the range is
            // checked as well as the size.
            if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return fail("holds a UID beyond the range of 64 bits");
            if (!charge(kDictionaryNodeSize))
                return false;
            // A Value has no type of its own for a UID, so it becomes a dictionary with the single
            // key kReferenceKey. The number is not followed here, and so is not checked against
            // the object count either.
            result = Value(Dictionary {
                { std::string(BinaryPropertyListReader::kReferenceKey), Value(static_cast<long long>(number)) } });
            return true;
        }

        bool readReal(std::size_t offset, Value& result)
        {
            std::uint8_t info = m_bytes[offset] & 0xF;
            // Exponents 2 and 3 mean a float of 4 bytes and a double of 8.
            if (info != 2 && info != 3)
                return fail("holds a real of an unsupported size");
            std::size_t size = std::size_t { 1 } << info;
            if (size > m_objectsEnd - offset - 1)
                return failTruncated();
            auto bits = readUnsigned(m_bytes + offset + 1, size);
            // The bits are reinterpreted, not converted; widening a float to a double afterwards
            // loses nothing.
            result = Value(size == 4 ? static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(bits)))
                                     : std::bit_cast<double>(bits));
            return true;
        }

        bool readDate(std::size_t offset, Value& result)
        {
            if ((m_bytes[offset] & 0xF) != 3)
                return fail("holds a date of an unsupported size");
            if (8 > m_objectsEnd - offset - 1)
                return failTruncated();
            auto seconds = std::bit_cast<double>(readUnsigned(m_bytes + offset + 1, 8));
            result = Value(Date::fromTimeIntervalSinceReferenceDate(seconds));
            return true;
        }

        bool readData(std::size_t offset, Value& result)
        {
            std::uint64_t count = 0;
            std::size_t contentOffset = 0;
            if (!readLength(offset, count, contentOffset))
                return false;
            // The room is checked before charging and copying, so a count larger than the file is
            // reported as truncation instead of as excessive size.
            if (!hasRoom(contentOffset, count, 1))
                return failTruncated();
            // Empty data needs no heap block, so it costs no more than its Value.
            if (!charge(count == 0 ? 0 : count + kAllocationOverhead))
                return false;
            const std::uint8_t* begin = m_bytes + contentOffset;
            result = Value(Data(begin, begin + count));
            return true;
        }

        bool readString(std::size_t offset, std::string& text)
        {
            bool isASCII = static_cast<ObjectType>(m_bytes[offset] >> 4) == ObjectType::ASCIIString;
            std::uint64_t count = 0;
            std::size_t contentOffset = 0;
            if (!readLength(offset, count, contentOffset))
                return false;
            // The count is in characters of the stored form, so a UTF-16 string needs two bytes
            // for each.
            if (!hasRoom(contentOffset, count, isASCII ? 1 : 2))
                return failTruncated();
            // A UTF-16 unit becomes at most three bytes of UTF-8.
            if (!charge(stringHeapSize(isASCII ? count : count * 3)))
                return false;
            const std::uint8_t* bytes = m_bytes + contentOffset;
            if (isASCII) {
                // The bytes are copied unchanged, so one beyond ASCII would leave text that is not
                // valid UTF-8.
                if (std::any_of(bytes, bytes + count, [](std::uint8_t byte) { return byte >= 0x80; }))
                    return fail("holds an ASCII string with a byte beyond ASCII");
                text.assign(reinterpret_cast<const char*>(bytes), count);
                return true;
            }
            return decodeUTF16(bytes, count, text);
        }

        bool decodeUTF16(const std::uint8_t* bytes, std::uint64_t count, std::string& text)
        {
            // Enough for text that is all ASCII; other characters make the string grow, within the
            // three bytes per unit already charged.
            text.reserve(count);
            auto unitAt = [bytes](std::uint64_t index) {
                return static_cast<char32_t>((bytes[2 * index] << 8) | bytes[2 * index + 1]);
            };
            for (std::uint64_t index = 0; index < count; ++index) {
                char32_t unit = unitAt(index);
                if (unit < 0x80) {
                    text.push_back(static_cast<char>(unit));
                    continue;
                }
                // A pair is consumed whole further down, so a low surrogate met here has no high
                // one before it.
                if (isLowSurrogate(unit))
                    return fail("holds a UTF-16 string with an unpaired surrogate");
                if (isHighSurrogate(unit)) {
                    // The end is tested first, so the next unit is not read when the high
                    // surrogate is the last one.
                    if (index + 1 == count || !isLowSurrogate(unitAt(index + 1)))
                        return fail("holds a UTF-16 string with an unpaired surrogate");
                    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The increment
                    // skips the second unit, which would otherwise be refused as unpaired.
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (unitAt(++index) - 0xDC00);
                }
                appendUTF8(text, unit);
            }
            return true;
        }

        bool readKey(std::uint64_t index, std::string& key)
        {
            std::size_t offset = 0;
            if (!objectOffset(index, offset))
                return false;
            auto type = static_cast<ObjectType>(m_bytes[offset] >> 4);
            // The type is checked here because readString() would treat any type but ASCII as
            // UTF-16.
            if (type != ObjectType::ASCIIString && type != ObjectType::UTF16String)
                return fail("has a dictionary key that is not a string");
            return readString(offset, key);
        }

        // Reads the references of a container at `offset`: `count` of them per element group.
        bool openContainer(std::uint64_t index, std::size_t offset, std::size_t groups, std::uint64_t& count,
            const std::uint8_t*& references)
        {
            std::size_t contentOffset = 0;
            if (!readLength(offset, count, contentOffset))
                return false;
            // An array has one reference per element and a dictionary two per entry, which is what
            // the groups stand for.
            if (!hasRoom(contentOffset, count, groups * m_referenceSize))
                return fail("has a container with more elements than the file has room for");
            // An array's elements are allocated at once, and charged one by one as they are read.
            if (count * (groups == 1 ? sizeof(Value) : kDictionaryNodeSize + sizeof(Value)) > m_budget)
                return fail("expands to a value beyond any reasonable size");
            // Only containers still being read are marked, so sharing one between siblings is
            // allowed and just a true cycle fails.
            if (m_isOnPath[index])
                return fail("has a container that contains itself");
            // The caller clears the mark once the contents are read. After a failure it stays set,
            // which does not matter because the parse is over.
            m_isOnPath[index] = true;
            references = m_bytes + contentOffset;
            return true;
        }

        bool readArray(std::uint64_t index, std::size_t offset, Value& result, std::size_t depth)
        {
            std::uint64_t count = 0;
            const std::uint8_t* references = nullptr;
            if (!openContainer(index, offset, 1, count, references))
                return false;
            Array elements;
            // openContainer() has compared this size with the budget, so the reservation stays
            // within it.
            elements.reserve(count);
            for (std::uint64_t position = 0; position < count; ++position) {
                std::uint64_t element = 0;
                // The new element is added only after its reference has been checked, and is then
                // filled in place. On failure the partly filled array is dropped and the result
                // stays untouched.
                if (!readReference(references + position * m_referenceSize, element)
                    || !readObject(element, elements.emplace_back(), depth + 1))
                    return false;
            }
            // The array is complete, so another reference to it may open it again.
            m_isOnPath[index] = false;
            result = Value(std::move(elements));
            return true;
        }

        // Keys come first, then the values in the same order. A member `leftOut` that holds an
        // array is not read (though checked to fit the file): an empty array stands in its place.
        bool readDictionary(std::uint64_t index, Value& result, std::size_t depth, std::string_view leftOut = {})
        {
            std::size_t offset = 0;
            std::uint64_t count = 0;
            const std::uint8_t* references = nullptr;
            if (!objectOffset(index, offset) || !openContainer(index, offset, 2, count, references))
                return false;
            Dictionary entries;
            // The value references start after all the key references: 3 entries with 2-byte
            // references put them 6 bytes in.
            const std::uint8_t* valueReferences = references + count * m_referenceSize;
            for (std::uint64_t position = 0; position < count; ++position) {
                std::uint64_t keyIndex = 0;
                std::uint64_t valueIndex = 0;
                std::string key;
                // The node is paid for before the entry is inserted, including for a repeated key
                // that adds no new node.
                if (!readReference(references + position * m_referenceSize, keyIndex)
                    || !readReference(valueReferences + position * m_referenceSize, valueIndex)
                    || !charge(kDictionaryNodeSize) || !readKey(keyIndex, key))
                    return false;
                // Keys written by us come in order, so the hint makes each insert cheap. A repeated
                // key keeps its last value, as other readers of the format do.
                auto entry = entries.emplace_hint(entries.end(), std::move(key), Value());
                // Without a key to leave out, the test is off and each value is read. For a
                // repeated key, the entry already present is returned, and reading into it
                // replaces its value.
                bool read = !leftOut.empty() && entry->first == leftOut
                    ? leaveOutArray(valueIndex, entry->second, depth + 1)
                    : readObject(valueIndex, entry->second, depth + 1);
                if (!read)
                    return false;
            }
            m_isOnPath[index] = false;
            result = Value(std::move(entries));
            return true;
        }

        // An array left unread but for its size, checked as readArray() checks it; any other value read.
        bool leaveOutArray(std::uint64_t index, Value& result, std::size_t depth)
        {
            // An array left out does not pass through readObject(), so the nesting limit is
            // applied here too.
            if (depth > kMaximumPropertyListDepth)
                return fail("is nested too deeply");
            std::size_t offset = 0;
            if (!objectOffset(index, offset))
                return false;
            if (static_cast<ObjectType>(m_bytes[offset] >> 4) != ObjectType::Array) {
                // An earlier entry with the same key may have held an array; its count must not
                // outlive the value it described.
                m_leftOutCount = 0;
                return readObject(index, result, depth);
            }
            std::uint64_t count = 0;
            std::size_t contentOffset = 0;
            if (!readLength(offset, count, contentOffset))
                return false;
            // Only the references are checked to fit. What they refer to is examined when
            // parseMemberElements() reads them, so damage there shows up at that point.
            if (!hasRoom(contentOffset, count, m_referenceSize))
                return fail("has a container with more elements than the file has room for");
            result = Value(Array {});
            // Reported to the sink with the element, since the empty array in its place no longer
            // tells the size.
            m_leftOutCount = count;
            return true;
        }

        // Borrowed from the caller's span, not owned.
        const std::uint8_t* m_bytes;
        std::size_t m_size;
        // The width in bytes of an offset table entry, as the next field is that of an object
        // reference; both are 1 to 8 once the trailer has been read.
        std::uint8_t m_offsetSize { 0 };
        std::uint8_t m_referenceSize { 0 };
        std::uint64_t m_objectCount { 0 };
        std::uint64_t m_topObject { 0 };
        // The elements the member left out of the top element being read held.
        std::uint64_t m_leftOutCount { 0 };
        // Where the offset table starts: the objects end there.
        std::size_t m_objectsEnd { 0 };
        // The bytes the values may still take; charge() lowers it and nothing gives any back, even
        // when an element has been handed over.
        std::uint64_t m_budget { 0 };
        // The containers being read, from the top object down: one met again is a cycle.
        std::vector<bool> m_isOnPath;
        // Empty until a check fails; parseMemberElements() relies on that to recognise damage.
        std::string m_error;
        // Set for keyed archives: UIDs are then accepted, and so are unsigned 64-bit numbers
        // beyond the signed range.
        bool m_readsKeyedArchive { false };
    };

} // namespace

// Elements reach the sink before the rest of the file has been examined, so a false result may
// follow elements already delivered.
bool BinaryPropertyListReader::readElementsLeavingOut(
    std::span<const std::uint8_t> bytes, std::string_view key, const PositionedElementSink& element)
{
    Parser parser(bytes, m_readsKeyedArchive);
    if (!parser.parseElementsLeavingOut(key, element)) {
        m_errorMessage = parser.takeError();
        return false;
    }
    m_errorMessage.clear();
    return true;
}

// The file is parsed afresh, so the bytes have to be the same ones the positions were taken from.
// A position beyond the top array fails the call.
bool BinaryPropertyListReader::readMemberElements(std::span<const std::uint8_t> bytes, std::string_view key,
    std::span<const std::size_t> positions, const PositionedElementSink& memberElement)
{
    Parser parser(bytes, m_readsKeyedArchive);
    if (!parser.parseMemberElements(key, positions, memberElement)) {
        m_errorMessage = parser.takeError();
        return false;
    }
    m_errorMessage.clear();
    return true;
}

std::optional<Value> BinaryPropertyListReader::read(std::span<const std::uint8_t> bytes)
{
    Parser parser(bytes, m_readsKeyedArchive);
    Value result;
    // A failed parse returns nothing, even if part of the value had been built.
    if (!parser.parse(result)) {
        m_errorMessage = parser.takeError();
        return std::nullopt;
    }
    m_errorMessage.clear();
    return result;
}

// The elements are not collected, so memory holds one at a time unless the sink keeps them. The
// budget still counts them all together.
bool BinaryPropertyListReader::readElements(
    std::span<const std::uint8_t> bytes, const ElementSink& element, const std::function<bool()>& isGivenUp)
{
    Parser parser(bytes, m_readsKeyedArchive);
    if (!parser.parseElements(element, isGivenUp)) {
        m_errorMessage = parser.takeError();
        return false;
    }
    m_errorMessage.clear();
    return true;
}

} // namespace platform
