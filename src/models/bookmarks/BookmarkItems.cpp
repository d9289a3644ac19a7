/*
 * Makes, reads and draws the dictionaries that are the nodes of the bookmark tree. The kind of a
 * node is not stored but derived from its keys, and the icon choice, the type and the tree walks
 * rest on the same few tests. Labels and flags have paired conventions for writing and reading: a
 * label is decimal text, and a flag that is off has no key. Readers answer with a neutral value
 * for missing or mistyped data rather than failing.
 */
#include "models/bookmarks/BookmarkItems.h"

#include "foundation/locale/LocalizedString.h"
#include "foundation/rules/DictionaryValues.h"
#include "foundation/storage/PropertyList.h"
#include "platform/ui/Image.h"
#include "ui/controls/ImageRoutines.h"
#include "ui/tables/ColorLabelSelectionCell.h"
#include "users/User.h"
#include "users/settings/SettingsValueEnums.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fmt/format.h>

namespace vu {

namespace {

    constexpr std::string_view kChildsKey = "childs";
    constexpr std::string_view kRulesKey = "rules";
    constexpr std::string_view kLabelKey = "label";
    constexpr int kLabelCount = 8;
    constexpr double kSwatchSide = 25;
    constexpr std::array<std::string_view, kLabelCount> kLabelTitleKeys { "None2", "Red", "Green", "Blue", "Yellow",
        "Purple", "Indigo", "Gray" };

    // Only a real boolean counts: a number 1 or the text "true" stored under the key reads as
    // false.
    bool isTrue(const platform::Dictionary& node, std::string_view key)
    {
        auto* value = platform::find(node, key);
        return value && value->isBoolean() && value->boolValue();
    }

} // namespace

std::optional<BookmarkType> bookmarkTypeFromRawValue(std::int64_t raw)
{
    return detail::fromRawValueIn(
        raw, std::array { BookmarkType::bookmark, BookmarkType::separator, BookmarkType::folder });
}

BookmarkType bookmarkType(const platform::Dictionary& node)
{
    // The folder test comes first, so a folder whose title and url are both "-" is still a folder.
    if (hasChilds(node))
        return BookmarkType::folder;
    if (isSeparator(node))
        return BookmarkType::separator;
    return BookmarkType::bookmark;
}

// Tests only that the key is there. An empty list still makes a folder, and so does a value that
// is no list, for which childsOf gives nullptr.
bool hasChilds(const platform::Dictionary& node) { return platform::find(node, kChildsKey) != nullptr; }

bool isSmartFolder(const platform::Dictionary& node)
{
    return hasChilds(node) && platform::find(node, kRulesKey) != nullptr;
}

bool isSeparator(const platform::Dictionary& node)
{
    return nodeText(node, "title") == "-" && nodeText(node, "url") == "-";
}

// Callers dereference each child's dictionary without a check, relying on the whole list being
// refused when it is not made of records.
const platform::Array* childsOf(const platform::Dictionary& node)
{
    auto* childs = platform::find(node, kChildsKey);
    return childs && isRecords(*childs) ? childs->array() : nullptr;
}

platform::Array* mutableChildsOf(platform::Dictionary& node)
{
    auto found = node.find(kChildsKey);
    if (found == node.end() || !isRecords(found->second))
        return nullptr;
    return found->second.array();
}

std::string_view nodeText(const platform::Dictionary& node, std::string_view key)
{
    auto* value = platform::find(node, key);
    auto* text = value ? value->string() : nullptr;
    // The view points into the node's own text, so it must not be used after that value is
    // replaced or the node is gone. Copy it first when the node is about to change.
    return text ? std::string_view(*text) : std::string_view();
}

std::string makeNodeId() { return User::makeIdentifier(); }

platform::Dictionary makeBookmarkItem(std::optional<std::string> url, std::optional<std::string> title)
{
    // Only an absent argument gets the default; an empty text is kept as it is.
    return { { "url", platform::Value(url ? std::move(*url) : std::string("https://")) },
        { "title", platform::Value(title ? std::move(*title) : localizedString("Bookmark")) },
        { "id", platform::Value(makeNodeId()) } };
}

platform::Dictionary makeSmartFolderItem(std::optional<std::string> title)
{
    platform::Dictionary rules { { "maxCount", platform::Value(25) }, { "AND", platform::Value(true) },
        { "checks", platform::Value(platform::Array {}) } };
    // The empty list is needed from the start: without "childs" the node would not count as a
    // folder, whatever its rules.
    return { { "childs", platform::Value(platform::Array {}) }, { "rules", platform::Value(std::move(rules)) },
        { "title", platform::Value(title ? std::move(*title) : localizedString("SmartFolder")) },
        { "id", platform::Value(makeNodeId()) } };
}

platform::Dictionary makeSeparatorItem()
{
    return { { "url", platform::Value("-") }, { "title", platform::Value("-") },
        { "id", platform::Value(makeNodeId()) } };
}

std::int64_t bookmarkLabel(const platform::Dictionary& node)
{
    auto* value = platform::find(node, kLabelKey);
    auto* text = value ? value->string() : nullptr;
    if (!text)
        return 0;
    // Text that is no integer reads as 0, as does a label stored as a number, since only text is
    // looked at. The text "3" gives 3.
    return integerFromText(*text).value_or(0);
}

void setLabelOfItem(std::int64_t label, platform::Dictionary& node)
{
    node.insert_or_assign(std::string(kLabelKey), platform::Value(std::to_string(label)));
}

// Removing the key when the flag is off lets code that only tests for the key agree with code that
// reads its value.
void setFlagOfItem(bool flag, std::string_view key, platform::Dictionary& node)
{
    if (flag)
        node.insert_or_assign(std::string(key), platform::Value(true));
    else if (auto found = node.find(key); found != node.end())
        node.erase(found);
}

void setWatchOfItem(bool flag, platform::Dictionary& node) { setFlagOfItem(flag, "watch", node); }

ColorLabelChoices colorLabelChoices()
{
    ColorLabelChoices choices;
    // The position in both lists is the label itself, so each pass must add exactly one title and
    // one swatch.
    for (int label = 0; label < kLabelCount; ++label) {
        choices.titles.push_back(localizedString(kLabelTitleKeys[static_cast<std::size_t>(label)]));
        auto color = colorLabelColor(label).value_or(platform::Color::clear());
        // A drawn image tinted in the colour stayed clear: the chosen label showed no colour.
        auto swatch = swatchImage(color, kSwatchSide);
        // A blank image of the same size keeps the two lists aligned when no swatch could be made.
        if (!swatch)
            swatch = platform::Image::drawn({ kSwatchSide, kSwatchSide });
        // Keeps the swatch in its own colour where the interface would otherwise tint it.
        choices.swatches.push_back(swatch->withRenderingMode(platform::Image::RenderingMode::AlwaysOriginal));
    }
    return choices;
}

std::optional<std::string> colorLabelHex(std::int64_t label)
{
    // The range is checked before the narrowing cast, so 0, 8 and negative labels end here.
    if (label < 1 || label >= kLabelCount)
        return std::nullopt;
    auto color = colorLabelColor(static_cast<int>(label));
    if (!color)
        return std::nullopt;
    // Clamping keeps each part to two digits. Components 1, 0.5 and 0 become 255, 128 (127.5
    // rounded up) and 0, which gives "#ff8000".
    auto byte = [](double component) { return static_cast<int>(std::lround(std::clamp(component, 0.0, 1.0) * 255)); };
    return fmt::format("#{:02x}{:02x}{:02x}", byte(color->red()), byte(color->green()), byte(color->blue()));
}

std::vector<std::string> bookmarkIconNames(std::int64_t label, const platform::Dictionary& node)
{
    bool filled = label != 0;
    // Must come before the plain folder test, which a smart folder passes as well.
    if (isSmartFolder(node)) {
        if (filled)
            return { "folder.fill.badge.gearshape", "folder.fill.badge.questionmark" };
        return { "folder.badge.gearshape", "folder.badge.questionmark" };
    }
    if (hasChilds(node)) {
        auto id = nodeText(node, "id");
        // A folder without an id or with the id "0" is drawn filled whatever its label.
        if (id.empty() || id == "0")
            return { "folder.fill" };
        if (isTrue(node, "favorites"))
            return { filled ? "folder.fill.badge.person.crop" : "folder.badge.person.crop" };
        return { filled ? "folder.fill" : "folder" };
    }
    if (isSeparator(node))
        return {};
    return { filled ? "bookmark.fill" : "bookmark" };
}

std::shared_ptr<platform::Image> bookmarkIcon(std::int64_t label, const platform::Dictionary& node)
{
    auto names = bookmarkIconNames(label, node);
    if (names.empty())
        return nullptr;
    return firstAvailableImage(names);
}

std::optional<int> indexOfItemWithId(const platform::Array& records, std::string_view id)
{
    // A record without an id matches an empty id, so callers that don't mean this must not pass an
    // empty one.
    for (std::size_t index = 0; index < records.size(); ++index) {
        auto* record = records[index].dictionary();
        if (record && nodeText(*record, "id") == id)
            return static_cast<int>(index);
    }
    return std::nullopt;
}

} // namespace vu
