/*
 * Looks up and edits text sizes per site, held as records of a filter and a percentage. A lookup
 * tries the matching rule first, then a catch-all, then falls back to 100; setting 100 for a page
 * removes its rule instead of storing one. Lists in the older per-device form are turned into
 * current records, and after loading, repeated "*" rules are reduced to one. Sizes are clamped
 * when a record is prepared, when a size is set and again when it is read, so a stored 900 is read
 * as 500.
 */
#include "models/siterules/TextSizeManager.h"

#include "ui/editors/LabelDetailCell.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/rules/DictionaryValues.h"
#include "foundation/rules/URLPatterns.h"
#include "platform/foundation/URL.h"
#include "users/Settings.h"
#include "users/User.h"

#include <algorithm>
#include <limits>

namespace vu {

namespace {

constexpr std::string_view kTextSizeFilterKey = "filter";
constexpr std::string_view kSizeKey = "value";
constexpr std::string_view kLegacyChildsKey = "childs";
constexpr std::string_view kLegacyDeltaKey = "delta";
// This build runs on desktops and tablets, never on a phone, so an older list takes its
// tablet entry.
constexpr std::string_view kLegacyDeviceTitle = "iPad";

// Both spellings must match exactly; a pattern such as "*.com" is an ordinary rule.
bool isCatchAll(std::string_view filter) { return filter == "*" || filter == "*://*"; }

// Points into the record, so it must not outlive it; null when the filter is missing or not a
// text.
const std::string* filterOf(const platform::Value& record) { return record[kTextSizeFilterKey].string(); }

std::int64_t clampedSize(std::int64_t size)
{
    return std::clamp(size, TextSizeManager::kMinimumSize, TextSizeManager::kMaximumSize);
}

// An array whose elements are all dictionaries.
const platform::Array* dictionaries(const platform::Value& value)
{
    // An empty array passes, since there is no element to fail the test. Callers rely on the check
    // to dereference an element's dictionary without testing it again.
    auto* array = value.array();
    if (!array || !std::ranges::all_of(*array, &platform::Value::isDictionary))
        return nullptr;
    return array;
}

} // namespace

TextSizeManager::TextSizeManager(User* user, std::optional<std::filesystem::path> userFolder)
    : ItemsCollection(user, std::move(userFolder))
{
}

std::int64_t TextSizeManager::textSize(const platform::URL& address) const
{
    auto index = indexOfMatchingFilter(address.absoluteString());
    if (!index) {
        index = firstIndex([](const platform::Dictionary& record) {
            auto* filter = platform::find(record, kTextSizeFilterKey);
            return filter && filter->string() && isCatchAll(*filter->string());
        });
    }
    if (!index)
        return kDefaultSize;
    // The record is a copy: it must outlive the pointer into it.
    auto record = item(*index);
    const auto* size = record ? platform::find(*record, kSizeKey) : nullptr;
    // A missing or non-integer size counts as 100, not as an error.
    return size && size->isInteger() ? clampedSize(size->integerValue()) : kDefaultSize;
}

void TextSizeManager::setTextSize(std::int64_t size, const platform::URL& address)
{
    auto index = indexOfMatchingFilter(address.absoluteString());
    // The filter is built from the page's host, so a changed rule takes the host pattern even if
    // its old filter was written differently.
    platform::Dictionary rule { { std::string(kSizeKey), platform::Value(clampedSize(size)) },
        { std::string(kTextSizeFilterKey), platform::Value(urlHostPattern(address)) } };
    if (!index) {
        // Comparing the unclamped size is enough: 100 lies inside 20 to 500, so clamping cannot
        // turn another size into 100.
        if (size != kDefaultSize)
            appendItem(rule);
        return;
    }
    if (size == kDefaultSize) {
        auto& records = mutableItems();
        records.erase(records.begin() + *index);
        // The rule was erased directly from the list, so the save is requested here.
        setNeedsSave(true, false);
        return;
    }
    replaceItem(*index, rule, true, true);
}

std::optional<platform::Array> TextSizeManager::convertLegacySizes(
    const platform::Value& value, std::string_view deviceTitle)
{
    auto* devices = dictionaries(value[kLegacyChildsKey]);
    if (!value.isDictionary() || !devices)
        return std::nullopt;
    // Titles are compared exactly, and the first entry with the wanted title is taken.
    auto device = std::ranges::find_if(*devices, [&](const platform::Value& entry) {
        return entry["title"].string() && *entry["title"].string() == deviceTitle;
    });
    if (device == devices->end())
        return std::nullopt;
    auto* childs = dictionaries((*device)[kLegacyChildsKey]);
    if (!childs)
        return std::nullopt;
    // Works on a copy, so the stored value passed in stays as it was.
    platform::Array records = *childs;
    for (auto& element : records) {
        auto& record = *element.dictionary();
        auto delta = record.find(kLegacyDeltaKey);
        // A record without an integer delta is kept unchanged rather than dropped.
        if (delta == record.end() || !delta->second.isInteger())
            continue;
        // Saturating keeps an absurd stored delta from overflowing; prepareItem clamps it later.
        auto change = delta->second.integerValue();
        // A delta of 20 gives 120 and one of -30 gives 70. Only the upper end needs a guard,
        // because adding 100 to a negative number cannot overflow.
        auto size = change > std::numeric_limits<std::int64_t>::max() - kDefaultSize
            ? std::numeric_limits<std::int64_t>::max()
            : change + kDefaultSize;
        record.erase(delta);
        record.insert_or_assign(std::string(kSizeKey), platform::Value(size));
    }
    return records;
}

std::optional<platform::Array> TextSizeManager::convertStoredValue(const platform::Value& value) const
{
    return convertLegacySizes(value, kLegacyDeviceTitle);
}

void TextSizeManager::didLoad()
{
    auto& records = items();
    auto last = std::ranges::find_if(records.rbegin(), records.rend(), [](const platform::Value& record) {
        auto* filter = filterOf(record);
        return filter && *filter == "*";
    });
    if (last == records.rend())
        return;
    // The base of a reverse iterator lies one past its element, hence the step back: with "*" at
    // positions 1 and 4, the base is 5 and the kept position 4.
    auto keep = std::prev(last.base()) - records.begin();
    auto& changed = mutableItems();
    // Walking down means an erase shifts only records already visited, so the remaining positions
    // stay right.
    for (auto position = keep - 1; position >= 0; --position) {
        auto* filter = filterOf(changed[static_cast<std::size_t>(position)]);
        if (filter && *filter == "*")
            changed.erase(changed.begin() + position);
    }
}

platform::Dictionary TextSizeManager::prepareItem(const platform::Dictionary& record) const
{
    // The collection's own preparation runs first, so the clamp applies to its result. A size that
    // is not an integer passes through, and textSize reads it as 100.
    auto prepared = ItemsCollection::prepareItem(record);
    if (auto size = prepared.find(kSizeKey); size != prepared.end() && size->second.isInteger())
        size->second = platform::Value(clampedSize(size->second.integerValue()));
    return prepared;
}

std::optional<std::string> TextSizeManager::title() const { return localizedString("TextSizes"); }

bool TextSizeManager::containsItem(const platform::Dictionary& record) const
{
    auto* filter = platform::find(record, kTextSizeFilterKey);
    // Records are compared by filter alone: the same pattern with another size counts as
    // contained.
    return filter && filter->string() && indexOfFilter(*filter->string());
}

std::vector<platform::Dictionary> TextSizeManager::addActions(std::optional<std::string_view>, std::optional<int>) const
{
    return { { { "title", platform::Value(localizedString("AddTextSize")) } } };
}

void TextSizeManager::performAddAction(std::optional<int>, const platform::Dictionary&, AddActionCompletion completion)
{
    appendItem({ { std::string(kTextSizeFilterKey), platform::Value("*://*") },
        { std::string(kSizeKey), platform::Value(kDefaultSize) } });
    // Counted after the append, so the position is that of the new last record.
    if (completion)
        completion(count() - 1);
}

iCloudSyncModeType TextSizeManager::iCloudSyncMode() const
{
    if (!user() || !user()->settings().iCloudEnabled())
        return iCloudSyncModeType::off;
    return user()->settings().iCloudSyncSettingsTextSize();
}

void TextSizeManager::setICloudSyncMode(iCloudSyncModeType mode)
{
    // The mode is stored even while iCloud is switched off; iCloudSyncMode then still reports off
    // until it is switched on.
    if (user())
        user()->settings().setValue(platform::Value(static_cast<int>(mode)), kSyncSettingKey);
}


std::shared_ptr<CollectionCell> TextSizeManager::makeCell(const platform::Dictionary& record, int)
{
    // These literal keys repeat kTextSizeFilterKey and kSizeKey, so they have to change together.
    auto* filter = platform::find(record, "filter");
    auto size = intValue("value", record);
    // A record without a text filter or a size gets an empty cell; a size of 120 is shown as "120
    // %".
    if (!filter || !filter->isString() || !size)
        return std::make_shared<CollectionCell>();
    return LabelDetailCell::make(*filter->string(), std::to_string(*size) + " %", nullptr);
}

} // namespace vu
