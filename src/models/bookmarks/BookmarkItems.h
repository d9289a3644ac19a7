#pragma once

#include "platform/foundation/Value.h"
#include "platform/ui/Color.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Image;
}

namespace vu {

// A node of the bookmark tree is a dictionary: "childs" makes a folder, "childs" with "rules" a
// smart folder, "title" and "url" both "-" a separator, anything else a bookmark. These helpers
// make, read and draw nodes; they hold no state.

enum class BookmarkType : int { bookmark = 0, separator = 1, folder = 2 };
// Nothing for a number that names no kind.
std::optional<BookmarkType> bookmarkTypeFromRawValue(std::int64_t);
// The kind of a node, told by the keys it holds.
BookmarkType bookmarkType(const platform::Dictionary&);

bool hasChilds(const platform::Dictionary&);
bool isSmartFolder(const platform::Dictionary&);
bool isSeparator(const platform::Dictionary&);
// The children a walk descends into: "childs" when it is an array of dictionaries.
const platform::Array* childsOf(const platform::Dictionary&);
platform::Array* mutableChildsOf(platform::Dictionary&);
// A text value, or the empty text for a missing value or one of another kind.
std::string_view nodeText(const platform::Dictionary&, std::string_view key);

// A fresh random UUID in upper case: the id of a new node.
std::string makeNodeId();

// A new bookmark: "https://" without an address, the text of "Bookmark" without a title.
platform::Dictionary makeBookmarkItem(std::optional<std::string> url, std::optional<std::string> title);
// A new smart folder collecting up to 25 nodes that pass every check (it has none yet).
platform::Dictionary makeSmartFolderItem(std::optional<std::string> title);
platform::Dictionary makeSeparatorItem();

// Colour labels: 0 none, 1 to 7 the colours of colorLabelColor. Stored as decimal text.
std::int64_t bookmarkLabel(const platform::Dictionary&);
void setLabelOfItem(std::int64_t label, platform::Dictionary&);
// Flags are stored as true or not at all.
void setFlagOfItem(bool flag, std::string_view key, platform::Dictionary&);
void setWatchOfItem(bool flag, platform::Dictionary&);
// The titles of labels 0 to 7 and a square swatch of each (label 0's is clear).
struct ColorLabelChoices {
    std::vector<std::string> titles;
    std::vector<std::shared_ptr<platform::Image>> swatches;
};
ColorLabelChoices colorLabelChoices();
// "#" and six lower-case hex digits of a label's colour; nothing for no label.
std::optional<std::string> colorLabelHex(std::int64_t label);

// The icon of a node: filled when the label is not 0; nothing for a separator.
std::shared_ptr<platform::Image> bookmarkIcon(std::int64_t label, const platform::Dictionary&);
// The symbol name behind bookmarkIcon, the first of the list that exists.
std::vector<std::string> bookmarkIconNames(std::int64_t label, const platform::Dictionary&);

// The position of the first record whose "id" (the empty text when missing) is the id.
std::optional<int> indexOfItemWithId(const platform::Array& records, std::string_view id);

} // namespace vu
