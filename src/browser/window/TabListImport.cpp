/*
 * Turns property-list data into tabs to import, or into an error. Every failure is returned before
 * the caller receives any tab, and the codes tell the cases apart: 1 for no data, 2 for a wrong
 * shape, 3 for no usable address, while parser errors pass through unchanged.
 */
#include "browser/window/TabListImport.h"

#include "platform/foundation/PropertyList.h"

namespace vu {

namespace {

constexpr std::string_view kTabListErrorDomain = "TabListImport";

} // namespace

platform::Expected<std::vector<ImportedTab>> readImportedTabList(const std::optional<platform::Data>& data)
{
    if (!data)
        return platform::unexpectedError(std::string(kTabListErrorDomain), 1, "No tab list");
    auto root = platform::parsePropertyList(*data);
    if (!root)
        return std::unexpected(root.error());
    auto* entries = root->array();
    if (!entries || entries->empty())
        return platform::unexpectedError(std::string(kTabListErrorDomain), 2, "The tab list holds no tabs");
    std::vector<ImportedTab> tabs;
    for (auto& entry : *entries) {
        // One entry of the wrong type rejects the whole list, whereas a dictionary with a bad
        // address is merely skipped below.
        if (!entry.isDictionary())
            return platform::unexpectedError(std::string(kTabListErrorDomain), 2, "The tab list holds no tabs");
        auto url = WebURL::create(entry["url"].stringValue());
        if (!url || url->absoluteString().empty())
            continue;
        std::optional<std::string> title;
        if (auto* text = entry["title"].string())
            title = *text;
        // A missing flag, or one that is not a boolean, counts as not private.
        tabs.push_back({ std::move(*url), std::move(title), entry["private"].isBoolean() && entry["private"].boolValue() });
    }
    if (tabs.empty())
        return platform::unexpectedError(std::string(kTabListErrorDomain), 3, "The tab list holds no usable address");
    return tabs;
}

} // namespace vu
