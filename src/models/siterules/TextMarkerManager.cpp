/*
 * Stores the text markers of pages and reopens a marked page from its row. An address is turned
 * into a pattern, and that pattern is the key under which setMarkers() writes and markers() reads.
 * The marker text is passed through unparsed, apart from the check for an empty set, and
 * restoreScript() wraps it into the call for the page. Selecting a row opens the page in a new tab
 * and dismisses the list.
 */
#include "models/siterules/TextMarkerManager.h"

#include "ui/editors/LabelDescriptionCell.h"
#include "ui/shell/ResponderLookup.h"
#include "foundation/url/WebURL.h"
#include "models/tabs/shell/ShellPane.h"
#include "platform/ui/ViewController.h"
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
    // An empty text and "[]" both mean that nothing is marked, so the page's record goes; a page
    // without a record leaves the store untouched.
    if (markers.empty() || markers == kNoMarkers) {
        if (!index)
            return;
        // The record is erased from the list directly, so the save has to be requested by hand.
        auto& records = mutableItems();
        records.erase(records.begin() + *index);
        setNeedsSave(true, false);
        return;
    }
    // The address is stored anew with each change, so the row opens the page as it was last
    // marked.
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
    // Only the filter is compared: a record with other markers for the same page counts as
    // contained.
    return filter && filter->string() && indexOfFilter(*filter->string());
}

std::shared_ptr<CollectionCell> TextMarkerManager::makeCell(const platform::Dictionary& record, int)
{
    auto cell = LabelDescriptionCell::makeForSitePattern(record);
    auto* filter = platform::find(record, kTextMarkerFilterKey);
    if (!filter || !filter->string())
        return cell;
    // The stored address keeps the scheme and query the pattern dropped; a record without one
    // is opened securely at the pattern's host and path (shown as label and description).
    auto* stored = platform::find(record, kAddressKey);
    // The first four characters of the pattern are skipped. The minimum matters because substr
    // throws when it starts past the end: a filter of two characters yields an empty rest instead.
    auto address = stored && stored->string()
        ? *stored->string()
        : "https://" + filter->string()->substr(std::min<std::size_t>(4, filter->string()->size()));
    // The cell owns this handler, so a shared pointer captured in it would keep the cell alive for
    // good. The address is captured by value because the record may be gone when the row is
    // selected.
    std::weak_ptr<CollectionCell> weakCell = cell;
    cell->setSelectHandler([weakCell, address] {
        auto cell = weakCell.lock();
        if (!cell)
            return;
        // Without a ShellPane, or with an address WebURL rejects, nothing opens, yet the screen is
        // still dismissed below.
        if (auto* pane = dynamic_cast<ShellPane*>(browserViewController(static_cast<platform::Responder&>(*cell)))) {
            if (auto url = WebURL::create(address)) {
                url->setDestination(URLDestionation::newTab);
                pane->openURL(*url);
            }
        }
        if (auto* screen = firstViewController(*cell))
            screen->dismiss(true);
    });
    return cell;
}

} // namespace vu
