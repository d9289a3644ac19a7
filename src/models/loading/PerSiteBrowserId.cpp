#include "models/loading/PerSiteBrowserId.h"

#include "foundation/collections/SitePattern.h"
#include "ui/editors/TextFieldPopupCell.h"
#include "foundation/locale/LocalizedString.h"
#include "models/loading/BrowserIdProvider.h"
#include "users/User.h"

namespace vu {

namespace {

constexpr std::string_view kIdKey = "id";
constexpr std::string_view kBrowserIdKey = "uaId";
constexpr std::string_view kPatternKey = "url";

platform::Dictionary makeRule(std::string_view ruleId, std::string_view browserId, std::string_view pattern)
{
    return { { std::string(kIdKey), platform::Value(ruleId) },
        { std::string(kBrowserIdKey), platform::Value(browserId) },
        { std::string(kPatternKey), platform::Value(pattern) } };
}

} // namespace

SiteSpecificBrowserId::SiteSpecificBrowserId(
    User* user, std::optional<std::filesystem::path> userFolder, const BrowserIdProvider& browserIds)
    : ItemsCollection(user, std::move(userFolder))
    , m_browserIds(browserIds)
{
}

void SiteSpecificBrowserId::addSiteRule(std::string_view browserId, std::string_view pattern)
{
    appendItem(makeRule(User::makeIdentifier(), browserId, pattern));
}

std::optional<std::string> SiteSpecificBrowserId::matchingBrowserId(std::string_view address) const
{
    auto text = [](const platform::Dictionary& rule, std::string_view key) {
        auto* value = platform::find(rule, key);
        return value ? value->string() : nullptr;
    };
    auto index = firstIndex([&](const platform::Dictionary& rule) {
        auto* pattern = text(rule, kPatternKey);
        return pattern && text(rule, kBrowserIdKey) && sitePatternMatches(address, *pattern);
    });
    if (!index)
        return std::nullopt;
    return *text(*item(*index), kBrowserIdKey);
}

void SiteSpecificBrowserId::changeSiteRule(std::string_view ruleId, int browserIdIndex, std::string_view pattern)
{
    auto browserId = m_browserIds.browserId(browserIdIndex);
    if (!browserId)
        return;
    auto index = indexOfKeyText(kIdKey, ruleId);
    if (!index)
        return;
    replaceItem(*index, makeRule(ruleId, *browserId, pattern), true, true);
}

std::optional<std::string> SiteSpecificBrowserId::title() const { return localizedString("SiteSpecificBrowserId"); }

std::optional<std::string> SiteSpecificBrowserId::itemsDescription() const
{
    return localizedString("SiteSpecificBrowserIdDescription");
}

std::vector<platform::Dictionary> SiteSpecificBrowserId::addActions(
    std::optional<std::string_view>, std::optional<int>) const
{
    return { { { "title", platform::Value(localizedString("AddBrowserId")) } } };
}

void SiteSpecificBrowserId::performAddAction(
    std::optional<int>, const platform::Dictionary&, AddActionCompletion completion)
{
    addSiteRule(m_browserIds.defaultBrowserId(), kPlaceholderPattern);
    if (completion)
        completion(std::nullopt);
}


std::shared_ptr<CollectionCell> SiteSpecificBrowserId::makeCell(const platform::Dictionary& record, int)
{
    auto* ruleId = platform::find(record, kIdKey);
    auto* browserId = platform::find(record, kBrowserIdKey);
    if (!ruleId || !ruleId->isString() || !browserId || !browserId->isString())
        return std::make_shared<CollectionCell>();
    auto* pattern = platform::find(record, kPatternKey);
    std::string text = pattern && pattern->isString() ? *pattern->string() : "*";
    constexpr int kWildcardKeys = 2;
    std::weak_ptr<ItemsCollection*> weak = weakAnchor();
    return TextFieldPopupCell::make(std::move(text), std::nullopt, kWildcardKeys, m_browserIds.browserIdTitles(),
        m_browserIds.indexOfBrowserId(*browserId->string()),
        [weak, ruleId = *ruleId->string()](int index, const std::string& text) {
            if (auto self = weak.lock())
                static_cast<SiteSpecificBrowserId&>(**self).changeSiteRule(ruleId, index, text);
        });
}

} // namespace vu
