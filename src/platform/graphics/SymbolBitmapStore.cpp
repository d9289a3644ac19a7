#include "platform/graphics/SymbolBitmapStore.h"

#include "platform/foundation/FileSystem.h"
#include "platform/graphics/Bitmap.h"

#include <cairo.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

namespace platform {

namespace {

// An entry: the magic, the version, the key's text (its length first), the pixel size, a
// checksum of the key and the pixels, then the pixels row by row as cairo keeps them
// (premultiplied native-endian ARGB words). Numbers are native-endian: the cache never leaves the
// machine, and a foreign entry fails its checksum or its key.
constexpr std::uint8_t kMagic[8] = { 'V', 'U', 'S', 'Y', 'M', 'B', 'O', 'L' };
constexpr std::uint32_t kVersion = 1;
constexpr std::string_view kEntryExtension = ".symbol";
constexpr std::size_t kMaximumKeyLength = 8192;
constexpr std::size_t kHeaderLength = sizeof(kMagic) + 4 * sizeof(std::uint32_t) + sizeof(std::uint64_t);
constexpr std::uint64_t kMaximumEntrySize
    = kHeaderLength + kMaximumKeyLength + 4ull * SymbolBitmapStore::kMaximumPixelSide * SymbolBitmapStore::kMaximumPixelSide;

// FNV-1a: a cheap hash for names and checksums of a cache, not a defence against anyone.
class Checksum {
public:
    void add(std::span<const std::uint8_t> bytes)
    {
        for (auto byte : bytes) {
            m_value ^= byte;
            m_value *= 0x100000001b3ull;
        }
    }
    void add(std::string_view text) { add(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())); }
    std::uint64_t value() const { return m_value; }

private:
    std::uint64_t m_value { 0xcbf29ce484222325ull };
};

void appendNumber(std::string& text, auto number)
{
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), number);
    text.append(buffer, result.ptr);
    text.push_back(' ');
}

// The drawing's place: the file, the size and the scale, which name its entry.
std::string placeText(const SymbolBitmapStore::Key& key)
{
    std::string text = key.file.string();
    text.push_back('\0');
    appendNumber(text, key.size.width);
    appendNumber(text, key.size.height);
    appendNumber(text, key.scale);
    return text;
}

// The whole key: the place and the file's state, which an entry must match.
std::string keyText(const SymbolBitmapStore::Key& key)
{
    auto text = placeText(key);
    appendNumber(text, key.fileSize);
    appendNumber(text, key.modificationTime);
    return text;
}

template<typename T> void append(Data& data, T value)
{
    auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
    data.insert(data.end(), bytes, bytes + sizeof(T));
}

// Reads the entry's fields in order; any read past its end fails the entry.
class EntryReader {
public:
    explicit EntryReader(std::span<const std::uint8_t> bytes)
        : m_bytes(bytes)
    {
    }

    std::optional<std::span<const std::uint8_t>> bytes(std::size_t length)
    {
        if (length > m_bytes.size() - m_offset)
            return std::nullopt;
        auto taken = m_bytes.subspan(m_offset, length);
        m_offset += length;
        return taken;
    }

    template<typename T> std::optional<T> number()
    {
        auto taken = bytes(sizeof(T));
        if (!taken)
            return std::nullopt;
        T value;
        std::memcpy(&value, taken->data(), sizeof(T));
        return value;
    }

    bool isAtEnd() const { return m_offset == m_bytes.size(); }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_offset { 0 };
};

std::uint64_t pixelChecksum(std::string_view key, std::span<const std::uint8_t> pixels)
{
    Checksum checksum;
    checksum.add(key);
    checksum.add(pixels);
    return checksum.value();
}

bool isEntryName(const std::filesystem::path& path)
{
    auto name = path.filename().string();
    return name.size() > kEntryExtension.size() && name.ends_with(kEntryExtension) && !name.starts_with(".");
}

} // namespace

std::optional<SymbolBitmapStore::Key> SymbolBitmapStore::keyForFile(
    const std::filesystem::path& svgFile, Size size, double scale)
{
    struct stat status;
    if (::stat(svgFile.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return Key { svgFile, static_cast<std::uintmax_t>(status.st_size),
        static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec, size, scale };
}

SymbolBitmapStore::SymbolBitmapStore(std::filesystem::path folder)
    : m_folder(std::move(folder))
{
}

std::filesystem::path SymbolBitmapStore::entryPath(const Key& key) const
{
    Checksum name;
    name.add(placeText(key));
    char hex[17];
    auto end = std::to_chars(hex, hex + 16, name.value(), 16).ptr;
    return m_folder / (std::string(hex, end) + std::string(kEntryExtension));
}

std::optional<Data> SymbolBitmapStore::entryData(const Key& key, const Bitmap& bitmap)
{
    int width = bitmap.pixelWidth();
    int height = bitmap.pixelHeight();
    auto text = keyText(key);
    if (width > kMaximumPixelSide || height > kMaximumPixelSide || bitmap.isOpaque() || text.size() > kMaximumKeyLength)
        return std::nullopt;
    auto* surface = static_cast<cairo_surface_t*>(bitmap.nativeSurface());
    cairo_surface_flush(surface);
    const auto* source = cairo_image_surface_get_data(surface);
    auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface));
    auto rowLength = static_cast<std::size_t>(width) * 4;
    Data pixels;
    pixels.reserve(rowLength * height);
    for (int y = 0; y < height; ++y)
        pixels.insert(pixels.end(), source + y * stride, source + y * stride + rowLength);

    Data entry(std::begin(kMagic), std::end(kMagic));
    append(entry, kVersion);
    append(entry, static_cast<std::uint32_t>(text.size()));
    entry.insert(entry.end(), text.begin(), text.end());
    append(entry, static_cast<std::uint32_t>(width));
    append(entry, static_cast<std::uint32_t>(height));
    append(entry, pixelChecksum(text, pixels));
    entry.insert(entry.end(), pixels.begin(), pixels.end());
    return entry;
}

std::unique_ptr<Bitmap> SymbolBitmapStore::find(const Key& key) const
{
    auto data = readFile(entryPath(key), kMaximumEntrySize);
    if (!data)
        return nullptr;
    EntryReader reader(*data);
    auto magic = reader.bytes(sizeof(kMagic));
    if (!magic || !std::equal(magic->begin(), magic->end(), std::begin(kMagic)) || reader.number<std::uint32_t>() != kVersion)
        return nullptr;
    auto expectedKey = keyText(key);
    auto keyLength = reader.number<std::uint32_t>();
    auto storedKey = keyLength ? reader.bytes(*keyLength) : std::nullopt;
    if (!storedKey || !std::equal(storedKey->begin(), storedKey->end(), expectedKey.begin(), expectedKey.end()))
        return nullptr;
    // The size a drawing for the key has now, so that an entry can only give what drawing would.
    auto bitmap = Bitmap::create(key.size, key.scale);
    if (!bitmap)
        return nullptr;
    auto width = reader.number<std::uint32_t>();
    auto height = reader.number<std::uint32_t>();
    auto checksum = reader.number<std::uint64_t>();
    if (width != static_cast<std::uint32_t>((*bitmap)->pixelWidth())
        || height != static_cast<std::uint32_t>((*bitmap)->pixelHeight()) || !checksum)
        return nullptr;
    auto rowLength = static_cast<std::size_t>(*width) * 4;
    auto pixels = reader.bytes(rowLength * *height);
    if (!pixels || !reader.isAtEnd() || pixelChecksum(expectedKey, *pixels) != *checksum)
        return nullptr;

    auto* surface = static_cast<cairo_surface_t*>((*bitmap)->nativeSurface());
    cairo_surface_flush(surface);
    auto* target = cairo_image_surface_get_data(surface);
    auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface));
    for (std::size_t y = 0; y < *height; ++y)
        std::memcpy(target + y * stride, pixels->data() + y * rowLength, rowLength);
    cairo_surface_mark_dirty(surface);
    return std::move(*bitmap);
}

Expected<void> SymbolBitmapStore::write(const Key& key, std::span<const std::uint8_t> entryData) const
{
    std::error_code error;
    std::filesystem::create_directories(m_folder, error);
    if (error)
        return fileError(error.value(), "create", m_folder);
    // A process killed in the middle of a write leaves its temporary; the first write of a run
    // takes those away.
    std::call_once(m_temporariesRemoved, [&] { removeStaleTemporaryFiles(m_folder); });
    auto path = entryPath(key);
    if (auto written = writeFileAtomically(path, entryData); !written)
        return written;
    removeEntriesBeyondTheBound(path);
    return {};
}

void SymbolBitmapStore::removeEntriesBeyondTheBound(const std::filesystem::path& kept) const
{
    struct Entry {
        std::filesystem::file_time_type time;
        std::filesystem::path path;
    };
    std::vector<Entry> entries;
    std::error_code error;
    for (std::filesystem::directory_iterator it(m_folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code timeError;
        auto time = it->last_write_time(timeError);
        if (isEntryName(it->path()) && it->path() != kept && !timeError)
            entries.push_back({ time, it->path() });
    }
    if (entries.size() < kMaximumEntries)
        return;
    // The oldest drawings go first: those of symbols, sizes or themes no longer shown.
    std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.time < b.time; });
    for (std::size_t index = 0; index + kMaximumEntries <= entries.size(); ++index)
        std::filesystem::remove(entries[index].path, error);
}

} // namespace platform
