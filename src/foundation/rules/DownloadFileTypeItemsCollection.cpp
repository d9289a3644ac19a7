#include "foundation/rules/DownloadFileTypeItemsCollection.h"

#include "foundation/locale/LocalizedString.h"
#include "foundation/rules/ListEditing.h"
#include "users/Settings.h"

namespace vu {

DownloadFileTypeItemsCollection::DownloadFileTypeItemsCollection(Settings& settings)
    : ItemsCollection(settings.user(), std::nullopt)
    , m_settings(settings)
{
}

std::vector<platform::Dictionary> DownloadFileTypeItemsCollection::rules() const
{
    return m_settings.downloadMimeTypes();
}

void DownloadFileTypeItemsCollection::store(const std::vector<platform::Dictionary>& rules)
{
    platform::Array array(rules.begin(), rules.end());
    m_settings.setValue(platform::Value(std::move(array)), kSettingKey);
}

int DownloadFileTypeItemsCollection::count() const { return static_cast<int>(rules().size()); }

std::optional<platform::Dictionary> DownloadFileTypeItemsCollection::item(int index) const
{
    auto list = rules();
    if (!isPosition(list, index))
        return std::nullopt;
    return std::move(list[static_cast<std::size_t>(index)]);
}

void DownloadFileTypeItemsCollection::moveItem(int from, int to)
{
    auto list = rules();
    if (moveEntry(list, from, to))
        store(list);
}

void DownloadFileTypeItemsCollection::removeItem(int index)
{
    auto list = rules();
    if (!isPosition(list, index))
        return;
    list.erase(list.begin() + index);
    store(list);
}

void DownloadFileTypeItemsCollection::replaceItem(int index, const platform::Dictionary& item, bool, bool)
{
    auto list = rules();
    if (!isPosition(list, index))
        return;
    list[static_cast<std::size_t>(index)] = item;
    store(list);
}

std::vector<platform::Dictionary> DownloadFileTypeItemsCollection::addActions(
    std::optional<std::string_view>, std::optional<int>) const
{
    return { { { "title", platform::Value(localizedString("AddMimeType")) } } };
}

void DownloadFileTypeItemsCollection::performAddAction(
    std::optional<int>, const platform::Dictionary&, AddActionCompletion completion)
{
    auto list = rules();
    list.push_back({ { "state", platform::Value(0) }, { "value", platform::Value(kNewMimeType) } });
    store(list);
    if (completion)
        completion(count() - 1);
}

} // namespace vu
