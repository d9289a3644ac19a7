/*
 * Turns an Image into a Bitmap at a requested scale. bitmapForImage is the main path: it looks a
 * symbol up in a cache in memory, on a miss draws, reads or decodes the pixels by the image's
 * kind, tints template images and caches finished symbols. Theme symbols pass through a second
 * level, an optional store on disk that holds untinted pixels, while the cache in memory holds
 * tinted ones. Both levels are process-wide and guarded by their own mutexes, and entries for the
 * disk are written on the worker pool.
 */
#include "platform/graphics/ImageRendering.h"

#include "platform/graphics/ArrowSymbol.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/graphics/SquareSymbol.h"
#include "platform/graphics/SymbolBitmapStore.h"
#include "platform/runloop/WorkerPool.h"
#include "platform/ui/Image.h"
#include "platform/ui/SymbolTable.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace platform {

namespace {

// The order is the search order: the user's own folder comes before the shared ones. An unset or
// empty XDG_DATA_DIRS falls back to the two default folders, and empty parts, as in "/a::/b", are
// dropped.
std::vector<std::filesystem::path> dataFolders()
{
    std::vector<std::filesystem::path> folders;
    if (auto* home = std::getenv("XDG_DATA_HOME"); home && *home)
        folders.emplace_back(home);
    std::string list = "/usr/local/share:/usr/share";
    if (auto* dirs = std::getenv("XDG_DATA_DIRS"); dirs && *dirs)
        list = dirs;
    std::stringstream stream(list);
    for (std::string folder; std::getline(stream, folder, ':');) {
        if (!folder.empty())
            folders.emplace_back(folder);
    }
    return folders;
}

// The name is joined to a theme folder to make a path, so a slash or ".." is refused to keep the
// lookup inside that folder.
bool isPlainIconName(std::string_view name)
{
    return !name.empty() && name.find('/') == std::string_view::npos && name.find("..") == std::string_view::npos;
}

// The toolbars show a few symbols again and again (each button's at every change of its state,
// a window's whole set at its first showing): each symbol is found in the theme and drawn once
// for a size, scale and colour, and shared from then on.
class SymbolCache {
public:
    using Key = std::tuple<std::string, double, double, double, bool, double, double, double, double>;

    static Key key(const Image& image, double scale, const Color& tint)
    {
        bool tinted = image.renderingMode() == Image::RenderingMode::AlwaysTemplate;
        // An untinted image gets the default colour in its key, so calls with different template
        // colours share one entry.
        auto color = tinted ? tint : Color();
        // Symbols of one icon share its drawings; a drawn square is its own.
        const auto& drawing = image.iconName().empty() ? image.name() : image.iconName();
        return { drawing, image.size().width, image.size().height, scale, tinted, color.red(), color.green(),
            color.blue(), color.alpha() };
    }

    std::shared_ptr<const Bitmap> find(const Key& key)
    {
        std::lock_guard lock(m_mutex);
        auto found = m_bitmaps.find(key);
        return found == m_bitmaps.end() ? nullptr : found->second;
    }

    // When two threads draw the same symbol at once, emplace keeps the entry that came first.
    // Clearing drops only the cache's references, so bitmaps still held by callers stay alive.
    void insert(Key key, std::shared_ptr<const Bitmap> bitmap)
    {
        std::lock_guard lock(m_mutex);
        // Symbols come from a fixed set; a bound keeps odd sizes and colours from piling up.
        if (m_bitmaps.size() >= kMaximumEntries)
            m_bitmaps.clear();
        m_bitmaps.emplace(std::move(key), std::move(bitmap));
    }

private:
    static constexpr std::size_t kMaximumEntries = 256;
    std::mutex m_mutex;
    std::map<Key, std::shared_ptr<const Bitmap>> m_bitmaps;
};

SymbolCache& symbolCache()
{
    static SymbolCache cache;
    return cache;
}

// Holds the current disk store, or null when none is set. Callers take their own shared pointer
// under the lock, so a store replaced by setFolder lives until its last user is done.
class SymbolStoreSetting {
public:
    std::shared_ptr<const SymbolBitmapStore> store()
    {
        std::lock_guard lock(m_mutex);
        return m_store;
    }

    void setFolder(const std::filesystem::path& folder)
    {
        std::lock_guard lock(m_mutex);
        m_store = folder.empty() ? nullptr : std::make_shared<const SymbolBitmapStore>(folder);
    }

private:
    std::mutex m_mutex;
    std::shared_ptr<const SymbolBitmapStore> m_store;
};

SymbolStoreSetting& symbolStoreSetting()
{
    static SymbolStoreSetting setting;
    return setting;
}

// A symbol's untinted pixels: kept from an earlier run when the store holds them, else drawn (which
// loads the SVG renderer) and kept for the next run. The entry is written off the calling thread:
// the first start draws a window's whole set of symbols before its first paint.
Expected<std::shared_ptr<Bitmap>> drawSymbol(const std::filesystem::path& svgFile, Size size, double scale)
{
    auto store = symbolStoreSetting().store();
    // Without a store or a key for the file, the symbol is still drawn but neither looked up nor
    // written.
    auto key = store ? SymbolBitmapStore::keyForFile(svgFile, size, scale) : std::nullopt;
    if (key) {
        if (auto kept = store->find(*key))
            return std::shared_ptr<Bitmap>(std::move(kept));
    }
    auto drawn = renderSVGFile(svgFile, size, scale);
    if (!drawn || !key)
        return drawn;
    // The entry is made here, before the bitmap is returned, because bitmapForImage then tints
    // that same bitmap in place and the store has to receive the untinted pixels.
    if (auto entry = SymbolBitmapStore::entryData(*key, **drawn)) {
        WorkerPool::shared().dispatch([store = std::move(store), key = std::move(*key), entry = std::move(*entry)] {
            // A symbol not kept is drawn again next time; nothing else depends on the write.
            (void)store->write(key, entry);
        });
    }
    return drawn;
}

} // namespace

std::optional<std::filesystem::path> iconThemePath(std::string_view iconName)
{
    if (!isPlainIconName(iconName))
        return std::nullopt;
    auto file = std::string(iconName) + ".svg";
    // The theme is the outer loop, so an Adwaita icon in the last folder still wins over a hicolor
    // icon in the first.
    for (auto theme : { "Adwaita", "hicolor" }) {
        for (auto& folder : dataFolders()) {
            auto scalable = folder / "icons" / theme / "scalable";
            std::error_code error;
            // Looks one level down, in each subfolder of "scalable". A folder that does not open
            // sets the error and ends the loop at once. The increment overwrites the error, so a
            // subfolder without the file does not stop the walk.
            for (std::filesystem::directory_iterator it(scalable, error), end; !error && it != end; it.increment(error)) {
                auto candidate = it->path() / file;
                if (std::filesystem::is_regular_file(candidate, error))
                    return candidate;
            }
        }
    }
    return std::nullopt;
}

void tintBitmap(Bitmap& bitmap, const Color& color)
{
    auto component = [](double value) { return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255)); };
    for (int y = 0; y < bitmap.pixelHeight(); ++y) {
        for (int x = 0; x < bitmap.pixelWidth(); ++x) {
            // Fully transparent pixels are left as they are. For the others the colour is replaced
            // and the alpha scaled: coverage 128 under a colour of alpha 0.5 becomes 64.
            auto alpha = bitmap.pixel(x, y).alpha;
            if (alpha == 0)
                continue;
            bitmap.setPixel(x, y,
                { component(color.red()), component(color.green()), component(color.blue()),
                    static_cast<std::uint8_t>(std::lround(alpha * std::clamp(color.alpha(), 0.0, 1.0))) });
        }
    }
}

Expected<std::shared_ptr<const Bitmap>> bitmapForImage(const Image& image, double scale, const Color& templateColor)
{
    std::optional<SymbolCache::Key> symbolKey;
    if (image.kind() == Image::Kind::Symbol) {
        // The image's own tint goes before the caller's template colour, here and in the tint step
        // below; the two must agree, or the cache would return a symbol in the wrong colour.
        symbolKey = SymbolCache::key(image, scale, image.tintColor().value_or(templateColor));
        if (auto drawn = symbolCache().find(*symbolKey))
            return drawn;
    }
    // Starts as the error, so a symbol that is neither in the theme nor a known square or arrow
    // fails with the image's name.
    Expected<std::shared_ptr<Bitmap>> bitmap = unexpectedError("Graphics", 6, "no pixels for " + image.name());
    switch (image.kind()) {
    case Image::Kind::Symbol:
        if (image.iconName().empty()) {
            if (auto label = squareSymbolLabel(image.name()))
                bitmap = drawSquareSymbol(*label, image.size(), scale);
            else if (auto corner = cornerArrowSymbol(image.name()))
                bitmap = drawCornerArrowSymbol(*corner, image.size(), scale);
        } else if (auto path = iconThemePath(image.iconName())) {
            bitmap = drawSymbol(*path, image.size(), scale);
        }
        break;
    case Image::Kind::File:
        bitmap = decodeImageFile(image.filePath(), image.scale());
        break;
    case Image::Kind::Drawn:
        // The image shares this bitmap, so it is returned untouched, before the step that paints
        // in place.
        if (image.bitmap())
            return image.bitmap();
        if (!image.data().empty())
            bitmap = decodeImage(image.data(), image.scale());
        else
            bitmap = Bitmap::create(image.size(), scale);
        break;
    }
    if (!bitmap)
        return std::unexpected(bitmap.error());
    if (image.renderingMode() == Image::RenderingMode::AlwaysTemplate)
        tintBitmap(**bitmap, image.tintColor().value_or(templateColor));
    // The bitmap is const from here on, since the cache and all callers share it; painting has to
    // be finished by now.
    std::shared_ptr<const Bitmap> drawn = std::move(*bitmap);
    if (symbolKey)
        symbolCache().insert(std::move(*symbolKey), drawn);
    return drawn;
}

// Symbols already cached in memory are returned before the store is consulted, so they are not
// written to a folder set later.
void setSymbolCacheFolder(const std::filesystem::path& folder) { symbolStoreSetting().setFolder(folder); }

// The bitmap must not be null. Size and scale are read first because the pointer is moved in the
// call.
std::shared_ptr<Image> imageFromBitmap(std::shared_ptr<const Bitmap> bitmap)
{
    auto size = bitmap->size();
    auto scale = bitmap->scale();
    return Image::withBitmap(std::move(bitmap), size, scale);
}

} // namespace platform
