/*
 * Turns records and plain titles into the rows of a popup menu. A record is read key by key, and a
 * missing key leaves its field at the default.
 */
#include "ui/menus/PopupItem.h"

namespace vu {

namespace {

// Splits at every comma without trimming and keeps empty parts: "a,,b" gives "a", "" and "b". The
// loop admits a start equal to the length, so "a," ends with an empty name as well.
std::vector<std::string> splitNames(std::string_view text)
{
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find(',', start);
        names.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return names;
}

} // namespace

PopupItem PopupItem::fromDictionary(const platform::Dictionary& record)
{
    PopupItem item;
    if (auto* title = platform::find(record, "title"); title && title->string())
        item.title = *title->string();
    if (auto* disabled = platform::find(record, "disabled"))
        item.disabled = disabled->boolValue(false);
    if (auto* icon = platform::find(record, "icon")) {
        if (auto* names = icon->string())
            item.icon = splitNames(*names);
        else if (auto* array = icon->array()) {
            // The list is set even if no element is a text. An empty list still counts as an icon
            // when the menu works out its width, and the default icon can then supply the picture.
            item.icon.emplace();
            for (auto& name : *array) {
                if (auto* text = name.string())
                    item.icon->push_back(*text);
            }
        }
    }
    if (auto* defaultIcon = platform::find(record, "defaultIcon"); defaultIcon && defaultIcon->string())
        item.defaultIcon = *defaultIcon->string();
    if (auto* selected = platform::find(record, "selected"); selected && selected->isBoolean())
        item.selected = selected->boolValue();
    // Presence alone decides; even a false value makes the row a picker.
    item.labelColorItem = platform::find(record, "labelColorItem") != nullptr;
    if (auto* count = platform::find(record, "detailLineCount"); count && count->isInteger())
        item.detailLineCount = static_cast<int>(count->integerValue());
    if (auto* wraps = platform::find(record, "lineBreakAtCharacters"))
        item.lineBreakAtCharacters = wraps->boolValue(false);
    return item;
}

std::vector<PopupItem> popupItems(const std::vector<std::string>& titles)
{
    std::vector<PopupItem> items;
    items.reserve(titles.size());
    for (auto& title : titles)
        items.push_back(PopupItem::titled(title));
    return items;
}

} // namespace vu
