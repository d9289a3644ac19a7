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
#include <span>
#include <utility>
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

    // The bytes of a marker with `count` in its low half, or followed by `count` as an integer.
    std::size_t markerSize(std::uint64_t count)
    {
        return count < kLengthFollows ? 1 : 2 + byteCount(count);
    }

    // UTF-16 code units of a UTF-8 text, malformed sequences counting as one U+FFFD each.
    std::size_t utf16Length(std::string_view text)
    {
        std::size_t units = 0;
        for (std::size_t index = 0; index < text.size();)
            units += nextCodePoint(text, index) < 0x10000 ? 1 : 2;
        return units;
    }

    // The bytes a string object takes: ASCII as it is, anything else as UTF-16.
    std::size_t stringSize(std::string_view text)
    {
        if (isASCII(text))
            return markerSize(text.size()) + text.size();
        auto units = utf16Length(text);
        return markerSize(units) + 2 * units;
    }

    struct StringSlot {
        const std::string* text { nullptr };
        std::uint32_t hash { 0 };
        std::uint32_t object { 0 };
    };

    // The encoder's tables, kept by each thread from one write to the next. A write that frees
    // hundreds of kilobytes hands them back to the system, and the next one faults them in again
    // (and makes every other thread flush its view of them): the tab store writes its files every
    // second of changes. Kept only while they stay small.
    struct EncoderTables {
        static constexpr std::size_t kRetainedBytes = std::size_t { 8 } << 20;

        LargeTable<std::uint32_t> references;
        LargeMapping slots;
        LargeMapping spareSlots;
        // What a streamed write holds of the file at a time: small enough to stay in the cache
        // while it fills, large enough that handing it on costs next to nothing.
        static constexpr std::size_t kStreamBufferSize = std::size_t { 256 } << 10;
        std::vector<std::uint8_t> streamBuffer;

        void releaseIfLarge()
        {
            auto bytes = references.capacityBytes() + slots.size() + spareSlots.size() + streamBuffer.capacity();
            if (bytes > kRetainedBytes)
                *this = {};
        }
    };

    // Strings already numbered, by their text: open addressing over the strings, so that a
    // million distinct strings take one table rather than a million allocations. Each slot keeps
    // its string's hash, so growing the table never visits the strings again: with millions of
    // them, those visits were cache misses that cost more than the whole write. The slots live in
    // mappings of huge pages: looked up at random, a table of small pages missed the processor's
    // page cache on nearly every new string, and faulted in each of its pages after the system
    // had zeroed them already.
    class StringTable {
    public:
        // Works in the two mappings it is given, starting empty, with room for `expected` strings.
        StringTable(LargeMapping& slots, LargeMapping& spare, std::size_t expected)
            : m_slotMapping(slots)
            , m_spareMapping(spare)
        {
            m_size = std::max(kInitialSize, std::bit_ceil(expected / 3 * 4 + 1));
            m_slots = clearedSlots(m_slotMapping, m_size);
        }

        static std::uint32_t hashOf(std::string_view text)
        {
            return static_cast<std::uint32_t>(std::hash<std::string_view> {}(text));
        }

        // Where a string of this hash is looked up first.
        const StringSlot* firstSlot(std::uint32_t hash) const { return &m_slots[hash & (m_size - 1)]; }

        // The object number of an equal string seen before, or `candidate` after noting it.
        std::uint32_t find(const std::string& text, std::uint32_t hash, std::uint32_t candidate)
        {
            if ((m_used + 1) * 4 > m_size * 3)
                grow();
            auto mask = m_size - 1;
            for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
                auto& entry = m_slots[slot];
                if (!entry.text) {
                    entry = { &text, hash, candidate };
                    ++m_used;
                    return candidate;
                }
                if (entry.hash == hash && *entry.text == text)
                    return entry.object;
            }
        }

    private:
        static constexpr std::size_t kInitialSize = 1024;

        // `count` empty slots at the start of `mapping`. A mapping too small is replaced by a new
        // one, whose pages come zeroed, rather than grown: its old slots are of no use, and
        // growing it would keep them.
        static StringSlot* clearedSlots(LargeMapping& mapping, std::size_t count)
        {
            auto bytes = count * sizeof(StringSlot);
            if (mapping.size() < bytes) {
                mapping = {};
                mapping.grow(bytes);
            } else {
                std::fill_n(reinterpret_cast<StringSlot*>(mapping.data()), count, StringSlot {});
            }
            return reinterpret_cast<StringSlot*>(mapping.data());
        }

        void grow()
        {
            auto size = m_size * 2;
            auto* spare = clearedSlots(m_spareMapping, size);
            auto mask = size - 1;
            for (std::size_t index = 0; index < m_size; ++index) {
                auto& entry = m_slots[index];
                if (!entry.text)
                    continue;
                auto slot = entry.hash & mask;
                while (spare[slot].text)
                    slot = (slot + 1) & mask;
                spare[slot] = entry;
            }
            std::swap(m_slotMapping, m_spareMapping);
            m_slots = spare;
            m_size = size;
        }

        LargeMapping& m_slotMapping;
        LargeMapping& m_spareMapping;
        StringSlot* m_slots { nullptr };
        std::size_t m_size { 0 };
        std::size_t m_used { 0 };
    };

    // Loads the records of an array a few elements ahead of the one being walked: the nodes of
    // each dictionary element, a level of its tree per element walked, and the bytes of their
    // strings and data. A million records are far larger than any cache, and both walks spent
    // most of their time waiting for each record's nodes one after another, every step down the
    // tree known only once the node above it had come. The tree is the standard library's own,
    // read through its node links: the public interface gives no way to a node's children.
    class RecordPrefetcher {
    public:
        explicit RecordPrefetcher(const Array& elements)
            : m_elements(elements)
        {
            for (std::size_t position = 0; position < std::min(kDistance, elements.size()); ++position)
                start(position);
        }

        // Called as element `position` is walked.
        void advance(std::size_t position)
        {
            for (auto& frontier : m_frontiers)
                descend(frontier);
            if (position + kDistance < m_elements.size())
                start(position + kDistance);
        }

    private:
        using Node = std::_Rb_tree_node_base;
        using TreeNode = std::_Rb_tree_node<Dictionary::value_type>;
        static constexpr std::size_t kDistance = 6;
        static constexpr std::size_t kWidth = 16;

        struct Frontier {
            // Left unset: only the first `count` are read, and clearing them all was a tenth of a walk.
            std::array<const Node*, kWidth> nodes;
            std::size_t count { 0 };
        };

        static void prefetchBytes(const void* start, std::size_t size)
        {
            auto* bytes = static_cast<const char*>(start);
            __builtin_prefetch(bytes);
            if (size > 64)
                __builtin_prefetch(bytes + 64);
            __builtin_prefetch(bytes + size - 1);
        }

        static void prefetchNode(const Node* node) { prefetchBytes(node, sizeof(TreeNode)); }

        // The bytes a value keeps apart from itself, whose node has come.
        static void prefetchContents(const TreeNode* node)
        {
            auto& [key, value] = *node->_M_valptr();
            if (key.size() >= 16)
                __builtin_prefetch(key.data());
            if (auto* text = value.string(); text && !text->empty())
                prefetchBytes(text->data(), std::min<std::size_t>(text->size(), 128));
            else if (auto* bytes = value.data(); bytes && !bytes->empty())
                prefetchBytes(bytes->data(), std::min<std::size_t>(bytes->size(), 128));
        }

        void start(std::size_t position)
        {
            auto& frontier = m_frontiers[position % kDistance];
            frontier.count = 0;
            auto* entries = m_elements[position].dictionary();
            if (!entries || entries->empty())
                return;
            auto* root = entries->end()._M_node->_M_parent;
            prefetchNode(root);
            frontier.nodes[frontier.count++] = root;
        }

        // The nodes of the frontier have come: asks for their contents and their children.
        static void descend(Frontier& frontier)
        {
            if (!frontier.count)
                return;
            Frontier next;
            for (std::size_t index = 0; index < frontier.count; ++index) {
                auto* node = frontier.nodes[index];
                prefetchContents(static_cast<const TreeNode*>(node));
                for (auto* child : { node->_M_left, node->_M_right }) {
                    if (child && next.count < kWidth) {
                        prefetchNode(child);
                        next.nodes[next.count++] = child;
                    }
                }
            }
            frontier = next;
        }

        const Array& m_elements;
        std::array<Frontier, kDistance> m_frontiers;
    };

    // Where a streamed write's pieces go: once the sink refused one, the write is lost, and no
    // later piece (of either run) is offered.
    class PieceOutput {
    public:
        explicit PieceOutput(const BinaryPropertyListWriter::PieceSink& sink)
            : m_sink(sink)
        {
        }

        void put(std::uint64_t offset, std::span<const std::uint8_t> bytes)
        {
            if (!m_refused && !bytes.empty() && !m_sink(offset, bytes))
                m_refused = true;
        }

        bool refused() const { return m_refused; }

    private:
        const BinaryPropertyListWriter::PieceSink& m_sink;
        bool m_refused { false };
    };

    // A stretch of the file's bytes, written in order: straight into the whole file's bytes in
    // memory, or through a small buffer that goes to a sink each time it fills. Its size is known
    // before the first byte; a write past its end is refused rather than made, and reported.
    class ByteRun {
    public:
        // Bytes [offset, offset + size) of the file, held at `start` in memory.
        ByteRun(std::uint8_t* start, std::uint64_t offset, std::uint64_t size)
            : m_window(start)
            , m_position(start)
            , m_end(start + size)
            , m_windowOffset(offset)
            , m_runEnd(offset + size)
        {
        }

        // The same bytes of the file, handed to `output` a buffer at a time.
        ByteRun(std::span<std::uint8_t> buffer, PieceOutput& output, std::uint64_t offset, std::uint64_t size)
            : m_window(buffer.data())
            , m_position(buffer.data())
            , m_end(buffer.data() + buffer.size())
            , m_windowOffset(offset)
            , m_runEnd(offset + size)
            , m_output(&output)
        {
        }

        // Where in the file the next byte goes.
        std::uint64_t offset() const { return m_windowOffset + static_cast<std::uint64_t>(m_position - m_window); }

        void put(std::uint8_t byte)
        {
            if (m_position == m_end && !makeRoom())
                return;
            *m_position++ = byte;
        }

        void put(std::span<const std::uint8_t> bytes)
        {
            while (!bytes.empty()) {
                if (m_position == m_end && !makeRoom())
                    return;
                auto count = std::min(bytes.size(), static_cast<std::size_t>(m_end - m_position));
                std::copy_n(bytes.begin(), count, m_position);
                m_position += count;
                bytes = bytes.subspan(count);
            }
        }

        void putBigEndian(std::uint64_t value, std::size_t size)
        {
            if (static_cast<std::size_t>(m_end - m_position) < size) {
                for (std::size_t shift = size * 8; shift > 0; shift -= 8)
                    put(static_cast<std::uint8_t>(value >> (shift - 8)));
                return;
            }
            for (std::size_t shift = size * 8; shift > 0; shift -= 8)
                *m_position++ = static_cast<std::uint8_t>(value >> (shift - 8));
        }

        // Hands the output what is left; whether the run was filled exactly.
        bool finish()
        {
            if (m_output)
                flush();
            return !m_failed && offset() == m_runEnd;
        }

    private:
        bool makeRoom()
        {
            if (!m_output) {
                m_failed = true;
                return false;
            }
            flush();
            return true;
        }

        void flush()
        {
            auto count = static_cast<std::size_t>(m_position - m_window);
            if (m_windowOffset + count > m_runEnd)
                m_failed = true;
            // Bytes past the run's end are dropped: the write fails either way.
            if (!m_failed)
                m_output->put(m_windowOffset, std::span<const std::uint8_t>(m_window, count));
            m_windowOffset += count;
            m_position = m_window;
        }

        std::uint8_t* m_window;
        std::uint8_t* m_position;
        std::uint8_t* m_end;
        // Where in the file the window's first byte goes, and where the run ends.
        std::uint64_t m_windowOffset;
        std::uint64_t m_runEnd;
        PieceOutput* m_output { nullptr };
        bool m_failed { false };
    };

    // The file's bytes as the objects are written: each one's offset goes into the offset table
    // as it begins. Objects are written in the order of their numbers, so both the objects and
    // the offset table are written from their start to their end, each in a run of its own.
    class FileBytes {
    public:
        FileBytes(ByteRun& objects, ByteRun& offsets, std::uint64_t objectCount, std::size_t offsetSize)
            : m_objects(objects)
            , m_offsets(offsets)
            , m_objectCount(objectCount)
            , m_offsetSize(offsetSize)
        {
        }

        void beginObject()
        {
            if (m_objectsBegun++ >= m_objectCount) {
                m_overflowed = true;
                return;
            }
            m_offsets.putBigEndian(m_objects.offset(), m_offsetSize);
        }

        void put(std::uint8_t byte) { m_objects.put(byte); }
        void put(std::span<const std::uint8_t> bytes) { m_objects.put(bytes); }
        void putBigEndian(std::uint64_t value, std::size_t size) { m_objects.putBigEndian(value, size); }

        // Whether exactly as many objects began as were numbered.
        bool complete() const { return !m_overflowed && m_objectsBegun == m_objectCount; }

    private:
        ByteRun& m_objects;
        ByteRun& m_offsets;
        std::uint64_t m_objectCount;
        std::size_t m_offsetSize;
        std::uint64_t m_objectsBegun { 0 };
        bool m_overflowed { false };
    };

    // Two walks over the value, in the same order: the first numbers the objects (a container
    // before its contents, equal strings once), lays out every container's references and adds
    // up the objects' sizes; the second writes each object where the first left room for it.
    // No table of objects is kept between them: at a million records, such a table and the
    // offsets doubled the memory that each write faults in afresh.
    class Encoder {
    public:
        Encoder(EncoderTables& tables, const Value& root)
            : m_references(tables.references)
            , m_strings(tables.slots, tables.spareSlots, expectedStrings(root))
        {
            m_references.clear();
        }

        // How many distinct strings a value is likely to hold: about one per element of its top
        // container, as in a list of records that each have a title or address of their own. A
        // string table grown from small to a million strings rehashed every string of every smaller
        // table before, each a cache miss, and faulted in every one of those tables; one sized
        // from the start does neither. A larger table than needed costs only the pages its strings
        // land in: its mapping comes zeroed from the system, and is cleared only while small.
        static std::size_t expectedStrings(const Value& root)
        {
            constexpr std::size_t kMostExpected = std::size_t { 1 } << 24;
            std::size_t count = 0;
            if (auto* elements = root.array())
                count = elements->size();
            else if (auto* entries = root.dictionary())
                count = 2 * entries->size();
            return std::min(count, kMostExpected);
        }

        // The file's bytes into `output`, sized exactly.
        bool encode(const Value& root, Data& output)
        {
            if (number(root, 0) == kFailed)
                return false;
            auto layout = this->layout();
            output.clear();
            if (output.capacity() < layout.size)
                reserveLargeBuffer(output, layout.size);
            output.resize(layout.size);
            ByteRun objects(output.data(), 0, layout.offsetTableOffset);
            ByteRun offsets(output.data() + layout.offsetTableOffset, layout.offsetTableOffset,
                layout.size - layout.offsetTableOffset);
            if (writeObjects(root, layout, objects, offsets))
                return true;
            output.clear();
            return false;
        }

        // The file's bytes handed to `sink` through `buffer`, most of it for the objects.
        bool encode(const Value& root, std::span<std::uint8_t> buffer, const BinaryPropertyListWriter::PieceSink& sink)
        {
            if (number(root, 0) == kFailed)
                return false;
            auto layout = this->layout();
            auto objectsBuffer = buffer.first(buffer.size() / 4 * 3);
            PieceOutput output(sink);
            ByteRun objects(objectsBuffer, output, 0, layout.offsetTableOffset);
            ByteRun offsets(buffer.subspan(objectsBuffer.size()), output, layout.offsetTableOffset,
                layout.size - layout.offsetTableOffset);
            bool written = writeObjects(root, layout, objects, offsets);
            if (!output.refused())
                return written;
            fail("the value to an output that refused its bytes");
            return false;
        }

        std::string takeError() const { return m_unwritable.message(); }

    private:
        static constexpr std::size_t kTrailerSize = 32;

        // Where the parts of the file go, once every object is numbered: the references take the
        // fewest bytes that hold the object count, the offsets those that hold the offset table's own.
        struct Layout {
            std::size_t referenceSize;
            std::uint64_t offsetTableOffset;
            std::size_t offsetSize;
            std::uint64_t size;
        };

        Layout layout() const
        {
            auto referenceSize = byteCount(m_objectCount);
            std::uint64_t offsetTableOffset = kMagic.size() + m_objectBytes + m_references.size() * referenceSize;
            auto offsetSize = byteCount(offsetTableOffset);
            return { referenceSize, offsetTableOffset, offsetSize,
                offsetTableOffset + m_objectCount * offsetSize + kTrailerSize };
        }

        // The second walk, and the trailer.
        bool writeObjects(const Value& root, const Layout& layout, ByteRun& objects, ByteRun& offsets)
        {
            objects.put(std::span(reinterpret_cast<const std::uint8_t*>(kMagic.data()), kMagic.size()));
            FileBytes bytes(objects, offsets, m_objectCount, layout.offsetSize);
            ObjectWriter writer(bytes, m_references, layout.referenceSize);
            writer.writeRoot(root);
            offsets.put(trailer(layout));
            bool complete = bytes.complete() && writer.objectsWritten() == m_objectCount;
            complete = objects.finish() && complete;
            complete = offsets.finish() && complete;
            if (!complete) {
                fail("a value whose size changed while it was written");
                return false;
            }
            return true;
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

        std::uint64_t addObject(std::size_t size)
        {
            if (m_objectCount == std::numeric_limits<std::uint32_t>::max())
                return fail("more values than a property list can number");
            m_objectBytes += size;
            return m_objectCount++;
        }

        // Room for `count` more references after the last.
        std::size_t addReferences(std::size_t count) { return m_references.extend(count); }

        // A string the format could hold but no XML file or C string could, one with a NUL
        // character, is refused alike; `what` says whether it was a key or a value. Only a string
        // not seen before is searched: a record's keys come up again in every record.
        std::uint64_t addString(const std::string& text, std::uint32_t hash, std::string_view what)
        {
            auto candidate = static_cast<std::uint32_t>(m_objectCount);
            auto object = m_strings.find(text, hash, candidate);
            if (object != candidate)
                return object;
            if (text.find('\0') != std::string::npos)
                return fail(std::string("a ").append(what).append(" with a NUL character"));
            return addObject(stringSize(text));
        }

        // The hash of a string value, its slot asked for; 0 for any other value.
        std::uint32_t prefetchString(const Value& value)
        {
            auto* text = value.string();
            if (!text)
                return 0;
            auto hash = StringTable::hashOf(*text);
            // Starts loading the slot it will be looked up in a little later: with a million distinct
            // strings the table is far larger than any cache, and waiting for each new string's slot
            // was the largest part of the first walk. Here rather than in a function of the table's
            // own: the compiler takes a function that only prefetches for one without effect, and
            // drops its calls.
            __builtin_prefetch(m_strings.firstSlot(hash));
            return hash;
        }

        // Numbers a value whose hash prefetchString() took.
        std::uint64_t numberPrefetched(const Value& value, std::size_t depth, std::uint32_t hash)
        {
            if (auto* text = value.string(); text && depth <= kMaximumPropertyListDepth)
                return addString(*text, hash, "string");
            return number(value, depth);
        }

        static std::size_t scalarSize(const Value& value)
        {
            switch (value.type()) {
            case Value::Type::Integer:
                // Negative numbers take all eight bytes, the only signed size.
                return value.integerValue() < 0 ? 9 : 1 + byteCount(static_cast<std::uint64_t>(value.integerValue()));
            case Value::Type::Real:
            case Value::Type::Date:
                return 9;
            case Value::Type::Data:
                return markerSize(value.data()->size()) + value.data()->size();
            default:
                return 1;
            }
        }

        // Numbers the value and its contents; returns its object number.
        std::uint64_t number(const Value& value, std::size_t depth)
        {
            if (depth > kMaximumPropertyListDepth)
                return fail("values nested too deeply");
            switch (value.type()) {
            case Value::Type::Null:
                return fail("a null value");
            case Value::Type::String:
                return addString(*value.string(), StringTable::hashOf(*value.string()), "string");
            case Value::Type::Boolean: {
                auto& object = m_booleanObjects[value.boolValue()];
                if (!object)
                    object = addObject(1);
                return *object;
            }
            case Value::Type::Integer:
            case Value::Type::Real:
            case Value::Type::Date:
            case Value::Type::Data:
                return addObject(scalarSize(value));
            case Value::Type::Array:
                return numberArray(value, depth);
            case Value::Type::Dictionary:
                return numberDictionary(value, depth);
            }
            return fail("a value of an unknown type");
        }

        std::uint64_t numberArray(const Value& value, std::size_t depth)
        {
            auto& elements = *value.array();
            auto index = addObject(markerSize(elements.size()));
            if (index == kFailed)
                return kFailed;
            auto first = addReferences(elements.size());
            // Strings a few elements ahead of the one numbered have their slots loading meanwhile.
            constexpr std::size_t kAhead = 4;
            std::array<std::uint32_t, kAhead> hashes {};
            for (std::size_t position = 0; position < std::min(kAhead, elements.size()); ++position)
                hashes[position] = prefetchString(elements[position]);
            // A record's string values have their slots asked for while the record before it is
            // numbered: asked for at the record's own start, they had not come by its values.
            RecordPrefetcher records(elements);
            ValueHashes current;
            ValueHashes next;
            if (!elements.empty())
                prefetchValueStrings(elements[0], current);
            for (std::size_t position = 0; position < elements.size(); ++position) {
                records.advance(position);
                next.taken = false;
                if (position + 1 < elements.size())
                    prefetchValueStrings(elements[position + 1], next);
                auto element = current.taken && depth + 1 <= kMaximumPropertyListDepth
                    ? numberDictionary(elements[position], depth + 1, &current.hashes)
                    : numberPrefetched(elements[position], depth + 1, hashes[position % kAhead]);
                std::swap(current, next);
                if (position + kAhead < elements.size())
                    hashes[position % kAhead] = prefetchString(elements[position + kAhead]);
                if (element == kFailed)
                    return failedAt(position);
                m_references[first + position] = static_cast<std::uint32_t>(element);
            }
            return index;
        }

        static constexpr std::size_t kPrefetchedValues = 8;
        using ValueHashArray = std::array<std::uint32_t, kPrefetchedValues>;

        // The hashes of a small dictionary's values, in its order, their slots asked for.
        struct ValueHashes {
            ValueHashArray hashes {};
            bool taken { false };
        };

        void prefetchValueStrings(const Value& record, ValueHashes& values)
        {
            auto* entries = record.dictionary();
            if (!entries || entries->size() > kPrefetchedValues)
                return;
            std::size_t index = 0;
            for (auto& entry : *entries)
                values.hashes[index++] = prefetchString(entry.second);
            values.taken = true;
        }

        // All keys first, then the values, as the format lays them out. `givenHashes` are those
        // prefetchValueStrings() took of its values, if it did.
        std::uint64_t numberDictionary(
            const Value& value, std::size_t depth, const ValueHashArray* givenHashes = nullptr)
        {
            auto& entries = *value.dictionary();
            auto index = addObject(markerSize(entries.size()));
            if (index == kFailed)
                return kFailed;
            auto position = addReferences(2 * entries.size());
            // A record's string values are looked up after all its keys, which are found in slots
            // already loaded: time enough for theirs to load, where an array did not ask for them
            // earlier still. A larger dictionary's would be out of the cache again by then.
            ValueHashArray valueHashes {};
            if (givenHashes)
                valueHashes = *givenHashes;
            bool prefetchValues = entries.size() <= kPrefetchedValues;
            std::size_t entryIndex = 0;
            for (auto& entry : entries) {
                if (prefetchValues && !givenHashes)
                    valueHashes[entryIndex++] = prefetchString(entry.second);
                auto key = addString(entry.first, StringTable::hashOf(entry.first), "key");
                if (key == kFailed)
                    return failedAt(&entry.first);
                m_references[position++] = static_cast<std::uint32_t>(key);
            }
            entryIndex = 0;
            for (auto& [key, member] : entries) {
                auto child = prefetchValues ? numberPrefetched(member, depth + 1, valueHashes[entryIndex++])
                                            : number(member, depth + 1);
                if (child == kFailed)
                    return failedAt(&key);
                m_references[position++] = static_cast<std::uint32_t>(child);
            }
            return index;
        }

        std::array<std::uint8_t, kTrailerSize> trailer(const Layout& layout) const
        {
            // Five unused bytes and the sort version, all zero.
            std::array<std::uint8_t, kTrailerSize> bytes {};
            bytes[6] = static_cast<std::uint8_t>(layout.offsetSize);
            bytes[7] = static_cast<std::uint8_t>(layout.referenceSize);
            auto putField = [&bytes](std::size_t field, std::uint64_t value) {
                for (std::size_t byte = 0; byte < 8; ++byte)
                    bytes[field + byte] = static_cast<std::uint8_t>(value >> (56 - 8 * byte));
            };
            putField(8, m_objectCount);
            putField(16, 0); // The top object is the first one.
            putField(24, layout.offsetTableOffset);
            return bytes;
        }

        // The second walk: visits the values in the order they were numbered and writes each
        // object the first time its number comes up; a shared string or boolean met again is
        // already written.
        class ObjectWriter {
        public:
            ObjectWriter(FileBytes& bytes, const LargeTable<std::uint32_t>& references, std::size_t referenceSize)
                : m_bytes(bytes)
                , m_references(references)
                , m_referenceSize(referenceSize)
            {
            }

            void writeRoot(const Value& root)
            {
                if (root.array() || root.dictionary())
                    writeContainer(root);
                else
                    writeScalar(root);
            }

            std::uint64_t objectsWritten() const { return m_next; }

        private:
            void writeContainer(const Value& value)
            {
                m_bytes.beginObject();
                ++m_next;
                std::size_t first = m_nextReference;
                if (auto* elements = value.array()) {
                    m_nextReference += elements->size();
                    writeMarker(kArray, elements->size());
                    writeReferences(first, elements->size());
                    RecordPrefetcher records(*elements);
                    for (std::size_t position = 0; position < elements->size(); ++position) {
                        records.advance(position);
                        writeChild((*elements)[position], m_references[first + position]);
                    }
                    return;
                }
                auto& entries = *value.dictionary();
                m_nextReference += 2 * entries.size();
                writeMarker(kDictionary, entries.size());
                writeReferences(first, 2 * entries.size());
                std::size_t position = first;
                for (auto& entry : entries) {
                    if (m_references[position++] == m_next) {
                        m_bytes.beginObject();
                        ++m_next;
                        writeString(entry.first);
                    }
                }
                for (auto& entry : entries)
                    writeChild(entry.second, m_references[position++]);
            }

            void writeChild(const Value& child, std::uint32_t object)
            {
                if (child.array() || child.dictionary())
                    writeContainer(child);
                else if (object == m_next)
                    writeScalar(child);
            }

            void writeScalar(const Value& value)
            {
                m_bytes.beginObject();
                ++m_next;
                switch (value.type()) {
                case Value::Type::Null:
                case Value::Type::Array:
                case Value::Type::Dictionary:
                    // Refused while numbering; written as containers.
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
                    m_bytes.put(kInteger | 3);
                    m_bytes.putBigEndian(static_cast<std::uint64_t>(integer), 8);
                    return;
                }
                case Value::Type::Real:
                    m_bytes.put(kReal8);
                    m_bytes.putBigEndian(std::bit_cast<std::uint64_t>(value.realValue()), 8);
                    return;
                case Value::Type::Boolean:
                    m_bytes.put(value.boolValue() ? kTrue : kFalse);
                    return;
                case Value::Type::Date:
                    m_bytes.put(kDate);
                    m_bytes.putBigEndian(
                        std::bit_cast<std::uint64_t>(value.dateValue().timeIntervalSinceReferenceDate()), 8);
                    return;
                case Value::Type::Data: {
                    auto& bytes = *value.data();
                    writeMarker(kData, bytes.size());
                    m_bytes.put(bytes);
                    return;
                }
                }
            }

            void writeUnsigned(std::uint64_t value)
            {
                auto size = byteCount(value);
                m_bytes.put(static_cast<std::uint8_t>(kInteger | std::countr_zero(size)));
                m_bytes.putBigEndian(value, size);
            }

            void writeMarker(std::uint8_t type, std::uint64_t count)
            {
                if (count < kLengthFollows) {
                    m_bytes.put(static_cast<std::uint8_t>(type | count));
                    return;
                }
                m_bytes.put(type | kLengthFollows);
                writeUnsigned(count);
            }

            void writeReferences(std::size_t first, std::size_t count)
            {
                for (std::size_t position = first; position < first + count; ++position)
                    m_bytes.putBigEndian(m_references[position], m_referenceSize);
            }

            void writeString(const std::string& text)
            {
                if (isASCII(text)) {
                    writeMarker(kASCIIString, text.size());
                    m_bytes.put(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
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
                    m_bytes.putBigEndian(unit, 2);
            }

            FileBytes& m_bytes;
            const LargeTable<std::uint32_t>& m_references;
            std::size_t m_referenceSize;
            // The number of the next object to write, and where the next container's references start.
            std::uint64_t m_next { 0 };
            std::size_t m_nextReference { 0 };
            std::u16string m_utf16;
        };

        // The object numbers that containers refer to, each container's in one run.
        LargeTable<std::uint32_t>& m_references;
        StringTable m_strings;
        // A record's flags need not each take an object of their own either.
        std::array<std::optional<std::uint64_t>, 2> m_booleanObjects;
        std::uint64_t m_objectCount { 0 };
        // The objects' bytes, without the references, whose size the count decides.
        std::uint64_t m_objectBytes { 0 };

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

    // Runs `encode` with an encoder in this thread's kept tables; its error, if any, into `errorMessage`.
    template<typename Encode>
    bool encodeInKeptTables(const Value& value, std::string& errorMessage, const Encode& encode)
    {
        EncoderTables ownTables;
        auto* kept = keptTables();
        auto& tables = kept ? *kept : ownTables;
        bool written = false;
        {
            Encoder encoder(tables, value);
            written = encode(encoder, tables);
            errorMessage = written ? std::string() : encoder.takeError();
        }
        tables.releaseIfLarge();
        return written;
    }

} // namespace

bool BinaryPropertyListWriter::write(const Value& value, Data& output)
{
    return encodeInKeptTables(value, m_errorMessage, [&](Encoder& encoder, EncoderTables&) {
        return encoder.encode(value, output);
    });
}

bool BinaryPropertyListWriter::write(const Value& value, const PieceSink& sink)
{
    return encodeInKeptTables(value, m_errorMessage, [&](Encoder& encoder, EncoderTables& tables) {
        tables.streamBuffer.resize(EncoderTables::kStreamBufferSize);
        return encoder.encode(value, tables.streamBuffer, sink);
    });
}

} // namespace platform
