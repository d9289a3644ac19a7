/*
 * Keeps user-defined browser identities as records of an items collection and supplies the texts
 * and cells that a list screen shows for them. Adding goes through performAddAction, which appends
 * a record with a fresh identifier and default texts, then reports its position so that the user
 * can edit it.
 */
#include "models/loading/CustomBrowserId.h"

#include "ui/editors/LabelDescriptionCell.h"
#include "foundation/locale/LocalizedString.h"
#include "users/User.h"

namespace vu {

CustomBrowserId::CustomBrowserId(User* user, std::optional<std::filesystem::path> userFolder)
    : ItemsCollection(user, std::move(userFolder))
{
}

void CustomBrowserId::addBrowserId(std::string_view browserId, std::string_view title, std::string_view userAgent)
{
    appendItem({ { "id", platform::Value(browserId) }, { "title", platform::Value(title) },
        { "userAgent", platform::Value(userAgent) } });
}

std::optional<std::string> CustomBrowserId::itemsDescription() const
{
    return localizedString("CustomBrowserIdsDescription");
}

std::vector<platform::Dictionary> CustomBrowserId::addActions(std::optional<std::string_view>, std::optional<int>) const
{
    return { { { "title", platform::Value(localizedString("AddBrowserId")) } } };
}

void CustomBrowserId::performAddAction(std::optional<int>, const platform::Dictionary&, AddActionCompletion completion)
{
    addBrowserId(User::makeIdentifier(), localizedString("BrowserId"), kNewUserAgent);
    // The new record was appended, so its position is the last one: with three identities before,
    // count() is 4 and 3 is reported.
    if (completion)
        completion(count() - 1);
}


std::shared_ptr<CollectionCell> CustomBrowserId::makeCell(const platform::Dictionary& record, int)
{
    auto* userAgent = platform::find(record, "userAgent");
    if (!userAgent || !userAgent->isString())
        return std::make_shared<CollectionCell>();
    // A record without a title text shows its user agent on both lines.
    auto* title = platform::find(record, "title");
    return LabelDescriptionCell::make(title && title->isString() ? *title->string() : *userAgent->string(),
        *userAgent->string(), 1);
}

} // namespace vu
