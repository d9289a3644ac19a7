/*
 * Reads the lists stored in the app group's defaults, giving favourites and tiles out raw and
 * pinned pages decoded. Every read passes through itemList, which accepts only arrays made up of
 * dictionaries; callers rely on that when they dereference an element's dictionary without a
 * check. Entries that cannot be shown are dropped from the pages, and a default page stands in
 * when none is left.
 */
#include "extensions/widgets/WidgetData.h"

#include "extensions/widgets/WidgetResources.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/ImageRendering.h"
#include "platform/ui/Image.h"
#include "users/Settings.h"

#include <algorithm>

namespace vu::widgets {

namespace {

    const std::string* stringValue(const platform::Dictionary& item, std::string_view key)
    {
        auto found = item.find(key);
        return found == item.end() ? nullptr : found->second.string();
    }

    const platform::Data* dataValue(const platform::Dictionary& item, std::string_view key)
    {
        auto found = item.find(key);
        return found == item.end() ? nullptr : found->second.data();
    }

    // Address, title and large picture are required, and lacking one drops the page. The small
    // picture is optional: missing or undecodable, it is replaced by the large one.
    std::optional<WidgetPage> pageFromItem(const platform::Dictionary& item)
    {
        auto* url = stringValue(item, "url");
        auto* title = stringValue(item, "title");
        auto* data = dataValue(item, "data");
        if (!url || !title || !data)
            return std::nullopt;
        auto image = decodedImage(*data);
        if (!image)
            return std::nullopt;
        auto* smallData = dataValue(item, "dataSmall");
        auto imageSmall = smallData ? decodedImage(*smallData) : nullptr;
        return WidgetPage { *url, *title, image, imageSmall ? imageSmall : image };
    }

} // namespace

std::shared_ptr<platform::Image> decodedImage(const platform::Data& data)
{
    auto image = platform::Image::fromData(data);
    // The bitmap is only a test that the pixels can be produced; it is discarded and the image
    // itself returned.
    if (!image || !platform::bitmapForImage(**image, 1))
        return nullptr;
    return *image;
}

WidgetManager& WidgetManager::shared()
{
    static WidgetManager s_shared(platform::UserDefaults::suite(platform::Bundle::appGroupIdentifier()));
    return s_shared;
}

WidgetManager::WidgetManager(platform::UserDefaults* userDefaults)
    : m_userDefaults(userDefaults)
{
}

std::optional<platform::Array> WidgetManager::itemList(std::string_view key) const
{
    if (!m_userDefaults)
        return std::nullopt;
    auto value = m_userDefaults->objectForKey(key);
    auto* array = value.array();
    // One element of another type voids the whole list: five dictionaries and a string give
    // nothing. An empty array passes and comes back as an empty list, not as nothing.
    if (!array || !std::ranges::all_of(*array, [](auto& element) { return element.dictionary() != nullptr; }))
        return std::nullopt;
    return *array;
}

std::optional<platform::Array> WidgetManager::favorites() const
{
    return itemList(kFavoritesKey);
}

std::optional<platform::Array> WidgetManager::quickstarter() const
{
    return itemList(kQuickstarterKey);
}

std::vector<WidgetPage> WidgetManager::pages() const
{
    std::vector<WidgetPage> pages;
    for (auto& element : itemList(kPagesKey).value_or(platform::Array {})) {
        auto& item = *element.dictionary();
        if (item.empty())
            continue;
        if (auto page = pageFromItem(item))
            pages.push_back(std::move(*page));
    }
    // Reached for a missing list as well as for one whose entries were all dropped, so callers may
    // take the first page unchecked.
    if (pages.empty())
        pages.push_back(defaultPage());
    return pages;
}

WidgetPage WidgetManager::defaultPage()
{
    auto icon = WidgetResources::icon();
    return { std::string(Settings::kDefaultHomePage), std::string(kDefaultPageTitle), icon, icon };
}

} // namespace vu::widgets
