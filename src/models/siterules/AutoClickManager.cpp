/*
 * Keeps lists of page element paths in records keyed by a URL pattern, and answers which paths
 * apply to an address. Writing finds or appends a record and stores it again with the longer list;
 * reading merges a site-wide rule with the page's own. Both tell the two kinds apart by a trailing
 * '*' in the filter. The base collection holds the records.
 */
#include "models/siterules/AutoClickManager.h"

#include "foundation/collections/SitePattern.h"
#include "ui/editors/LabelDescriptionCell.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/rules/URLPatterns.h"
#include "platform/foundation/URL.h"

#include <algorithm>

namespace vu {

namespace {

constexpr std::string_view kFilterKey = "filter";
constexpr std::string_view kElementsKey = "value";

// The record's paths when "value" is an array of texts only; else none.
std::vector<std::string> elementPaths(const platform::Dictionary& record)
{
    auto* value = platform::find(record, kElementsKey);
    if (!value || !value->array())
        return {};
    std::vector<std::string> paths;
    for (const auto& element : *value->array()) {
        // One element that is not a text rejects the whole list: ["a", 3] gives no paths, not just
        // "a".
        if (!element.string())
            return {};
        paths.push_back(*element.string());
    }
    return paths;
}

bool contains(const std::vector<std::string>& paths, std::string_view path)
{
    return std::ranges::find(paths, path) != paths.end();
}

} // namespace

AutoClickManager::AutoClickManager(User* user, std::optional<std::filesystem::path> userFolder)
    : ItemsCollection(user, std::move(userFolder))
{
}

std::optional<int> AutoClickManager::indexOfSiteRule(std::string_view address) const
{
    return firstIndex([&](const platform::Dictionary& record) {
        auto* value = platform::find(record, kFilterKey);
        auto* filter = value ? value->string() : nullptr;
        // Without the test for '*', a page rule that matches the address could be taken for the
        // site-wide one. The first hit wins.
        return filter && filter->ends_with('*') && sitePatternMatches(address, *filter);
    });
}

void AutoClickManager::addElement(
    const platform::URL* address, std::optional<std::string_view> elementPath, bool siteWide)
{
    if (!address || !elementPath)
        return;
    // A site-wide rule is found by matching the address, a page rule by its own pattern.
    auto index = siteWide ? indexOfSiteRule(address->absoluteString()) : indexOfFilter(urlRulePattern(*address, false));
    if (!index) {
        appendItem({ { std::string(kFilterKey), platform::Value(urlRulePattern(*address, siteWide)) } });
        // Counts on the new record being the last, so nothing may come between this and
        // appendItem.
        index = count() - 1;
    }
    // A copy: the longer list reaches the collection only through replaceItem.
    auto rule = *item(*index);
    auto paths = elementPaths(rule);
    if (contains(paths, *elementPath))
        return;
    paths.emplace_back(*elementPath);
    rule.insert_or_assign(std::string(kElementsKey), platform::Value(platform::Array(paths.begin(), paths.end())));
    replaceItem(*index, rule, true, true);
}

std::optional<std::vector<std::string>> AutoClickManager::elements(const platform::URL* address) const
{
    if (!address)
        return std::nullopt;
    std::vector<std::string> result;
    if (auto siteRule = indexOfSiteRule(address->absoluteString()))
        result = elementPaths(*item(*siteRule));
    if (auto pageRule = indexOfFilter(urlRulePattern(*address, false))) {
        for (auto& path : elementPaths(*item(*pageRule))) {
            // Site paths [b, a] and page paths [a, c] come out as a, b, c after the sort.
            if (!contains(result, path))
                result.push_back(std::move(path));
        }
    }
    if (result.empty())
        return std::nullopt;
    std::ranges::sort(result);
    return result;
}

std::optional<std::string> AutoClickManager::title() const { return localizedString("AutoClickButtons"); }

bool AutoClickManager::containsItem(const platform::Dictionary& record) const
{
    auto* filter = platform::find(record, kFilterKey);
    return filter && filter->string() && indexOfFilter(*filter->string());
}


std::shared_ptr<CollectionCell> AutoClickManager::makeCell(const platform::Dictionary& record, int)
{
    constexpr std::string_view kPathSeparator = "\u00a7\u00a7\u00a7";
    auto* filter = platform::find(record, "filter");
    if (!filter || !filter->isString())
        return std::make_shared<CollectionCell>();
    std::string label = "Button";
    if (auto* paths = platform::find(record, "value"); paths && paths->array() && !paths->array()->empty()
        && std::ranges::all_of(*paths->array(), [](auto& path) { return path.isString(); })) {
        std::string_view path = *paths->array()->front().string();
        // Cuts after the last separator, so "div§§§OK" gives "OK"; a path without one is shown
        // whole.
        auto separator = path.rfind(kPathSeparator);
        label = separator == std::string_view::npos ? path : path.substr(separator + kPathSeparator.size());
    }
    auto& pattern = *filter->string();
    auto cell = LabelDescriptionCell::make(std::move(label), pattern.substr(std::min<std::size_t>(4, pattern.size())), 3);
    cell->setAccessoryType(platform::TableViewCellAccessoryType::None);
    cell->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    return cell;
}

} // namespace vu
