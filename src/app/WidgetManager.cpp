/*
 * Gathers what the widgets show and copies it into the shared defaults. A page to pin goes from
 * the tab's snapshot through scaling and JPEG encoding into the collection, which then asks for an
 * update; one timer gathers such requests into a single write. That write builds the favourites
 * and tiles afresh from the user's stores, adds the pinned pages as they stand, and only then
 * tells the widgets to reload. The flag and the timer must be cleared together after each write,
 * or later requests would be dropped.
 */
#include "app/WidgetManager.h"

#include "app/PageStores.h"
#include "models/bookmarks/BookmarkItems.h"
#include "models/tabs/shell/ShellTab.h"
#include "ui/editors/LabelDescriptionCell.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/graphics/ImageRendering.h"
#include "platform/runloop/RunLoop.h"
#include "platform/services/WidgetCenter.h"
#include "platform/ui/Image.h"
#include "ui/controls/AlertController.h"
#include "ui/controls/ImageRoutines.h"
#include "users/Settings.h"
#include "users/User.h"
#include "users/UserServices.h"

#include <algorithm>
#include <cmath>

namespace vu {

namespace {

    // A missing entry and one of another type both give an empty string, so callers can't tell
    // them apart.
    std::string textOrEmpty(const platform::Dictionary& record, std::string_view key)
    {
        auto* value = platform::find(record, key);
        return value && value->isString() ? std::string(value->stringValue()) : std::string();
    }

    const platform::Array* children(const platform::Dictionary& folder)
    {
        auto* childs = platform::find(folder, "childs");
        return childs && childs->isArray() ? childs->array() : nullptr;
    }

    // The image is dereferenced unchecked, so it must not be null; storePageSnapshot turns a null
    // one away before it gets here.
    std::optional<platform::Data> jpegData(const std::shared_ptr<platform::Image>& image, double quality)
    {
        auto pixels = platform::bitmapForImage(*image, image->scale());
        if (!pixels)
            return std::nullopt;
        auto jpeg = platform::encodeJPEG(**pixels, quality);
        return jpeg ? std::optional(std::move(*jpeg)) : std::nullopt;
    }

    // The snapshot fitted into a square of `side` points, at most at scale 2, as JPEG.
    std::optional<platform::Data> fittedJPEG(const std::shared_ptr<platform::Image>& image, double side)
    {
        auto size = WidgetManager::fittedSize(image->size(), side);
        auto scale = std::min(image->scale(), 2.0);
        // Scaling is skipped when neither size nor scale has to shrink. A 1024x768 image at scale
        // 3 with side 512 is redrawn as 512x384 at scale 2; one of 400x300 at scale 2 is encoded
        // as it is.
        bool redraw = size != image->size() || scale < image->scale();
        auto fitted = redraw ? scaledImage(image, size, scale, true, true) : image;
        return jpegData(fitted, WidgetManager::kSnapshotQuality);
    }

    // The tile's picture in the start page's image folder: "<id>.jpg" or "<id>.fav", in the order the
    // user's icon type prefers.
    std::optional<platform::Data> tileImage(
        const std::filesystem::path& folder, std::string_view id, bool prefersFavicon)
    {
        // The id becomes a file name inside the folder, so one holding a slash, which could lead
        // to another directory, gives no picture.
        if (id.empty() || id.find('/') != std::string_view::npos || id == "." || id == "..")
            return std::nullopt;
        auto extensions = prefersFavicon ? std::array { "fav", "jpg" } : std::array { "jpg", "fav" };
        for (auto extension : extensions) {
            // A file that is absent or can't be decoded lets the other extension have its turn,
            // whereas a failed encoding below ends the search. Either kind is encoded anew, so the
            // widget gets JPEG data whatever the source was.
            auto bitmap = platform::decodeImageFile(folder / (std::string(id) + "." + extension));
            if (!bitmap)
                continue;
            auto jpeg = platform::encodeJPEG(**bitmap, WidgetManager::kTileImageQuality);
            return jpeg ? std::optional(std::move(*jpeg)) : std::nullopt;
        }
        return std::nullopt;
    }

} // namespace

WidgetManager::WidgetManager(User* user, std::optional<std::filesystem::path> userFolder)
    : ItemsCollection(user, std::move(userFolder))
    , m_userDefaults(platform::UserDefaults::suite(platform::Bundle::appGroupIdentifier()))
{
}

WidgetManager::~WidgetManager() = default;

std::optional<std::string> WidgetManager::title() const { return localizedString("WidgetPages"); }

// Shrinks in proportion and never enlarges. A size that already fits comes back unchanged, which
// fittedJPEG relies on to spot that no redraw is needed.
platform::Size WidgetManager::fittedSize(platform::Size size, double side)
{
    auto [width, height] = size;
    if (width > side) {
        height = std::floor(height / (width / side));
        width = side;
        // Fitting the width can leave the height too large: 1000x2000 with side 512 becomes
        // 512x1024 first, then 256x512 here.
        if (height > side) {
            width = std::floor(side / (height / side));
            height = side;
        }
    } else if (height > side) {
        width = std::floor(width / (height / side));
        height = side;
    }
    return { width, height };
}

// Further requests don't restart the timer, so a steady stream of them can't put the write off.
// The lists are built when it fires, so changes made during the wait are included.
void WidgetManager::scheduleUpdate()
{
    if (m_isUpdating)
        return;
    m_isUpdating = true;
    m_updateTimer = platform::RunLoop::main().scheduleTimer(
        platform::RunLoop::Duration(kUpdateDelay), [this] { writeWidgetData(); });
}

void WidgetManager::writeWidgetData()
{
    auto* owner = user();
    // The element builders dereference the user unchecked and depend on this test. Leaving early
    // still has to go through didUpdate, or the flag would stay set and block later updates.
    if (!owner || owner->type() == UserType::guest || owner->type() == UserType::kiosk) {
        didUpdate();
        return;
    }
    auto& settings = owner->settings();
    // A list switched off in the settings is written empty rather than skipped, so that its
    // earlier content doesn't stay in the widgets.
    writeList(kFavoritesKey, settings.favoritesInWidget() ? favoriteElements() : platform::Array {});
    writeList(kQuickstarterKey, settings.quickstarterInWidgets() ? quickstarterElements() : platform::Array {});
    writeList(kPagesKey, settings.pagesInWidgets() ? items().toArray() : platform::Array {});
    platform::WidgetCenter::shared().reloadAllTimelines();
    didUpdate();
}

// Also lets go of a timer still pending when writeWidgetData was called directly, since that write
// has done its work.
void WidgetManager::didUpdate()
{
    m_isUpdating = false;
    m_updateTimer.reset();
}

// Only the copies in the defaults go; the pinned pages stay in the collection.
void WidgetManager::clearWidgetData()
{
    if (m_userDefaults) {
        for (auto key : { kFavoritesKey, kQuickstarterKey, kPagesKey })
            m_userDefaults->removeObjectForKey(key);
    }
    platform::WidgetCenter::shared().reloadAllTimelines();
}

void WidgetManager::writeList(std::string_view key, platform::Array list) const
{
    if (m_userDefaults)
        m_userDefaults->setObject(key, std::move(list));
}

platform::Array WidgetManager::favoriteElements() const
{
    auto& owner = *user();
    auto* stores = PageStores::current();
    std::optional<platform::Dictionary> folder = stores ? stores->favoritesFolder(owner) : std::nullopt;
    // Without a favourites folder from the page stores, the first item of the bookmarks collection
    // stands in, provided it is a dictionary.
    if (!folder) {
        auto* bookmarks = UserServices::current().collection(owner, UserStore::bookmarks);
        if (bookmarks && !bookmarks->items().empty() && bookmarks->items().front().isDictionary())
            folder = *bookmarks->items().front().dictionary();
    }
    platform::Array elements;
    const auto* childs = folder ? children(*folder) : nullptr;
    if (!childs)
        return elements;
    for (const auto& child : *childs) {
        if (elements.size() == kMaximumFavorites)
            break;
        if (!child.isDictionary())
            continue;
        const auto& bookmark = *child.dictionary();
        // Skipped entries don't count towards the maximum, and folders inside this one are not
        // searched.
        if (isSeparator(bookmark) || textOrEmpty(bookmark, "url").empty())
            continue;
        elements.emplace_back(platform::Dictionary {
            { "url", textOrEmpty(bookmark, "url") },
            { "title", textOrEmpty(bookmark, "title") },
            { "color", stores ? stores->colorLabelHex(owner, bookmark).value_or("") : std::string() },
        });
    }
    return elements;
}

// Tiles are taken group by group in stored order. Unlike a favourite, a tile without an address is
// kept, with an empty text.
platform::Array WidgetManager::quickstarterElements() const
{
    auto& owner = *user();
    platform::Array elements;
    auto* quickstarter = UserServices::current().collection(owner, UserStore::quickstarter);
    if (!quickstarter)
        return elements;
    auto* stores = PageStores::current();
    auto imageFolder = stores ? stores->quickstarterFolder(owner) : std::nullopt;
    auto iconType = owner.settings().valueForKey("quickstarterIconType");
    bool prefersFavicon = iconType.isInteger() && iconType.integerValue() != 0;
    for (const auto& group : quickstarter->items()) {
        const auto* tiles = group.isDictionary() ? children(*group.dictionary()) : nullptr;
        // The conditional yields a temporary array, a copy of the tiles or an empty one, which
        // lives until the loop ends.
        for (const auto& tile : tiles ? *tiles : platform::Array {}) {
            // The maximum holds across groups: with two groups of ten tiles, the second gives only
            // six.
            if (elements.size() == kMaximumTiles)
                return elements;
            if (!tile.isDictionary())
                continue;
            const auto& record = *tile.dictionary();
            platform::Dictionary element { { "url", textOrEmpty(record, "url") },
                { "title", textOrEmpty(record, "title") } };
            // The "image" key is left out when no picture is found, so readers must expect tiles
            // without it.
            if (imageFolder) {
                if (auto image = tileImage(*imageFolder, textOrEmpty(record, "id"), prefersFavicon))
                    element.emplace("image", std::move(*image));
            }
            elements.emplace_back(std::move(element));
        }
    }
    return elements;
}

void WidgetManager::addPage(std::shared_ptr<ShellTab> tab)
{
    // A private page would leave its address and picture where other programs can read them.
    if (!tab || tab->isPrivate())
        return;
    // The snapshot may arrive after the manager is gone, so the callback holds only a weak anchor
    // to it, but keeps the tab alive. The cast holds because the anchor comes from this very
    // object.
    tab->takeSquareSnapshot([anchor = weakAnchor(), tab](std::shared_ptr<platform::Image> image) {
        if (auto manager = anchor.lock())
            static_cast<WidgetManager*>(*manager)->storePageSnapshot(image, *tab);
    });
}

void WidgetManager::storePageSnapshot(const std::shared_ptr<platform::Image>& image, ShellTab& tab)
{
    // Checked again because this method can also be called directly, without addPage's test.
    if (!image || tab.isPrivate())
        return;
    // The large picture is required: without it nothing is stored. The small one further down is
    // optional, and the record then simply lacks "dataSmall".
    auto data = fittedJPEG(image, kSnapshotSide);
    if (!data)
        return;
    auto url = tab.url();
    if (!url)
        return;
    platform::Dictionary record {
        { "data", std::move(*data) },
        { "url", url->absoluteString() },
        { "title", tab.title() },
    };
    if (auto small = fittedJPEG(image, kSmallSnapshotSide))
        record.emplace("dataSmall", std::move(*small));

    // Pages are matched by their exact address, so two that differ only in the fragment are
    // separate entries. Pinning a known page again replaces its record instead of adding a second.
    auto index = firstIndex(
        [&](const platform::Dictionary& item) { return textOrEmpty(item, "url") == url->absoluteString(); });
    if (index)
        replaceItem(*index, record, true, true);
    else
        appendItem(record);
    scheduleUpdate();
    AlertController::postLocalNotification(localizedString("Widgets"), localizedString("PageAddedToWidget"),
        platform::Bundle::reverseDomainPrefix() + ".addwidget", true);
}

void WidgetManager::removeItem(int index)
{
    // An index out of range removes nothing and marks nothing for saving, though the update is
    // still scheduled.
    if (index >= 0 && index < count()) {
        mutableItems().erase(mutableItems().begin() + index);
        setNeedsSave(true, false);
    }
    scheduleUpdate();
}

std::shared_ptr<CollectionCell> WidgetManager::makeCell(const platform::Dictionary& record, int)
{
    auto cell = LabelDescriptionCell::make(textOrEmpty(record, "title"), textOrEmpty(record, "url"), 0);
    cell->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    cell->setAccessoryType(platform::TableViewCellAccessoryType::None);
    return cell;
}

} // namespace vu
