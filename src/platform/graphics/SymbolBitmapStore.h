#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Geometry.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

namespace platform {

class Bitmap;

// The symbols drawn in earlier runs, one file each in a folder of the app's caches, so that a
// start shows its toolbars without loading the SVG renderer. An entry holds the untinted pixels
// of one SVG file drawn at one size and scale, and what decided them; an entry that is damaged,
// of another version or no longer matches its SVG file is a miss, never a picture. Entries are
// written atomically and the folder holds at most kMaximumEntries of them.
class SymbolBitmapStore {
public:
    static constexpr std::size_t kMaximumEntries = 256;
    // Larger drawings are not kept: a symbol is a few dozen pixels a side.
    static constexpr int kMaximumPixelSide = 256;

    // What decides a symbol's pixels: the SVG file as it is now, the size in points, the scale.
    struct Key {
        std::filesystem::path file;
        std::uintmax_t fileSize { 0 };
        std::int64_t modificationTime { 0 };
        Size size;
        double scale { 1 };
        bool operator==(const Key&) const = default;
    };

    // The key of the SVG file drawn at the size and scale; nothing when the file cannot be read.
    static std::optional<Key> keyForFile(const std::filesystem::path& svgFile, Size, double scale);

    // The folder is made when the first entry is written.
    explicit SymbolBitmapStore(std::filesystem::path folder);

    // The entry's bitmap, as it was drawn; nothing on a miss.
    std::unique_ptr<Bitmap> find(const Key&) const;

    // What write() keeps of a bitmap drawn for the key, taken at once so that the bitmap may
    // change afterwards; nothing for a bitmap too large to keep.
    static std::optional<Data> entryData(const Key&, const Bitmap&);
    // Writes an entry in place of the key's earlier one, then removes the oldest entries beyond
    // the bound. Safe from any thread.
    Expected<void> write(const Key&, std::span<const std::uint8_t> entryData) const;

    // The file of the key's entry: one for each SVG file, size and scale.
    std::filesystem::path entryPath(const Key&) const;

private:
    void removeEntriesBeyondTheBound(const std::filesystem::path& kept) const;

    std::filesystem::path m_folder;
    mutable std::once_flag m_temporariesRemoved;
};

} // namespace platform
