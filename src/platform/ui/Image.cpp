/*
 * Creates images from symbols, files, bundles, bitmaps or encoded data, and derives changed copies
 * of them. For encoded images only the header is parsed here, to learn the size; pixels are not
 * decoded. Symbol lookups first consult a process-wide set of names declared missing. The with...
 * methods leave the original untouched and return a new image, and those specific to symbols
 * return null for other kinds.
 */
#include "platform/ui/Image.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/ui/SymbolTable.h"

#include <array>
#include <cstdint>
#include <set>
#include <vector>

namespace platform {

namespace {

// Symbols render at the size of body text by default.
constexpr Size kSymbolSize { 20, 20 };
// The app's own images, inside its resources folder.
constexpr std::string_view kImagesFolder = "images";

// Built on first use and shared by lookups and setMissingSystemSymbols. The transparent comparator
// lets a string_view be looked up without building a string.
std::set<std::string, std::less<>>& missingSymbols()
{
    static std::set<std::string, std::less<>> symbols;
    return symbols;
}


// Reads count bytes, most significant first: 0x01 0x02 gives 258. The caller must have checked
// that at + count lies within the data, and count may be at most 4 to fit the result.
std::uint32_t bigEndian(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t count)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i)
        value = (value << 8) | bytes[at + i];
    return value;
}

std::optional<Size> pngSize(const std::vector<std::uint8_t>& bytes)
{
    static constexpr std::array<std::uint8_t, 8> signature { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    // 24 bytes cover the 8-byte signature, the first chunk's length and type (4 each), and the
    // width and height (4 each), which therefore start at 16 and 20.
    if (bytes.size() < 24 || !std::equal(signature.begin(), signature.end(), bytes.begin()))
        return std::nullopt;
    return Size { static_cast<double>(bigEndian(bytes, 16, 4)), static_cast<double>(bigEndian(bytes, 20, 4)) };
}

std::optional<Size> gifSize(const std::vector<std::uint8_t>& bytes)
{
    if (bytes.size() < 10 || bytes[0] != 'G' || bytes[1] != 'I' || bytes[2] != 'F')
        return std::nullopt;
    // GIF stores these low byte first, so bigEndian does not fit: 0x40 0x01 is 64 + 256 = 320.
    return Size { static_cast<double>(bytes[6] | (bytes[7] << 8)), static_cast<double>(bytes[8] | (bytes[9] << 8)) };
}

// An icon file (the favicons of many sites): the size of its largest picture, the one a
// decoder takes; a width or height byte of 0 stands for 256.
std::optional<Size> icoSize(const std::vector<std::uint8_t>& bytes)
{
    if (bytes.size() < 6 || bytes[0] != 0 || bytes[1] != 0 || bytes[2] != 1 || bytes[3] != 0)
        return std::nullopt;
    std::size_t count = bytes[4] | (bytes[5] << 8);
    // The whole directory must be present before entries are read: 6 header bytes and 16 per
    // picture, so two pictures need 38.
    if (count == 0 || bytes.size() < 6 + 16 * count)
        return std::nullopt;
    std::optional<Size> largest;
    for (std::size_t entry = 0; entry < count; ++entry) {
        auto* fields = &bytes[6 + 16 * entry];
        Size size { fields[0] ? static_cast<double>(fields[0]) : 256.0, fields[1] ? static_cast<double>(fields[1]) : 256.0 };
        // The strict comparison keeps the first of several pictures with equal area.
        if (!largest || size.width * size.height > largest->width * largest->height)
            largest = size;
    }
    return largest;
}

// Walks the segments after the two-byte start marker until a frame header gives the size. Data
// that ends before one, or a segment that does not begin with 0xff, gives nothing.
std::optional<Size> jpegSize(const std::vector<std::uint8_t>& bytes)
{
    if (bytes.size() < 4 || bytes[0] != 0xff || bytes[1] != 0xd8)
        return std::nullopt;
    std::size_t at = 2;
    // The furthest byte read in a pass is at + 8, the low byte of the width.
    while (at + 9 < bytes.size()) {
        if (bytes[at] != 0xff)
            return std::nullopt;
        auto marker = bytes[at + 1];
        auto length = bigEndian(bytes, at + 2, 2);
        // The markers 0xc0 to 0xcf start frames except for three: 0xc4 defines Huffman tables,
        // 0xc8 is reserved and 0xcc defines arithmetic coding.
        bool isFrameStart = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        // After the marker, length and precision byte the height comes first, then the width, so
        // the two are read in reverse for Size.
        if (isFrameStart)
            return Size { static_cast<double>(bigEndian(bytes, at + 7, 2)), static_cast<double>(bigEndian(bytes, at + 5, 2)) };
        // The stored length includes its own two bytes but not the marker's: a segment at 2 with
        // length 16 is followed by one at 20.
        at += 2 + length;
    }
    return std::nullopt;
}

std::optional<Size> encodedImageSize(const std::vector<std::uint8_t>& bytes)
{
    // The four formats begin with different bytes, so at most one parser can match and their order
    // does not affect the result.
    if (auto size = pngSize(bytes))
        return size;
    if (auto size = gifSize(bytes))
        return size;
    if (auto size = icoSize(bytes))
        return size;
    return jpegSize(bytes);
}

} // namespace

std::shared_ptr<Image> Image::systemImage(std::string_view name)
{
    // Checked before the symbol tables, so a name listed as missing gives null even if it has an
    // icon.
    if (missingSymbols().contains(name))
        return nullptr;
    // A symbol without an icon of the theme is one drawn here, with no icon name.
    auto iconName = symbolIconName(name);
    if (!iconName && !squareSymbolLabel(name) && !cornerArrowSymbol(name))
        return nullptr;
    auto image = std::make_shared<Image>();
    image->m_kind = Kind::Symbol;
    image->m_name = std::string(name);
    // An empty icon name marks a symbol that has to be drawn rather than taken from the theme.
    image->m_iconName = std::move(iconName).value_or("");
    image->m_size = kSymbolSize;
    image->m_renderingMode = RenderingMode::AlwaysTemplate;
    return image;
}

Expected<std::shared_ptr<Image>> Image::fromFile(const std::filesystem::path& path)
{
    // The headers that carry the size lie within the first few kilobytes, except for JPEG
    // files with large metadata blocks, for which a generous prefix is read. Regular files only:
    // a FIFO or a device in place of a tab's snapshot must not hold up the start.
    std::optional<Size> size;
    for (std::size_t prefix : { std::size_t { 4 * 1024 }, std::size_t { 256 * 1024 } }) {
        auto bytes = readFileStart(path, prefix);
        if (!bytes)
            return unexpectedError("Image", 1, bytes.error().message);
        size = encodedImageSize(*bytes);
        // A result shorter than the prefix means the file has been read to its end, so a larger
        // prefix could add nothing. A 3 KB file gets one pass; a JPEG whose frame header lies 30
        // KB in is found on the second.
        if (size || bytes->size() < prefix)
            break;
    }
    if (!size)
        return unexpectedError("Image", 2, "not a PNG, JPEG, GIF or ICO image: " + path.string());
    auto image = std::make_shared<Image>();
    image->m_kind = Kind::File;
    image->m_name = path.filename().string();
    image->m_filePath = path;
    // The pixel size is taken unchanged as the image's size; fromData, by contrast, divides by a
    // scale.
    image->m_size = *size;
    return image;
}

std::shared_ptr<Image> Image::named(std::string_view name)
{
    return named(name, Bundle::main());
}

std::shared_ptr<Image> Image::named(std::string_view name, const Bundle& bundle)
{
    if (name.empty())
        return nullptr;
    for (auto extension : { "png", "jpg", "gif" }) {
        auto path = bundle.pathForResource(name, extension, kImagesFolder);
        if (!path)
            continue;
        // The first extension found decides: an unreadable PNG gives null even when a JPG of the
        // same name exists.
        auto image = fromFile(*path);
        if (!image)
            return nullptr;
        (*image)->m_name = std::string(name);
        return *image;
    }
    return nullptr;
}

// Creates an image with a size and scale but no content; withBitmap builds on it.
std::shared_ptr<Image> Image::drawn(Size size, double scale)
{
    auto image = std::make_shared<Image>();
    image->m_size = size;
    image->m_scale = scale;
    return image;
}

std::shared_ptr<Image> Image::withBitmap(std::shared_ptr<const Bitmap> bitmap, Size size, double scale)
{
    // The size is the caller's and is not compared with the bitmap's dimensions.
    auto image = drawn(size, scale);
    image->m_bitmap = std::move(bitmap);
    return image;
}

Expected<std::shared_ptr<Image>> Image::fromData(Data data, double scale)
{
    auto size = encodedImageSize(data);
    // Rejecting a scale of zero or less here protects the divisions below. A 400 by 200 picture at
    // scale 2 becomes 200 by 100.
    if (!size || scale <= 0)
        return unexpectedError("Image", 2, "not a PNG, JPEG, GIF or ICO image");
    auto image = std::make_shared<Image>();
    image->m_size = { size->width / scale, size->height / scale };
    image->m_scale = scale;
    // Moved only after the header has been parsed from it.
    image->m_data = std::move(data);
    return image;
}

std::shared_ptr<Image> Image::symbolCopy() const
{
    // The shared gate of the symbol methods: other kinds give null, which callers must check
    // before setting anything.
    return m_kind == Kind::Symbol ? std::make_shared<Image>(*this) : nullptr;
}

std::shared_ptr<Image> Image::withSymbolWeight(int weight) const
{
    auto image = symbolCopy();
    if (image)
        image->m_symbolWeight = weight;
    return image;
}

std::shared_ptr<Image> Image::withSymbolConfiguration(double pointSize, int weight, SymbolScale scale) const
{
    // Supplies both the copy and the null for images that are not symbols.
    auto image = withSymbolWeight(weight);
    if (!image)
        return nullptr;
    // Stored even when it is zero or negative, although the size then stays as it was.
    image->m_symbolPointSize = pointSize;
    image->m_symbolScale = scale;
    // A symbol takes the square of its point size; without one it keeps the size it had.
    if (pointSize > 0)
        image->m_size = { pointSize, pointSize };
    return image;
}

std::shared_ptr<Image> Image::withSymbolSize(Size size) const
{
    auto image = symbolCopy();
    if (image)
        image->m_size = size;
    return image;
}

std::shared_ptr<Image> Image::withRenderingMode(RenderingMode mode) const
{
    // Unlike the symbol methods, this copies an image of any kind and never returns null.
    auto image = std::make_shared<Image>(*this);
    image->m_renderingMode = mode;
    return image;
}

std::shared_ptr<Image> Image::withTintColor(Color color) const
{
    auto image = std::make_shared<Image>(*this);
    // Only the colour changes; the rendering mode is carried over as it was.
    image->m_tintColor = color;
    return image;
}

void Image::setMissingSystemSymbols(std::initializer_list<std::string_view> names)
{
    // Each call replaces the previous list, so an empty one makes all known symbols available
    // again. Images already created are not affected.
    missingSymbols().clear();
    for (auto name : names)
        missingSymbols().emplace(name);
}

} // namespace platform
