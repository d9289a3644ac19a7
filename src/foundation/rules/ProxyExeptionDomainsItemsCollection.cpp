#include "foundation/rules/ProxyExeptionDomainsItemsCollection.h"

#include "foundation/locale/LocalizedString.h"
#include "foundation/rules/ListEditing.h"
#include "users/Settings.h"

namespace vu {

ProxyExeptionDomainsItemsCollection::ProxyExeptionDomainsItemsCollection(Settings& settings)
    : ItemsCollection(settings.user(), std::nullopt)
    , m_settings(settings)
{
}

std::vector<std::string> ProxyExeptionDomainsItemsCollection::domains() const { return m_settings.proxyExceptions(); }

void ProxyExeptionDomainsItemsCollection::store(const std::vector<std::string>& domains)
{
    platform::Array array(domains.begin(), domains.end());
    m_settings.setValue(platform::Value(std::move(array)), kSettingKey);
}

int ProxyExeptionDomainsItemsCollection::count() const { return static_cast<int>(domains().size()); }

std::optional<platform::Dictionary> ProxyExeptionDomainsItemsCollection::item(int index) const
{
    auto list = domains();
    if (!isPosition(list, index))
        return std::nullopt;
    return platform::Dictionary { { std::string(kItemKey), platform::Value(list[static_cast<std::size_t>(index)]) } };
}

void ProxyExeptionDomainsItemsCollection::moveItem(int from, int to)
{
    auto list = domains();
    if (moveEntry(list, from, to))
        store(list);
}

void ProxyExeptionDomainsItemsCollection::removeItem(int index)
{
    auto list = domains();
    if (!isPosition(list, index))
        return;
    list.erase(list.begin() + index);
    store(list);
}

void ProxyExeptionDomainsItemsCollection::replaceItem(int index, const platform::Dictionary& item, bool, bool)
{
    auto list = domains();
    if (!isPosition(list, index))
        return;
    auto* domain = platform::find(item, kItemKey);
    list[static_cast<std::size_t>(index)] = domain && domain->string() ? *domain->string() : std::string();
    store(list);
}

std::vector<platform::Dictionary> ProxyExeptionDomainsItemsCollection::addActions(
    std::optional<std::string_view>, std::optional<int>) const
{
    return { { { "title", platform::Value(localizedString("AddDomain")) } } };
}

void ProxyExeptionDomainsItemsCollection::performAddAction(
    std::optional<int>, const platform::Dictionary&, AddActionCompletion completion)
{
    auto list = domains();
    list.emplace_back(kPlaceholderDomain);
    store(list);
    if (completion)
        completion(std::nullopt);
}

} // namespace vu
