/*
 * Maps a page address to the element paths hidden there and edits the rules that hold them. The
 * two scopes are looked up differently: a page rule by the exact text of its pattern, a site rule
 * by the first pattern that matches the address. Adding, removing and reading share these two
 * lookups, so a change to either one affects them all. Edits address a rule by its index in the
 * base collection.
 */
#include "models/siterules/HideElementsManager.h"

#include "foundation/collections/SitePattern.h"
#include "ui/editors/LabelDescriptionCell.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/rules/URLPatterns.h"
#include "platform/foundation/URL.h"
#include "users/User.h"

#include <algorithm>

namespace vu {

namespace {

    // Reads a rule leniently: a missing "value" or one that is no array gives no paths, and
    // entries that aren't strings are skipped. addHiddenElement() relies on this for a rule it has
    // just appended, which has only a "filter".
    std::vector<std::string> hiddenPathsOf(const platform::Dictionary& rule)
    {
        std::vector<std::string> paths;
        if (auto* value = platform::find(rule, "value"); value && value->array()) {
            for (auto& path : *value->array()) {
                if (path.isString())
                    paths.push_back(*path.string());
            }
        }
        return paths;
    }

} // namespace

HideElementsManager::HideElementsManager(User* user, std::optional<std::filesystem::path> userFolder)
    : ItemsCollection(user, std::move(userFolder))
{
}

std::string HideElementsManager::hidingPattern(const platform::URL& url, HideElementType scope)
{
    return urlRulePattern(url, scope == HideElementType::site);
}

// The trailing "*" is required because a page rule such as "*://host/path" also matches its own
// address and would otherwise be taken for the site's rule.
std::optional<int> HideElementsManager::indexOfSiteRule(const platform::URL& url) const
{
    auto address = url.absoluteString();
    return firstIndex([&address](const platform::Dictionary& rule) {
        auto* filter = platform::find(rule, "filter");
        return filter && filter->isString() && filter->string()->ends_with('*')
            && sitePatternMatches(address, *filter->string());
    });
}

void HideElementsManager::addHiddenElement(
    const std::optional<platform::URL>& url, const std::optional<std::string>& path, HideElementType scope)
{
    // The page script receives the paths joined with ";": a path holding one would become two.
    if (!url || !path || path->find(kPathSeparator) != std::string::npos)
        return;
    // In site scope a stored pattern that already matches the address takes the path, even if its
    // text differs from what hidingPattern() would build.
    auto index = scope == HideElementType::page ? indexOfFilter(hidingPattern(*url, HideElementType::page))
                                                : indexOfSiteRule(*url);
    if (!index) {
        appendItem({ { "filter", hidingPattern(*url, scope) } });
        // Relies on appendItem() having put the new rule at the end of the list.
        index = count() - 1;
    }
    auto rule = item(*index);
    if (!rule)
        return;
    // A path already listed ends the call before anything is written back.
    auto paths = hiddenPathsOf(*rule);
    if (std::ranges::find(paths, *path) != paths.end())
        return;
    platform::Array list(paths.begin(), paths.end());
    list.emplace_back(*path);
    rule->insert_or_assign("value", std::move(list));
    replaceItem(*index, *rule, true, true);
}

void HideElementsManager::removeHiddenElements(const std::optional<platform::URL>& url)
{
    if (!url)
        return;
    auto index = indexOfFilter(hidingPattern(*url, HideElementType::page));
    if (!index)
        index = indexOfSiteRule(*url);
    if (index)
        removeItem(*index);
}

std::optional<std::vector<std::string>> HideElementsManager::hiddenElementPaths(const std::optional<platform::URL>& url) const
{
    if (!url)
        return std::nullopt;
    std::vector<std::string> paths;
    if (auto index = indexOfSiteRule(*url)) {
        if (auto rule = item(*index))
            paths = hiddenPathsOf(*rule);
    }
    if (auto index = indexOfFilter(hidingPattern(*url, HideElementType::page))) {
        if (auto rule = item(*index)) {
            // Site paths b, a and page paths a, c merge to b, a, c, and the sort below makes that
            // a, b, c.
            for (auto& path : hiddenPathsOf(*rule)) {
                if (std::ranges::find(paths, path) == paths.end())
                    paths.push_back(std::move(path));
            }
        }
    }
    if (paths.empty())
        return std::nullopt;
    std::ranges::sort(paths);
    return paths;
}

// Two rules are the same when their "filter" texts are equal; their paths are not compared.
bool HideElementsManager::containsItem(const platform::Dictionary& rule) const
{
    auto* filter = platform::find(rule, "filter");
    return filter && filter->isString() && indexOfFilter(*filter->string());
}

std::shared_ptr<CollectionCell> HideElementsManager::makeCell(const platform::Dictionary& rule, int)
{
    return LabelDescriptionCell::makeForSitePattern(rule);
}

std::optional<std::string> HideElementsManager::title() const { return localizedString("HideElements"); }

bool SiteRulesHiddenElements::hasHiddenElementPaths(User& user, const platform::URL& page) const
{
    return user.hideElements().hiddenElementPaths(page).has_value();
}

} // namespace vu
