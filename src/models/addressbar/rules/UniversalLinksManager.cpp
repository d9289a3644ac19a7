/*
 * Answers whether a web link may leave the browser for an app, and supplies the rows, add action
 * and sync mode of the rule list. The decision narrows in steps: the user's right, then the first
 * rule that matches the host, then the user's general setting. The rules are the items of the base
 * collection, while the general setting and the sync mode are read from the user's settings.
 */
#include "models/addressbar/rules/UniversalLinksManager.h"

#include "ui/editors/LabelDetailCell.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/foundation/URL.h"
#include "users/DictionaryReaders.h"
#include "users/Settings.h"
#include "users/User.h"

namespace vu {

bool UniversalLinksManager::allowsUniversalLink(const platform::URL* url)
{
    auto* owner = user();
    // Without the right the user has neither rules nor a choice: links stay in the browser.
    if (!owner || !owner->hasRight("userHasUniversalLinkOption"))
        return false;
    // A null address, or one without a host, skips the rules and is decided by the general
    // setting.
    auto host = url ? url->host() : std::nullopt;
    if (host) {
        // A matching rule ends the decision, even if it holds no usable value: it then counts as
        // false and the general setting is not asked.
        if (auto rule = indexOfMatchingTrimmedFilter(*host))
            return dictionaryBool("value", *item(*rule), false);
    }
    return dictionaryBool("universalLinks", owner->settings().prefs(), false);
}

std::shared_ptr<CollectionCell> UniversalLinksManager::makeCell(const platform::Dictionary& rule, int)
{
    auto* filter = platform::find(rule, "filter");
    auto value = dictionaryOptionalBool("value", rule);
    if (!filter || !filter->isString() || !value)
        return std::make_shared<CollectionCell>();
    return LabelDetailCell::make(
        *filter->string(), localizedString(*value ? "UniversalLinksAllowed" : "UniversalLinksDisallowed"), nullptr);
}

iCloudSyncModeType UniversalLinksManager::iCloudSyncMode() const
{
    if (!user())
        return iCloudSyncModeType::off;
    auto& settings = user()->settings();
    // With iCloud off for the user the answer is off, whatever mode is stored for these rules; the
    // stored mode itself is left alone.
    return settings.iCloudEnabled() ? settings.iCloudSyncModeForKey("iCloudSyncSettingsUniversalLinks")
                                    : iCloudSyncModeType::off;
}

void UniversalLinksManager::setICloudSyncMode(iCloudSyncModeType mode)
{
    if (user())
        user()->settings().setValue(platform::Value(static_cast<int>(mode)), "iCloudSyncSettingsUniversalLinks");
}

std::optional<std::string> UniversalLinksManager::title() const
{
    return localizedString("UniversalLinks");
}

std::vector<platform::Dictionary> UniversalLinksManager::addActions(
    std::optional<std::string_view>, std::optional<int>) const
{
    return { { { "title", platform::Value(localizedString("AddDomain")) } } };
}

void UniversalLinksManager::performAddAction(
    std::optional<int>, const platform::Dictionary&, AddActionCompletion completion)
{
    mutableItems().emplace_back(ItemsCollection::prepareItem(
        { { "filter", platform::Value(kNewRulePattern) }, { "value", platform::Value(true) } }));
    setNeedsSave(true, false);
    // The rule was added at the end, so its row is the last one.
    if (completion)
        completion(count() - 1);
}

bool UniversalLinksManager::containsItem(const platform::Dictionary& rule) const
{
    auto* filter = platform::find(rule, "filter");
    auto* text = filter ? filter->string() : nullptr;
    // A filter that is missing or no text is looked up as no filter, which is kept apart from an
    // empty pattern.
    return indexOfOptionalFilter(text ? std::optional<std::string_view>(*text) : std::nullopt).has_value();
}

} // namespace vu
