#pragma once

#include "platform/foundation/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Image;
}

namespace vu {

// One row of the popup menu. Each field carries the key of the same name of a popup item.
struct PopupItem {
    // The row's text; two lines show the second as a detail line. No title: a separator row,
    // which cannot be chosen.
    std::optional<std::string> title;
    // Drawn faded; cannot be chosen.
    bool disabled { false };
    // A picture at the start of the row; wins over icon.
    std::shared_ptr<platform::Image> image;
    // Names of symbols or image resources; the first that gives a picture is shown.
    std::optional<std::vector<std::string>> icon;
    // Tried when no icon name gives a picture.
    std::optional<std::string> defaultIcon;
    // Shows or hides the check mark; without it the menu's selection decides.
    std::optional<bool> selected;
    // Run after the menu closed because this row was chosen.
    std::function<void()> handler;
    // The row is a colour-label picker.
    bool labelColorItem { false };
    // Line limit of the detail line; nothing or 0: no limit.
    std::optional<int> detailLineCount;
    // The detail line wraps at characters instead of being truncated.
    bool lineBreakAtCharacters { false };

    static PopupItem titled(std::string title) { return PopupItem { .title = std::move(title) }; }

    // The item of a record: "title", "disabled", "icon" (a text of names separated by "," or an
    // array of names), "defaultIcon", "selected" (a Bool only), "labelColorItem" (any value),
    // "detailLineCount" (an integer) and "lineBreakAtCharacters". Pictures and handlers do not
    // travel in records.
    static PopupItem fromDictionary(const platform::Dictionary&);
};

// One titled item per text, in order.
std::vector<PopupItem> popupItems(const std::vector<std::string>& titles);

} // namespace vu
