#include "models/siterules/TextMarkerManager.h"

#include "ui/editors/LabelDescriptionCell.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/rules/URLPatterns.h"
#include "foundation/text/JavaScriptLiteral.h"
#include "platform/foundation/URL.h"

namespace vu {

namespace {

constexpr std::string_view kTextMarkerFilterKey = "filter";
constexpr std::string_view kMarkersKey = "value";
constexpr std::string_view kAddressKey = "url";

} // namespace

TextMarkerManager::TextMarkerManager(User* user, std::optional<std::filesystem::path> userFolder)
    : ItemsCollection(user, std::move(userFolder))
{
}

void TextMarkerManager::setMarkers(std::string_view markers, const platform::URL* address)
{
    if (!address)
        return;
    auto pattern = urlRulePattern(*address, false);
    auto index = indexOfFilter(pattern);
    if (markers.empty() || markers == kNoMarkers) {
        if (!index)
            return;
        auto& records = mutableItems();
        records.erase(records.begin() + *index);
        setNeedsSave(true, false);
        return;
    }
    platform::Dictionary record { { std::string(kMarkersKey), platform::Value(markers) },
        { std::string(kTextMarkerFilterKey), platform::Value(pattern) },
        { std::string(kAddressKey), platform::Value(address->absoluteString()) } };
    if (index)
        replaceItem(*index, record, true, true);
    else
        appendItem(record);
}

std::optional<std::string> TextMarkerManager::markers(const platform::URL* address) const
{
    if (!address)
        return std::nullopt;
    auto index = indexOfFilter(urlRulePattern(*address, false));
    if (!index)
        return std::nullopt;
    // The record is a copy: it must outlive the pointer into it.
    auto record = item(*index);
    const auto* markers = record ? platform::find(*record, kMarkersKey) : nullptr;
    if (!markers || !markers->string())
        return std::nullopt;
    return *markers->string();
}

std::string TextMarkerManager::restoreScript(std::string_view markers)
{
    return javaScriptCall("restoreTextMarkers", { markers });
}

std::optional<std::string> TextMarkerManager::title() const { return localizedString("TextMarkers"); }

bool TextMarkerManager::containsItem(const platform::Dictionary& record) const
{
    auto* filter = platform::find(record, kTextMarkerFilterKey);
    return filter && filter->string() && indexOfFilter(*filter->string());
}

std::shared_ptr<CollectionCell> TextMarkerManager::makeCell(const platform::Dictionary& record, int)
{
    return LabelDescriptionCell::makeForSitePattern(record);
}

} // namespace vu
