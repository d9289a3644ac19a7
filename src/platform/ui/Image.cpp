#include "platform/ui/Image.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/SymbolTable.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <set>
#include <vector>

namespace platform {

namespace {

// Symbols render at the size of body text by default.
constexpr Size kSymbolSize { 20, 20 };
// The app's own images, inside its resources folder.
constexpr std::string_view kImagesFolder = "images";

std::set<std::string, std::less<>>& missingSymbols()
{
    static std::set<std::string, std::less<>> symbols;
    return symbols;
}

} // namespace

std::shared_ptr<Image> Image::systemImage(std::string_view name)
{
    if (missingSymbols().contains(name))
        return nullptr;
    auto iconName = symbolIconName(name);
    if (!iconName)
        return nullptr;
    auto image = std::make_shared<Image>();
    image->m_kind = Kind::Symbol;
    image->m_name = std::string(name);
    image->m_iconName = std::move(*iconName);
    image->m_size = kSymbolSize;
    image->m_renderingMode = RenderingMode::AlwaysTemplate;
    return image;
}

Expected<std::shared_ptr<Image>> Image::fromFile(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        return unexpectedError("Image", 1, "cannot open " + path.string());
    // The headers that carry the size lie within the first few kilobytes, except for JPEG
    // files with large metadata blocks; read a generous prefix.
    std::vector<std::uint8_t> bytes(256 * 1024);
    stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(stream.gcount()));
    auto size = encodedImageSize(bytes);
    if (!size)
        return unexpectedError("Image", 2, "not a PNG, JPEG or GIF image: " + path.string());
    auto image = std::make_shared<Image>();
    image->m_kind = Kind::File;
    image->m_name = path.filename().string();
    image->m_filePath = path;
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
        auto image = fromFile(*path);
        if (!image)
            return nullptr;
        (*image)->m_name = std::string(name);
        return *image;
    }
    return nullptr;
}

std::shared_ptr<Image> Image::drawn(Size size, double scale)
{
    auto image = std::make_shared<Image>();
    image->m_size = size;
    image->m_scale = scale;
    return image;
}

std::shared_ptr<Image> Image::withBitmap(std::shared_ptr<const Bitmap> bitmap, Size size, double scale)
{
    auto image = drawn(size, scale);
    image->m_bitmap = std::move(bitmap);
    return image;
}

Expected<std::shared_ptr<Image>> Image::fromData(Data data, double scale)
{
    auto size = encodedImageSize(data);
    if (!size || scale <= 0)
        return unexpectedError("Image", 2, "not a PNG, JPEG or GIF image");
    auto image = std::make_shared<Image>();
    image->m_size = { size->width / scale, size->height / scale };
    image->m_scale = scale;
    image->m_data = std::move(data);
    return image;
}

std::shared_ptr<Image> Image::withSymbolWeight(int weight) const
{
    if (m_kind != Kind::Symbol)
        return nullptr;
    auto image = std::make_shared<Image>(*this);
    image->m_symbolWeight = weight;
    return image;
}

std::shared_ptr<Image> Image::withRenderingMode(RenderingMode mode) const
{
    auto image = std::make_shared<Image>(*this);
    image->m_renderingMode = mode;
    return image;
}

std::shared_ptr<Image> Image::withTintColor(Color color) const
{
    auto image = std::make_shared<Image>(*this);
    image->m_tintColor = color;
    return image;
}

void Image::setMissingSystemSymbols(std::initializer_list<std::string_view> names)
{
    missingSymbols().clear();
    for (auto name : names)
        missingSymbols().emplace(name);
}

} // namespace platform
