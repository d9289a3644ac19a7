#include "models/loading/ProxyExeptionDomainsItemsCollection.h"

#include "foundation/locale/LocalizedString.h"
#include "ui/controls/LabelTextFieldCell.h"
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
    return { { std::string(kItemKey), entry } };
}

platform::Value ProxyExeptionDomainsItemsCollection::entryForItem(const platform::Dictionary& item) const
{
    auto* domain = platform::find(item, kItemKey);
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


std::shared_ptr<CollectionCell> ProxyExeptionDomainsItemsCollection::makeCell(const platform::Dictionary& record, int row)
{
    auto* domain = platform::find(record, "item");
    std::weak_ptr<ItemsCollection*> weak = weakAnchor();
    return LabelTextFieldCell::make("", domain && domain->isString() ? *domain->string() : "", std::nullopt, false,
        std::nullopt, -1, std::nullopt, [weak, row](const std::string& text) {
            if (auto self = weak.lock())
                (*self)->replaceItem(row, { { "item", text } }, true, true);
        });
}

} // namespace vu
