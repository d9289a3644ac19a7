/*
 * Keeps web page icons as files and tracks their use in an index that steers eviction.
 * iconFileName gives both the file name and the index key, which ties the two together. Reads go
 * to the file, not the index; storing writes the file, notes the time and then evicts the oldest
 * entries. Two times are kept apart: the file's modification time gives the icon's age, the index
 * holds its last use. Changes to the index reach the disk through one delayed save.
 */
#include "models/siterules/FavIconDatabase.h"

#include "foundation/storage/PropertyList.h"
#include "foundation/storage/StorageManager.h"
#include "foundation/text/FileNames.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/URL.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/graphics/ImageRendering.h"
#include "platform/runloop/RunLoop.h"
#include "platform/security/Digest.h"
#include "platform/ui/Image.h"
#include "foundation/storage/FileHelpers.h"
#include "users/User.h"

#include <cctype>
#include <chrono>

namespace vu {

namespace {

    double favIconNow() { return platform::Date::now().timeIntervalSinceReferenceDate(); }

    // Goes through the Unix epoch and the system clock, because the epoch of the file clock
    // differs between standard libraries.
    std::filesystem::file_time_type fileTimeOf(double secondsSinceReferenceDate)
    {
        auto sinceEpoch = std::chrono::duration<double>(
            platform::Date::fromTimeIntervalSinceReferenceDate(secondsSinceReferenceDate).timeIntervalSince1970());
        auto system = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(sinceEpoch));
        return std::chrono::file_clock::from_sys(system);
    }

    std::optional<platform::Data> encodedIcon(const platform::Image& image)
    {
        auto bitmap = platform::bitmapForImage(image, image.scale());
        if (!bitmap || !*bitmap)
            return std::nullopt;
        if (auto jpeg = platform::encodeJPEG(**bitmap, 0.5); jpeg && !jpeg->empty())
            return std::move(*jpeg);
        if (auto png = platform::encodePNG(**bitmap))
            return std::move(*png);
        return std::nullopt;
    }

} // namespace

FavIconDatabase& FavIconDatabase::forUser(const User& user)
{
    static std::map<std::filesystem::path, std::unique_ptr<FavIconDatabase>> databases;
    auto caches = StorageManager::shared().cacheFolder();
    auto folder = caches ? std::optional(*caches / kFolderName / sanitizedFileName(user.id())) : std::nullopt;
    // Without a cache folder the key is the empty path, so all users then share one database that
    // stores nothing. Entries are never erased, which keeps the returned references valid.
    auto key = folder.value_or(std::filesystem::path());
    auto& database = databases[key];
    if (!database)
        database = std::make_unique<FavIconDatabase>(folder);
    return *database;
}

FavIconDatabase::FavIconDatabase(std::optional<std::filesystem::path> folder)
    : m_basePath(std::move(folder))
{
    if (!m_basePath)
        return;
    std::error_code ignored;
    std::filesystem::create_directories(*m_basePath, ignored);
    loadIndex();
}

FavIconDatabase::~FavIconDatabase() = default;

// The first path piece follows the host directly, and the dot stands only before the second: host
// "Site" with path "/A/b/c" gives "sitea.b". A path of "/" leaves the host alone.
std::string FavIconDatabase::iconKey(const platform::URL& url)
{
    std::string key = url.host().value_or("");
    auto path = url.path();
    std::string_view rest = path;
    if (rest.starts_with('/'))
        rest.remove_prefix(1);
    for (int piece = 0; piece < 2 && !rest.empty(); ++piece) {
        auto slash = rest.find('/');
        if (piece > 0)
            key += '.';
        key += rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    // For a path such as "/@me/post" the cut leaves just the host, so such pages share the icon of
    // the site.
    if (auto at = key.find('@'); at != std::string::npos)
        key.resize(at);
    for (auto& character : key)
        character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
    return key;
}

std::string FavIconDatabase::iconFileName(const platform::URL& url)
{
    return platform::hexString(platform::sha256(iconKey(url))) + ".db";
}

void FavIconDatabase::loadIndex()
{
    m_icons.clear();
    if (!m_basePath)
        return;
    auto value = PropertyList::read(*m_basePath / kIndexFileName);
    auto* entries = value ? value->dictionary() : nullptr;
    if (!entries)
        return;
    for (auto& [name, time] : *entries) {
        // One entry that is not a number discards the whole index. The icon files stay, and each
        // is entered again when it is next read or stored.
        if (!time.isNumber()) {
            m_icons.clear();
            return;
        }
        m_icons.emplace(name, time.realValue());
    }
}

std::shared_ptr<platform::Image> FavIconDatabase::icon(const std::optional<platform::URL>& url)
{
    if (!url || !m_basePath)
        return nullptr;
    auto name = iconFileName(*url);
    auto data = platform::readFile(*m_basePath / name);
    if (!data)
        return nullptr;
    auto image = platform::Image::fromData(std::move(*data));
    if (!image || !*image)
        return nullptr;
    // Also adds an entry when the index has none for a file that is on disk. A file that does not
    // decode returns earlier and counts as no use.
    m_icons.insert_or_assign(name, favIconNow());
    scheduleSave();
    return *image;
}

std::optional<double> FavIconDatabase::iconAge(const std::optional<platform::URL>& url) const
{
    if (!url || !m_basePath)
        return std::nullopt;
    auto file = *m_basePath / iconFileName(*url);
    std::error_code error;
    if (!std::filesystem::exists(file, error))
        return std::nullopt;
    // The subtraction takes the result of fileAge as a moment on the same clock as favIconNow.
    // Reading an icon does not touch that moment.
    return favIconNow() - fileAge(file);
}

void FavIconDatabase::storeImage(const std::shared_ptr<platform::Image>& image, const platform::URL& url)
{
    auto encoded = image ? encodedIcon(*image) : std::nullopt;
    // A picture that cannot be encoded removes the old icon too, so the page does not keep an
    // outdated one.
    if (!encoded) {
        removeIcon(iconFileName(url));
        return;
    }
    storeIcon(*encoded, url);
}

void FavIconDatabase::storeIcon(const platform::Data& encoded, const platform::URL& url)
{
    if (!m_basePath)
        return;
    auto name = iconFileName(url);
    auto now = favIconNow();
    auto file = *m_basePath / name;
    if (platform::writeFileAtomically(file, encoded)) {
        // The age counts from the store, on the clock the app runs by.
        std::error_code ignored;
        std::filesystem::last_write_time(file, fileTimeOf(now), ignored);
    }
    m_icons.insert_or_assign(name, now);
    scheduleSave();
    // Normally one icon goes: the 501st entry pushes out the oldest. An index loaded with 600
    // entries becomes 601, drops to 551 and shrinks further with later stores, which bounds the
    // scans per call. Each round searches afresh, since removeIcon erases the entry that oldest
    // points to.
    for (int evicted = 0; m_icons.size() > kMaxNumberIcons && evicted < kMaxEvictionsPerStore; ++evicted) {
        auto oldest = m_icons.begin();
        for (auto entry = m_icons.begin(); entry != m_icons.end(); ++entry) {
            if (entry->second < oldest->second)
                oldest = entry;
        }
        removeIcon(oldest->first);
    }
}

void FavIconDatabase::removeIcon(std::string name)
{
    m_icons.erase(name);
    if (m_basePath) {
        std::error_code ignored;
        std::filesystem::remove(*m_basePath / name, ignored);
    }
    scheduleSave();
}

void FavIconDatabase::scheduleSave()
{
    // A running timer is not restarted, so steady use cannot put the save off; later changes go
    // out with it.
    if (m_saveTimer || !m_basePath)
        return;
    m_saveTimer = platform::RunLoop::main().scheduleTimer(platform::RunLoop::Duration(kSaveDelay), [this] {
        // Clears the member so that a new save can be scheduled, while the local keeps the timer,
        // and with it this running callback, alive to the end.
        auto timer = std::move(m_saveTimer);
        saveIndex();
    });
}

void FavIconDatabase::saveIndex()
{
    if (!m_basePath)
        return;
    platform::Dictionary entries;
    for (auto& [name, time] : m_icons)
        entries.emplace(name, time);
    if (auto data = PropertyList::data(platform::Value(std::move(entries))))
        (void)platform::writeFileAtomically(*m_basePath / kIndexFileName, *data);
}

} // namespace vu
