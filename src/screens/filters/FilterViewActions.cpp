/*
 * Builds and reads the small dictionaries in which the filter collection views describe add
 * actions, moves and records. A move travels as data: moveToGroupAction writes the position as
 * text, and moveTarget turns such text back into a number and checks it against the group count
 * passed in. The readers answer a missing or wrongly typed entry with nothing, the empty text,
 * zero or false.
 */
#include "screens/filters/FilterViewActions.h"

#include "foundation/locale/LocalizedString.h"

#include <charconv>

namespace vu {

platform::Dictionary filterAddAction(std::string_view titleKey, std::optional<std::string_view> key)
{
    platform::Dictionary action { { "title", localizedString(titleKey) } };
    if (key)
        action["key"] = *key;
    return action;
}

platform::Dictionary moveToGroupAction(std::string title, int position)
{
    return { { "title", std::move(title) }, { "key", "moveFilterToGroup" }, { "index", std::to_string(position) } };
}

std::optional<std::string> actionKey(const platform::Dictionary& action)
{
    auto* key = platform::find(action, "key");
    if (!key || !key->string())
        return std::nullopt;
    return *key->string();
}

// A move whose target is gone would take the rule out of its group and put it nowhere.
std::optional<int> moveTarget(const platform::Dictionary& action, int ownIndex, int groupCount)
{
    auto* index = platform::find(action, "index");
    if (!index || !index->string())
        return std::nullopt;
    std::string_view text = *index->string();
    // std::from_chars takes a minus sign but no plus, so "+2" has to lose its sign first. A lone
    // "+" is then empty and refused.
    if (text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty() || (text.front() == '-' && text.size() == 1))
        return std::nullopt;
    int target = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), target);
    // The number must fill the whole text: "2x" stops early and a value too large for int sets the
    // error, so both give no target.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    // With 3 groups and own index 1, only 0 and 2 pass.
    if (target == ownIndex || target < 0 || target >= groupCount)
        return std::nullopt;
    return target;
}

std::string titleOf(const platform::Dictionary& record)
{
    auto* title = platform::find(record, "title");
    return title && title->string() ? *title->string() : std::string();
}

std::string entryCountDetail(const platform::Dictionary& record, std::string_view key)
{
    auto* list = platform::find(record, key);
    return entryCountDetail(list && list->array() ? list->array()->size() : 0);
}

std::string entryCountDetail(std::size_t count) { return "(" + std::to_string(count) + ")"; }

bool isCheckedRecord(const platform::Dictionary& record)
{
    auto* enabled = platform::find(record, "enabled");
    return enabled && enabled->isBoolean() && enabled->boolValue();
}

} // namespace vu
