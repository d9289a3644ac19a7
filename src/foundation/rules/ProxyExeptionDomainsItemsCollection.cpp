/*
 * Presents the proxy exception domains as one-key items and turns edited items back into texts.
 * The conversions work as a pair: what one puts under the item key, the other reads back. The add
 * action appends a placeholder through the same stored list before it calls the completion.
 */
#include "foundation/rules/ProxyExeptionDomainsItemsCollection.h"

#include "foundation/locale/LocalizedString.h"
#include "users/Settings.h"

namespace vu {

ProxyExeptionDomainsItemsCollection::ProxyExeptionDomainsItemsCollection(Settings& settings)
    : SettingsBackedItemsCollection(settings, kSettingKey)
{
}

platform::Array ProxyExeptionDomainsItemsCollection::entries() const
{
    auto domains = settings().proxyExceptions();
    return { std::make_move_iterator(domains.begin()), std::make_move_iterator(domains.end()) };
}

platform::Dictionary ProxyExeptionDomainsItemsCollection::itemForEntry(const platform::Value& entry) const
{
    // The entry goes in unchanged, whatever its type; the check for text happens on the way back.
    return { { std::string(kItemKey), entry } };
}

platform::Value ProxyExeptionDomainsItemsCollection::entryForItem(const platform::Dictionary& item) const
{
    auto* domain = platform::find(item, kItemKey);
    // A missing or non-text domain is stored as an empty text, so the edited row keeps its place.
    return platform::Value(domain && domain->string() ? *domain->string() : std::string());
}

std::vector<platform::Dictionary> ProxyExeptionDomainsItemsCollection::addActions(
    std::optional<std::string_view>, std::optional<int>) const
{
    return { { { "title", platform::Value(localizedString("AddDomain")) } } };
}

void ProxyExeptionDomainsItemsCollection::performAddAction(
    std::optional<int>, const platform::Dictionary&, AddActionCompletion completion)
{
    appendEntry(platform::Value(kPlaceholderDomain));
    if (completion)
        completion(std::nullopt);
}

} // namespace vu
