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
#include <cstring>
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

    struct StringSlot {
        const std::string* text { nullptr };
        std::uint32_t hash { 0 };
        std::uint32_t object { 0 };
    };

    // The bytes a container leaves for its references, [start, end) of the file.
    struct ReferenceRoom {
        std::uint64_t start;
        std::uint64_t end;
    };

    // The encoder's tables, kept by each thread from one write to the next. A write that frees
    // hundreds of kilobytes hands them back to the system, and the next one faults them in again
    // (and makes every other thread flush its view of them): the tab store writes its files every
    // second of changes. Kept only while they stay small.
    struct EncoderTables {
        static constexpr std::size_t kRetainedBytes = std::size_t { 8 } << 20;

        LargeTable<std::uint32_t> references;
        LargeTable<std::uint64_t> offsets;
        LargeMapping slots;
        LargeMapping spareSlots;
        // What a streamed write holds of the file at a time: small enough to stay in the cache
        // while it fills, large enough that handing it on costs next to nothing.
        static constexpr std::size_t kStreamBufferSize = std::size_t { 256 } << 10;
        std::vector<std::uint8_t> streamBuffer;
        // What a streamed write holds until the size of its references is known.
        Data heldBytes;
        // The rooms of the containers open, and of all containers while their size is not known.
        std::vector<ReferenceRoom> openRooms;
        std::vector<ReferenceRoom> rooms;

        void releaseIfLarge()
        {
            auto bytes = references.capacityBytes() + offsets.capacityBytes() + slots.size() + spareSlots.size() + streamBuffer.capacity()
                + heldBytes.capacity() + (openRooms.capacity() + rooms.capacity()) * sizeof(ReferenceRoom);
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

    // The elements of an array kept apart from one another (a list held in pieces), by their addresses.
    struct PointedElements {
        std::span<const Value* const> pointers;
        std::size_t size() const { return pointers.size(); }
        bool empty() const { return pointers.empty(); }
        const Value& operator[](std::size_t position) const { return *pointers[position]; }
    };

    // Loads the records of an array a few elements ahead of the one being walked: the nodes of
    // each dictionary element, a level of its tree per element walked, and the bytes of their
    // strings and data. A million records are far larger than any cache, and both walks spent
    // most of their time waiting for each record's nodes one after another, every step down the
    // tree known only once the node above it had come. The tree is the standard library's own,
    // read through its node links: the public interface gives no way to a node's children.
    template<typename Elements> class RecordPrefetcher {
    public:
        explicit RecordPrefetcher(const Elements& elements)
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

        const Elements& m_elements;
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

    void putBigEndianAt(std::uint8_t* at, std::uint64_t value, std::size_t size)
    {
        for (std::size_t shift = size * 8; shift > 0; shift -= 8)
            *at++ = static_cast<std::uint8_t>(value >> (shift - 8));
    }

    std::array<std::uint8_t, kTrailerSize> trailer(
        std::size_t offsetSize, std::size_t referenceSize, std::uint64_t objectCount, std::uint64_t offsetTableOffset)
    {
        // Five unused bytes and the sort version, all zero.
        std::array<std::uint8_t, kTrailerSize> bytes {};
        bytes[6] = static_cast<std::uint8_t>(offsetSize);
        bytes[7] = static_cast<std::uint8_t>(referenceSize);
        putBigEndianAt(&bytes[8], objectCount, 8);
        putBigEndianAt(&bytes[16], 0, 8); // The top object is the first one.
        putBigEndianAt(&bytes[24], offsetTableOffset, 8);
        return bytes;
    }

    // Numbering without writing: only the object count, which decides the size of a reference.
    // Its walk runs before a write only where a write whose size of reference was not known yet
    // held more than it may.
    class ObjectCount {
    public:
        static constexpr bool kCountsOnly = true;

        void beginObject() { }
        void putScalar(const Value&) { }
        void putString(const std::string&) { }
        std::uint64_t openContainer(std::uint8_t, std::size_t, std::size_t) { return 0; }
        void closeContainer(std::uint64_t, std::span<const std::uint32_t>) { }
    };

    // The file's bytes, written in order as the objects are numbered: straight into the whole
    // file's bytes in memory, or through a buffer handed to a sink each time it fills. A container
    // leaves room for its references and fills it once its contents are numbered; a streamed write
    // holds that room's bytes back until then, and sends any that left the buffer meanwhile as
    // pieces of their own. Each object's offset is kept for the offset table, which follows the
    // objects once their end, and so the size of an offset, is known.
    //
    // The size of a reference is that of the object count, known at the end only. Until more
    // objects than two-byte references can number are written, references take four bytes and the
    // whole output is held in memory, with every container's room noted; a write that ends before
    // then narrows the references in one pass over the output, moving the bytes between them.
    class ObjectOutput {
    public:
        static constexpr bool kCountsOnly = false;
        // References of a size not known yet take four bytes until it is.
        static constexpr std::size_t kUnsettled = 0;

        // Into `output`, whose room grows as needed from `expectedSize`.
        ObjectOutput(Data& output, std::uint64_t expectedSize, EncoderTables& tables, std::size_t referenceSize)
            : m_data(&output)
            , m_offsets(tables.offsets)
            , m_openRooms(tables.openRooms)
            , m_rooms(tables.rooms)
        {
            m_openRooms.clear();
            m_rooms.clear();
            setReferenceSize(referenceSize);
            // Room reserved is only address space until written: twice the guess, so that a value
            // larger than guessed seldom moves to a larger output.
            auto size = static_cast<std::size_t>(std::max<std::uint64_t>(expectedSize, kSmallestOutput));
            output.clear();
            if (output.capacity() < 2 * size)
                reserveLargeBuffer(output, 2 * size);
            output.resize(kSmallestOutput);
            m_window = m_position = output.data();
            m_end = m_window + output.size();
        }

        // The same bytes, handed to `pieces` through `buffer`. References of a size not known yet
        // hold the output in `held` until it is.
        ObjectOutput(std::span<std::uint8_t> buffer, PieceOutput& pieces, EncoderTables& tables, std::size_t referenceSize)
            : m_pieces(&pieces)
            , m_offsets(tables.offsets)
            , m_openRooms(tables.openRooms)
            , m_rooms(tables.rooms)
        {
            m_openRooms.clear();
            m_rooms.clear();
            auto& held = tables.heldBytes;
            setReferenceSize(referenceSize);
            m_streamWindow = buffer.first(buffer.size() - buffer.size() / 4);
            m_scratch = buffer.subspan(m_streamWindow.size());
            if (m_unsettled) {
                m_data = &held;
                held.clear();
                // Reserved whole at once: grown step by step, every step was fresh memory to fault in.
                if (held.capacity() < kMostHeldBytes)
                    reserveLargeBuffer(held, kMostHeldBytes);
                held.resize(kSmallestOutput);
                m_window = m_position = held.data();
                m_end = m_window + held.size();
                return;
            }
            useStreamWindow();
        }

        // Whether the output held back more than it may, with the references' size unsettled:
        // what was written is lost, and the write must begin again with that size known.
        bool abandoned() const { return m_abandoned; }
        bool unsettled() const { return m_unsettled; }
        std::size_t referenceSize() const { return m_referenceSize; }
        // The bytes written so far.
        std::uint64_t offset() const { return m_windowOffset + static_cast<std::uint64_t>(m_position - m_window); }

        // The references take four bytes: more objects are written than two bytes can number.
        // A streamed output hands on what it held; one in memory grows to `expectedSize`.
        void settleReferences(std::uint64_t expectedSize)
        {
            if (!m_unsettled)
                return;
            m_unsettled = false;
            m_rooms.clear();
            if (m_pieces) {
                sendHeldBytes();
                return;
            }
            auto used = static_cast<std::size_t>(m_position - m_window);
            if (expectedSize > m_data->size())
                grow(static_cast<std::size_t>(expectedSize - used));
        }

        void putMagic() { put(std::span(reinterpret_cast<const std::uint8_t*>(kMagic.data()), kMagic.size())); }

        void beginObject() { m_offsets[m_offsets.extend(1)] = offset(); }

        void putScalar(const Value& value)
        {
            switch (value.type()) {
            case Value::Type::Null:
            case Value::Type::String:
            case Value::Type::Array:
            case Value::Type::Dictionary:
                // Refused, or written by putString() and openContainer().
                return;
            case Value::Type::Integer: {
                auto integer = value.integerValue();
                if (integer >= 0) {
                    putUnsigned(static_cast<std::uint64_t>(integer));
                    return;
                }
                put(kInteger | 3);
                putBigEndian(static_cast<std::uint64_t>(integer), 8);
                return;
            }
            case Value::Type::Real:
                put(kReal8);
                putBigEndian(std::bit_cast<std::uint64_t>(value.realValue()), 8);
                return;
            case Value::Type::Boolean:
                put(value.boolValue() ? kTrue : kFalse);
                return;
            case Value::Type::Date:
                put(kDate);
                putBigEndian(std::bit_cast<std::uint64_t>(value.dateValue().timeIntervalSinceReferenceDate()), 8);
                return;
            case Value::Type::Data: {
                auto& bytes = *value.data();
                putMarker(kData, bytes.size());
                put(bytes);
                return;
            }
            }
        }

        void putString(const std::string& text)
        {
            if (isASCII(text)) {
                putMarker(kASCIIString, text.size());
                put(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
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
            putMarker(kUTF16String, m_utf16.size());
            for (auto unit : m_utf16)
                putBigEndian(unit, 2);
        }

        // An array's (`count` references) or a dictionary's (`count` keys, then as many values)
        // marker, and room for its references; returns where the room starts.
        std::uint64_t openContainer(std::uint8_t type, std::size_t count, std::size_t references)
        {
            putMarker(type, count);
            ReferenceRoom room { offset(), offset() + references * m_referenceSize };
            m_openRooms.push_back(room);
            if (m_unsettled)
                m_rooms.push_back(room);
            skip(room.end - room.start);
            return room.start;
        }

        // Fills the room of the container opened last.
        void closeContainer(std::uint64_t start, std::span<const std::uint32_t> references)
        {
            m_openRooms.pop_back();
            if (start < m_windowOffset) {
                putReferencesAround(start, references);
                return;
            }
            auto* at = m_window + (start - m_windowOffset);
            for (auto reference : references) {
                putBigEndianAt(at, reference, m_referenceSize);
                at += m_referenceSize;
            }
        }

        // The offset table and the trailer after the objects, with references of `referenceSize`
        // bytes; false if the output refused a piece.
        bool finish(std::size_t referenceSize)
        {
            if (m_unsettled) {
                m_unsettled = false;
                narrowReferences(referenceSize);
                m_rooms.clear();
                if (m_pieces)
                    sendHeldBytes();
            }
            auto offsetTableOffset = offset();
            auto offsetSize = byteCount(offsetTableOffset);
            for (std::size_t object = 0; object < m_offsets.size(); ++object)
                putBigEndian(m_offsets[object], offsetSize);
            put(trailer(offsetSize, m_referenceSize, m_offsets.size(), offsetTableOffset));
            if (m_pieces) {
                flush();
                return !m_pieces->refused();
            }
            m_data->resize(static_cast<std::size_t>(offset()));
            return true;
        }

    private:
        static constexpr std::size_t kSmallestOutput = 4096;
        static constexpr std::size_t kGrowthStep = std::size_t { 64 } << 10;
        // The most a streamed write holds before its references' size is known. A file of fewer
        // objects than two-byte references can number is rarely larger; one that is (a few large
        // data values) is counted first and then written.
        static constexpr std::size_t kMostHeldBytes = std::size_t { 4 } << 20;

        void setReferenceSize(std::size_t referenceSize)
        {
            m_unsettled = referenceSize == kUnsettled;
            m_referenceSize = m_unsettled ? 4 : referenceSize;
        }

        void useStreamWindow()
        {
            m_data = nullptr;
            m_window = m_position = m_streamWindow.data();
            m_end = m_window + m_streamWindow.size();
        }

        void put(std::uint8_t byte)
        {
            if (m_position == m_end)
                makeRoom(1);
            *m_position++ = byte;
        }

        void put(std::span<const std::uint8_t> bytes)
        {
            while (!bytes.empty()) {
                if (m_position == m_end)
                    makeRoom(bytes.size());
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
            putBigEndianAt(m_position, value, size);
            m_position += size;
        }

        void putUnsigned(std::uint64_t value)
        {
            auto size = byteCount(value);
            put(static_cast<std::uint8_t>(kInteger | std::countr_zero(size)));
            putBigEndian(value, size);
        }

        void putMarker(std::uint8_t type, std::uint64_t count)
        {
            if (count < kLengthFollows) {
                put(static_cast<std::uint8_t>(type | count));
                return;
            }
            put(type | kLengthFollows);
            putUnsigned(count);
        }

        // Passes over `size` bytes, to be filled later.
        void skip(std::uint64_t size)
        {
            while (size > 0) {
                if (m_position == m_end)
                    makeRoom(static_cast<std::size_t>(std::min<std::uint64_t>(size, SIZE_MAX)));
                auto count = std::min<std::uint64_t>(size, static_cast<std::uint64_t>(m_end - m_position));
                m_position += count;
                size -= count;
            }
        }

        // Room for at least one more byte, and for `wanted` where the output is in memory.
        void makeRoom(std::size_t wanted)
        {
            if (!m_data) {
                flush();
                return;
            }
            auto used = static_cast<std::size_t>(m_position - m_window);
            if (m_pieces && used + wanted > kMostHeldBytes) {
                abandon();
                return;
            }
            grow(wanted);
        }

        // The output in memory, larger, keeping what is written.
        void grow(std::size_t wanted)
        {
            auto used = static_cast<std::size_t>(m_position - m_window);
            // Within the room reserved, a step at a time: growing writes the new part, and the
            // pages it takes are fresh memory.
            if (used + wanted <= m_data->capacity()) {
                auto step = std::max(used + wanted, m_data->size() + kGrowthStep);
                m_data->resize(std::min(step, m_data->capacity()));
                m_end = m_window + m_data->size();
                return;
            }
            auto size = std::max(used + wanted, 2 * m_data->size());
            if (m_pieces)
                size = std::min(size, std::max(used + wanted, kMostHeldBytes));
            if (size > m_data->capacity()) {
                Data larger;
                reserveLargeBuffer(larger, size);
                larger.assign(m_data->begin(), m_data->begin() + static_cast<std::ptrdiff_t>(used));
                std::swap(*m_data, larger);
            }
            m_data->resize(size);
            m_window = m_data->data();
            m_position = m_window + used;
            m_end = m_window + m_data->size();
        }

        // Stops holding: nothing more goes to the output, and the rest of the write only runs on
        // through the stream buffer until the encoder sees it abandoned.
        void abandon()
        {
            m_abandoned = true;
            m_windowOffset = offset();
            m_unsettled = false;
            m_rooms.clear();
            useStreamWindow();
        }

        // Hands on what the output held, but for the rooms still open, and streams from there on.
        void sendHeldBytes()
        {
            auto end = offset();
            sendWindow(m_windowOffset, end);
            m_windowOffset = end;
            useStreamWindow();
        }

        // Hands the buffer to the output, but for the rooms of the containers still open.
        void flush()
        {
            auto end = offset();
            sendWindow(m_windowOffset, end);
            m_windowOffset = end;
            m_position = m_window;
        }

        void sendWindow(std::uint64_t from, std::uint64_t end)
        {
            // The rooms are in the order of the file: each container is opened after its parent's room.
            for (auto& room : m_openRooms) {
                if (room.end <= from)
                    continue;
                if (room.start >= end)
                    break;
                putWindow(from, room.start);
                from = std::min(room.end, end);
            }
            putWindow(from, end);
        }

        // Bytes [from, to) of the window, in pieces no larger than the stream buffer.
        void putWindow(std::uint64_t from, std::uint64_t to)
        {
            while (!m_abandoned && from < to) {
                auto size = static_cast<std::size_t>(std::min<std::uint64_t>(to - from, m_streamWindow.size()));
                m_pieces->put(from, std::span<const std::uint8_t>(m_window + (from - m_windowOffset), size));
                from += size;
            }
        }

        // References whose room began before the buffer: the bytes before it go to the output as
        // pieces at their offsets, those in it into the buffer.
        void putReferencesAround(std::uint64_t start, std::span<const std::uint32_t> references)
        {
            auto perPiece = m_scratch.size() / m_referenceSize;
            for (std::size_t first = 0; first < references.size(); first += perPiece) {
                auto part = references.subspan(first, std::min(perPiece, references.size() - first));
                auto* at = m_scratch.data();
                for (auto reference : part) {
                    putBigEndianAt(at, reference, m_referenceSize);
                    at += m_referenceSize;
                }
                auto partStart = start + first * m_referenceSize;
                auto bytes = std::span<const std::uint8_t>(m_scratch.data(), part.size() * m_referenceSize);
                auto before = partStart < m_windowOffset
                    ? static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), m_windowOffset - partStart))
                    : 0;
                if (!m_abandoned)
                    m_pieces->put(partStart, bytes.first(before));
                std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(before), bytes.end(),
                    m_window + (partStart + before - m_windowOffset));
            }
        }

        // Rewrites the held objects with references of `size` bytes in place of four: each room's
        // references narrowed, the bytes between rooms moved up, and every offset after a room
        // moved with them. Objects and rooms both come in the order of the file.
        void narrowReferences(std::size_t size)
        {
            m_referenceSize = size;
            if (size == 4)
                return;
            std::uint64_t from = kMagic.size();
            std::uint64_t to = from;
            std::uint64_t shift = 0;
            std::size_t object = 0;
            // Moves the bytes up to `end`, and the offsets of the objects that begin in them.
            auto moveUpTo = [&](std::uint64_t end) {
                for (; object < m_offsets.size() && m_offsets[object] < end; ++object)
                    m_offsets[object] -= shift;
                std::memmove(m_window + to, m_window + from, end - from);
                to += end - from;
                from = end;
            };
            for (auto& room : m_rooms) {
                moveUpTo(room.start);
                for (; from < room.end; from += 4, to += size) {
                    auto reference = std::uint32_t { m_window[from] } << 24 | std::uint32_t { m_window[from + 1] } << 16
                        | std::uint32_t { m_window[from + 2] } << 8 | m_window[from + 3];
                    putBigEndianAt(m_window + to, reference, size);
                }
                shift += (room.end - room.start) / 4 * (4 - size);
            }
            moveUpTo(offset());
            m_position = m_window + to;
        }

        Data* m_data { nullptr };
        PieceOutput* m_pieces { nullptr };
        std::uint8_t* m_window { nullptr };
        std::uint8_t* m_position { nullptr };
        std::uint8_t* m_end { nullptr };
        // Where in the file the window's first byte goes.
        std::uint64_t m_windowOffset { 0 };
        std::span<std::uint8_t> m_streamWindow;
        std::span<std::uint8_t> m_scratch;
        LargeTable<std::uint64_t>& m_offsets;
        std::size_t m_referenceSize { 4 };
        bool m_unsettled { false };
        bool m_abandoned { false };
        std::vector<ReferenceRoom>& m_openRooms;
        // Every container's room while the references' size is unsettled.
        std::vector<ReferenceRoom>& m_rooms;
        std::u16string m_utf16;
    };

    // What a write walks: a value (with records in the place of some of its arrays), records given
    // one at a time, or the array of elements kept apart.
    struct Root {
        Root(const Value& value)
            : value(&value)
        {
        }
        Root(const Value& value, std::span<const PropertyListRecordsPlacement> placements)
            : value(&value)
            , placements(placements)
        {
        }
        Root(const PropertyListRecords& records)
            : records(&records)
        {
        }
        Root(std::span<const Value* const> pointers)
            : elements { pointers }
        {
        }

        // How many references the top container holds: one an element, two an entry.
        std::uint64_t topReferenceCount() const
        {
            if (records)
                return records->count();
            if (!value)
                return elements.size();
            if (auto* elements = value->array())
                return elements->size();
            if (auto* entries = value->dictionary())
                return 2 * entries->size();
            return 0;
        }

        // About how many elements the write holds: those of its top container and of the records
        // placed in the value, each of which usually brings a string of its own.
        std::uint64_t expectedElementCount() const
        {
            auto count = topReferenceCount();
            for (auto& placement : placements)
                count += placement.records->count();
            return count;
        }

        // The records written in the place of the array, if any are.
        const PropertyListRecords* recordsInPlaceOf(const Value& array) const
        {
            for (auto& placement : placements) {
                if (placement.placeholder == &array)
                    return placement.records;
            }
            return nullptr;
        }

        const Value* value { nullptr };
        const PropertyListRecords* records { nullptr };
        PointedElements elements;
        std::span<const PropertyListRecordsPlacement> placements;
    };

    // One walk over the value writes it: each object is numbered (a container before its
    // contents, equal strings once) and written as it is numbered, a container's references once
    // its contents are. A list of a million records is larger than any cache, and each walk over
    // it waits on every record's memory: two walks, one to number and one to write, took half as
    // long again per record at a million as at ten thousand. The size of a reference, which the
    // object count decides, is settled by the output (see ObjectOutput); only a streamed value of
    // few objects and many bytes is counted first, a walk that costs little beside its bytes.
    class Encoder {
    public:
        Encoder(EncoderTables& tables, const Root& root)
            : m_tables(tables)
            , m_references(tables.references)
            , m_offsets(tables.offsets)
            , m_strings(tables.slots, tables.spareSlots, expectedStrings(root))
        {
            m_references.clear();
            m_offsets.clear();
        }

        // How many distinct strings a value is likely to hold: about one per element of its top
        // container, as in a list of records that each have a title or address of their own. A
        // string table grown from small to a million strings rehashed every string of every smaller
        // table before, each a cache miss, and faulted in every one of those tables; one sized
        // from the start does neither. A larger table than needed costs only the pages its strings
        // land in: its mapping comes zeroed from the system, and is cleared only while small.
        static std::size_t expectedStrings(const Root& root)
        {
            constexpr std::uint64_t kMostExpected = std::uint64_t { 1 } << 24;
            return std::min(root.expectedElementCount(), kMostExpected);
        }

        // The file's bytes into `output`.
        bool encode(const Root& root, Data& output)
        {
            ObjectOutput objects(output, expectedSize(root), m_tables, ObjectOutput::kUnsettled);
            if (write(root, objects))
                return true;
            output.clear();
            return false;
        }

        // The file's bytes handed to `sink` through `buffer`, held in `held` while the size of a
        // reference is unsettled. A value of few objects and many bytes is counted first.
        bool encode(const Root& root, EncoderTables& tables, const BinaryPropertyListWriter::PieceSink& sink)
        {
            PieceOutput pieces(sink);
            bool written = false;
            {
                ObjectOutput objects(tables.streamBuffer, pieces, tables, ObjectOutput::kUnsettled);
                written = write(root, objects);
                if (objects.abandoned()) {
                    auto referenceSize = countedReferenceSize(root);
                    if (!referenceSize)
                        return false;
                    ObjectOutput counted(tables.streamBuffer, pieces, tables, *referenceSize);
                    written = write(root, counted);
                }
            }
            if (!pieces.refused())
                return written;
            m_unwritable = {};
            fail("the value to an output that refused its bytes");
            return false;
        }

        std::string takeError() const { return m_unwritable.message(); }

    private:
        // More objects than this take four-byte references, whatever follows.
        static constexpr std::uint64_t kMostObjectsOfTwoByteReferences = 0xFFFF;

        // Begins again, but for the strings numbered: numbering again in the same order gives
        // each the number it has, and one whose number is the next one is new.
        void restart()
        {
            m_objectCount = 0;
            m_booleanObjects = {};
            m_references.clear();
            m_offsets.clear();
            m_unwritable = {};
            m_stopped = false;
            m_topReferencesNumbered = 0;
        }

        // The size of a reference, from a count of the objects as far as it needs.
        std::optional<std::size_t> countedReferenceSize(const Root& root)
        {
            m_root = &root;
            restart();
            ObjectCount count;
            if (numberRoot(count, root) == kFailed && !m_stopped)
                return std::nullopt;
            auto size = m_stopped ? 4 : byteCount(m_objectCount);
            restart();
            return size;
        }

        // A first guess of the size of a value's file in memory, from its top container.
        static std::uint64_t expectedSize(const Root& root)
        {
            constexpr std::uint64_t kBytesPerElement = 128;
            constexpr std::uint64_t kLargestGuess = std::uint64_t { 16 } << 20;
            return std::min(kBytesPerElement * root.expectedElementCount(), kLargestGuess);
        }

        // A large value's size, from what its first top references took (a record's keys, which
        // all come before its first value, count as well): as much again for each of the rest, and
        // a little more, so that the output in memory is rarely moved to a larger one. With none
        // whole yet there is nothing to go by, and the output grows as it must.
        std::uint64_t extrapolatedSize(const Root& root, std::uint64_t written) const
        {
            // Room reserved is only address space, but not without end: a guess from one large
            // element times a million asked for more than any machine has.
            constexpr std::uint64_t kLargestExtrapolation = std::uint64_t { 4 } << 30;
            auto references = root.topReferenceCount();
            // With four bytes an offset, and the top container's references apart.
            auto numbered = written - std::min(written, kMagic.size() + 4 * references) + 4 * m_objectCount;
            if (!m_topReferencesNumbered)
                return std::min(2 * (written + 4 * m_objectCount), kLargestExtrapolation);
            auto perReference = numbered / m_topReferencesNumbered;
            return std::min(
                (kMagic.size() + 4 * references + perReference * references) / 16 * 17, kLargestExtrapolation);
        }

        bool write(const Root& root, ObjectOutput& objects)
        {
            m_root = &root;
            m_placedRecords = 0;
            objects.putMagic();
            if (numberRoot(objects, root) == kFailed)
                return false;
            // Records placed where the value holds no array (one copied since) would be lost.
            if (m_placedRecords != root.placements.size()) {
                fail("records placed where the value holds no array");
                return false;
            }
            auto referenceSize = byteCount(m_objectCount);
            if (!objects.unsettled() && referenceSize != objects.referenceSize()) {
                fail("a value whose size changed while it was written");
                return false;
            }
            return objects.finish(referenceSize);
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

        // The next object's number, its offset noted.
        template<typename Output>
        std::uint64_t addObject(Output& output)
        {
            if (m_objectCount == std::numeric_limits<std::uint32_t>::max())
                return fail("more values than a property list can number");
            if (m_objectCount == kMostObjectsOfTwoByteReferences) {
                // The references take four bytes.
                if constexpr (Output::kCountsOnly) {
                    m_stopped = true;
                    return kFailed;
                } else {
                    output.settleReferences(extrapolatedSize(*m_root, output.offset()));
                }
            }
            if constexpr (!Output::kCountsOnly) {
                if (output.abandoned()) {
                    m_stopped = true;
                    return kFailed;
                }
            }
            output.beginObject();
            return m_objectCount++;
        }

        // A string the format could hold but no XML file or C string could, one with a NUL
        // character, is refused alike; `what` says whether it was a key or a value. Only a string
        // not seen before is searched: a record's keys come up again in every record.
        template<typename Output>
        std::uint64_t addString(Output& output, const std::string& text, std::uint32_t hash, std::string_view what)
        {
            auto candidate = static_cast<std::uint32_t>(m_objectCount);
            auto object = m_strings.find(text, hash, candidate);
            if (object < candidate)
                return object;
            // Counted under a later number than the write gives it: the value changed between.
            if (object > candidate)
                return fail("a value whose size changed while it was written");
            if (text.find('\0') != std::string::npos)
                return fail(std::string("a ").append(what).append(" with a NUL character"));
            auto index = addObject(output);
            if (index != kFailed)
                output.putString(text);
            return index;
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
        template<typename Output>
        std::uint64_t numberPrefetched(Output& output, const Value& value, std::size_t depth, std::uint32_t hash)
        {
            if (auto* text = value.string(); text && depth <= kMaximumPropertyListDepth)
                return addString(output, *text, hash, "string");
            return number(output, value, depth);
        }

        // Numbers the value and its contents; returns its object number.
        template<typename Output>
        std::uint64_t number(Output& output, const Value& value, std::size_t depth)
        {
            if (depth > kMaximumPropertyListDepth)
                return fail("values nested too deeply");
            switch (value.type()) {
            case Value::Type::Null:
                return fail("a null value");
            case Value::Type::String:
                return addString(output, *value.string(), StringTable::hashOf(*value.string()), "string");
            case Value::Type::Boolean:
                return numberBoolean(output, value.boolValue());
            case Value::Type::Integer:
            case Value::Type::Real:
            case Value::Type::Date:
            case Value::Type::Data: {
                auto index = addObject(output);
                if (index != kFailed)
                    output.putScalar(value);
                return index;
            }
            case Value::Type::Array:
                if (auto* records = m_root->recordsInPlaceOf(value)) {
                    ++m_placedRecords;
                    return numberRecords(output, *records, depth);
                }
                return numberArray(output, value, depth);
            case Value::Type::Dictionary:
                return numberDictionary(output, value, depth);
            }
            return fail("a value of an unknown type");
        }

        // The references of the container numbered last, once its contents are numbered.
        template<typename Output>
        void closeContainer(Output& output, std::uint64_t room, std::size_t first)
        {
            auto count = m_references.size() - first;
            output.closeContainer(
                room, count ? std::span<const std::uint32_t>(&m_references[first], count) : std::span<const std::uint32_t> {});
            m_references.truncate(first);
        }

        template<typename Output>
        std::uint64_t numberArray(Output& output, const Value& value, std::size_t depth)
        {
            return numberElements(output, *value.array(), depth);
        }

        template<typename Output, typename Elements>
        std::uint64_t numberElements(Output& output, const Elements& elements, std::size_t depth)
        {
            auto index = addObject(output);
            if (index == kFailed)
                return kFailed;
            auto room = output.openContainer(kArray, elements.size(), elements.size());
            auto first = addReferences(elements.size());
            // Strings a few elements ahead of the one numbered have their slots loading meanwhile.
            constexpr std::size_t kAhead = 4;
            std::array<std::uint32_t, kAhead> hashes {};
            for (std::size_t position = 0; position < std::min(kAhead, elements.size()); ++position)
                hashes[position] = prefetchString(elements[position]);
            // A record's string values have their slots asked for while the record before it is
            // numbered: asked for at the record's own start, they had not come by its values.
            RecordPrefetcher<Elements> records(elements);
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
                    ? numberDictionary(output, elements[position], depth + 1, &current.hashes)
                    : numberPrefetched(output, elements[position], depth + 1, hashes[position % kAhead]);
                std::swap(current, next);
                if (position + kAhead < elements.size())
                    hashes[position % kAhead] = prefetchString(elements[position + kAhead]);
                if (element == kFailed)
                    return failedAt(position);
                m_references[first + position] = static_cast<std::uint32_t>(element);
                if (depth == 0)
                    m_topReferencesNumbered = position + 1;
            }
            closeContainer(output, room, first);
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
        template<typename Output>
        std::uint64_t numberDictionary(
            Output& output, const Value& value, std::size_t depth, const ValueHashArray* givenHashes = nullptr)
        {
            auto& entries = *value.dictionary();
            auto index = addObject(output);
            if (index == kFailed)
                return kFailed;
            auto room = output.openContainer(kDictionary, entries.size(), 2 * entries.size());
            auto first = addReferences(2 * entries.size());
            auto position = first;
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
                auto key = addString(output, entry.first, StringTable::hashOf(entry.first), "key");
                if (key == kFailed)
                    return failedAt(&entry.first);
                m_references[position++] = static_cast<std::uint32_t>(key);
                if (depth == 0)
                    ++m_topReferencesNumbered;
            }
            entryIndex = 0;
            for (auto& [key, member] : entries) {
                auto child = prefetchValues ? numberPrefetched(output, member, depth + 1, valueHashes[entryIndex++])
                                            : number(output, member, depth + 1);
                if (child == kFailed)
                    return failedAt(&key);
                m_references[position++] = static_cast<std::uint32_t>(child);
                if (depth == 0)
                    ++m_topReferencesNumbered;
            }
            closeContainer(output, room, first);
            return index;
        }

        // True and false are written once each.
        template <typename Output> std::uint64_t numberBoolean(Output& output, bool flag)
        {
            auto& object = m_booleanObjects[flag];
            if (object)
                return *object;
            auto index = addObject(output);
            if (index == kFailed)
                return kFailed;
            output.putScalar(Value(flag));
            object = index;
            return index;
        }

        template <typename Output> std::uint64_t numberRoot(Output& output, const Root& root)
        {
            if (root.records)
                return numberRecords(output, *root.records, 0);
            if (!root.value)
                return numberElements(output, root.elements, 0);
            return number(output, *root.value, 0);
        }

        // The records as numberArray() numbers an Array of their Dictionary values, in the same
        // order, so that the bytes are the same.
        template <typename Output>
        std::uint64_t numberRecords(Output& output, const PropertyListRecords& records, std::size_t depth)
        {
            // A record's members lie two levels below the array, a list of texts three.
            if (depth + 3 > kMaximumPropertyListDepth)
                return fail("values nested too deeply");
            auto count = records.count();
            auto index = addObject(output);
            if (index == kFailed)
                return kFailed;
            auto room = output.openContainer(kArray, count, count);
            auto first = addReferences(count);
            for (std::size_t position = 0; position < count; ++position) {
                if (records.isGivenUp())
                    return fail("records given up while they were written");
                records.members(position, m_members);
                auto element = numberRecord(output);
                if (element == kFailed)
                    return failedAt(position);
                m_references[first + position] = static_cast<std::uint32_t>(element);
                if (depth == 0)
                    m_topReferencesNumbered = position + 1;
            }
            closeContainer(output, room, first);
            return index;
        }

        // The record in m_members, as numberDictionary() numbers a Dictionary of its entries.
        template <typename Output> std::uint64_t numberRecord(Output& output)
        {
            for (std::size_t member = 1; member < m_members.size(); ++member) {
                if (!(*m_members[member - 1].key < *m_members[member].key)) {
                    fail("a record whose keys are not in order");
                    return failedAt(m_members[member].key);
                }
            }
            auto index = addObject(output);
            if (index == kFailed)
                return kFailed;
            auto room = output.openContainer(kDictionary, m_members.size(), 2 * m_members.size());
            auto first = addReferences(2 * m_members.size());
            auto position = first;
            for (auto& member : m_members) {
                auto key = addString(output, *member.key, StringTable::hashOf(*member.key), "key");
                if (key == kFailed)
                    return failedAt(member.key);
                m_references[position++] = static_cast<std::uint32_t>(key);
            }
            for (auto& member : m_members) {
                auto child = numberMember(output, member.value);
                if (child == kFailed)
                    return failedAt(member.key);
                m_references[position++] = static_cast<std::uint32_t>(child);
            }
            closeContainer(output, room, first);
            return index;
        }

        template <typename Output>
        std::uint64_t numberMember(Output& output, const PropertyListRecords::MemberValue& value)
        {
            if (auto* text = std::get_if<const std::string*>(&value))
                return addString(output, **text, StringTable::hashOf(**text), "string");
            if (auto* flag = std::get_if<bool>(&value))
                return numberBoolean(output, *flag);
            if (auto* integer = std::get_if<std::int64_t>(&value)) {
                auto index = addObject(output);
                if (index != kFailed)
                    output.putScalar(Value(*integer));
                return index;
            }
            auto texts = std::get<std::span<const std::string>>(value);
            auto index = addObject(output);
            if (index == kFailed)
                return kFailed;
            auto room = output.openContainer(kArray, texts.size(), texts.size());
            auto first = addReferences(texts.size());
            for (std::size_t position = 0; position < texts.size(); ++position) {
                auto element = addString(output, texts[position], StringTable::hashOf(texts[position]), "string");
                if (element == kFailed)
                    return failedAt(position);
                m_references[first + position] = static_cast<std::uint32_t>(element);
            }
            closeContainer(output, room, first);
            return index;
        }

        // Room for `count` more references after the last.
        std::size_t addReferences(std::size_t count) { return m_references.extend(count); }

        // The references of the containers being numbered, each container's in one run after its
        // parent's; a container's run goes once its references are written.
        EncoderTables& m_tables;
        LargeTable<std::uint32_t>& m_references;
        LargeTable<std::uint64_t>& m_offsets;
        StringTable m_strings;
        // A record's flags need not each take an object of their own either.
        std::array<std::optional<std::uint64_t>, 2> m_booleanObjects;
        std::uint64_t m_objectCount { 0 };
        // Whether a walk stopped before its end (a count that knows enough, a write abandoned),
        // and how many of the top container's references it numbered (a record's keys and values).
        bool m_stopped { false };
        std::uint64_t m_topReferencesNumbered { 0 };

        const Root* m_root { nullptr };
        // How many of the root's placed records the write met.
        std::size_t m_placedRecords { 0 };
        // The entries of the record being numbered, kept from one record to the next.
        std::vector<PropertyListRecords::Member> m_members;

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
    template <typename Encode>
    bool encodeInKeptTables(const Root& root, std::string& errorMessage, const Encode& encode)
    {
        EncoderTables ownTables;
        auto* kept = keptTables();
        auto& tables = kept ? *kept : ownTables;
        bool written = false;
        {
            Encoder encoder(tables, root);
            written = encode(encoder, tables);
            errorMessage = written ? std::string() : encoder.takeError();
        }
        tables.releaseIfLarge();
        return written;
    }

    bool writeInMemory(const Root& root, Data& output, std::string& errorMessage)
    {
        return encodeInKeptTables(
            root, errorMessage, [&](Encoder& encoder, EncoderTables&) { return encoder.encode(root, output); });
    }

    bool writeInPieces(const Root& root, const BinaryPropertyListWriter::PieceSink& sink, std::string& errorMessage)
    {
        return encodeInKeptTables(root, errorMessage, [&](Encoder& encoder, EncoderTables& tables) {
            tables.streamBuffer.resize(EncoderTables::kStreamBufferSize);
            return encoder.encode(root, tables, sink);
        });
    }

} // namespace

std::optional<Data> BinaryPropertyListWriter::write(const PropertyListRecords& records)
{
    Data output;
    if (!writeInMemory(records, output, m_errorMessage))
        return std::nullopt;
    return output;
}

bool BinaryPropertyListWriter::write(const Value& value, Data& output)
{
    return writeInMemory(value, output, m_errorMessage);
}

bool BinaryPropertyListWriter::write(const Value& value, const PieceSink& sink)
{
    return writeInPieces(value, sink, m_errorMessage);
}

bool BinaryPropertyListWriter::write(const PropertyListRecords& records, const PieceSink& sink)
{
    return writeInPieces(records, sink, m_errorMessage);
}

bool BinaryPropertyListWriter::write(std::span<const Value* const> elements, const PieceSink& sink)
{
    return writeInPieces(elements, sink, m_errorMessage);
}

std::optional<Data> BinaryPropertyListWriter::write(
    const Value& value, std::span<const PropertyListRecordsPlacement> placements)
{
    Data output;
    if (!writeInMemory(Root(value, placements), output, m_errorMessage))
        return std::nullopt;
    return output;
}

bool BinaryPropertyListWriter::write(
    const Value& value, std::span<const PropertyListRecordsPlacement> placements, const PieceSink& sink)
{
    return writeInPieces(Root(value, placements), sink, m_errorMessage);
}

} // namespace platform
