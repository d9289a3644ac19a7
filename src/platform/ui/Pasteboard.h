#pragma once

#include "platform/foundation/Value.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Posted with the pasteboard as its object whenever its content changes.
inline constexpr std::string_view kPasteboardChangedNotification = "UIPasteboardChangedNotification";

// The system clipboard: a list of items, each holding data under one or more type identifiers.
class Pasteboard {
public:
    using Item = std::map<std::string, Data, std::less<>>;

    static Pasteboard& general();

    // The first string (plain text) on the board, or nothing.
    std::optional<std::string> string() const;
    void setString(std::string);
    std::vector<std::string> strings() const;
    // The first URL on the board, as text.
    std::optional<std::string> url() const;
    void setURL(std::string);
    bool hasStrings() const { return string().has_value(); }
    bool hasURLs() const { return url().has_value(); }

    const std::vector<Item>& items() const { return m_items; }
    void setItems(std::vector<Item>);
    // Grows by one on every change, so a reader can tell whether the content is new.
    int changeCount() const { return m_changeCount; }
    void clear() { setItems({}); }

private:
    std::optional<std::string> first(std::string_view type) const;

    std::vector<Item> m_items;
    int m_changeCount { 0 };
};

} // namespace platform
