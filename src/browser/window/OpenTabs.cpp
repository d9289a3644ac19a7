/*
 * Presents open tabs in three forms: a serialized property list, an HTML table and suggestions for
 * typed text. All work on plain facts copied from the tab views, so they need no live tab. The
 * list and the table first drop private tabs through a shared filter, while the suggestions go
 * through the tabs as given.
 */
#include "browser/window/OpenTabs.h"

#include "browser/tab/BrowserTabView.h"
#include "foundation/text/HTMLEntities.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UnicodeText.h"

#include <fmt/format.h>

namespace vu {

namespace {

constexpr std::string_view kPageHeader
    = "<html><head><style>body{background-color:white;margin:0; padding:0;} a:link, a:visited { "
      "text-decoration:none; }</style></head><body><table width='100%' cellspacing='0' cellpadding='3'>";
constexpr int kMinimumRows = 6;

std::string_view rowColor(std::size_t index)
{
    return index % 2 ? "#ffffff" : "#fdfdfd";
}

std::string replacingApostrophes(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (char character : text) {
        if (character == '\'')
            result += "%27";
        else
            result += character;
    }
    return result;
}

std::vector<const OpenTabFacts*> publicTabs(std::span<const OpenTabFacts> tabs)
{
    // The pointers refer to the caller's span, so the result is usable only while those facts stay
    // in place.
    std::vector<const OpenTabFacts*> result;
    for (auto& tab : tabs) {
        if (!tab.isPrivate)
            result.push_back(&tab);
    }
    return result;
}

} // namespace

OpenTabFacts openTabFacts(const BrowserTabView& tab)
{
    // The tab's own address already falls back on the crashed page and follows the container.
    return { tab.id(), tab.title(), tab.url(), tab.isPrivate() };
}

std::optional<platform::Data> openTabsList(std::span<const OpenTabFacts> tabs)
{
    platform::Array records;
    for (auto* tab : publicTabs(tabs)) {
        // A tab without an address is kept here with an empty "url", whereas the HTML table skips
        // it.
        records.push_back(platform::Dictionary {
            { "url", tab->address ? tab->address->absoluteString() : std::string() },
            { "title", tab->title },
        });
    }
    auto data = platform::serializePropertyList(platform::Value(std::move(records)));
    if (!data)
        return std::nullopt;
    return std::move(*data);
}

std::string openTabsHTML(std::span<const OpenTabFacts> tabs)
{
    auto shown = publicTabs(tabs);
    std::string page(kPageHeader);
    for (std::size_t index = 0; index < shown.size(); ++index) {
        auto* tab = shown[index];
        // The index still advances for a skipped tab, so the printed numbers can have gaps: if the
        // second of three tabs has no address, the rows read 0 and 2.
        if (!tab->address)
            continue;
        // The apostrophe would end the attribute; the rest of the address and the title are text.
        auto href = escapingHTML(replacingApostrophes(tab->address->absoluteString()));
        page += fmt::format("<tr bgcolor='{}'><td align='left'>{}</td><td width='98%' align='left'><a href='{}' "
                            "target='_blank'>{}</a></td></tr>",
            rowColor(index), index, href, escapingHTML(tab->title));
    }
    // Fills short tables up to six rows. Two public tabs get four blank rows with indexes 2 to 5,
    // which continues the alternating colours. Tabs skipped above count as shown, so the table can
    // then end up shorter.
    for (std::size_t index = shown.size(); index < kMinimumRows; ++index)
        page += fmt::format("<tr bgcolor='{}'><td></td><td width='98%' align='left'>&nbsp;</td></tr>", rowColor(index));
    return page;
}

ItemsCollection::Suggestions matchingOpenTabs(std::span<const OpenTabFacts> tabs, std::string_view text, int limit,
    bool matchAddress, bool matchTitle, IDNDisplayMode displayMode)
{
    ItemsCollection::Suggestions suggestions;
    if (limit <= 0)
        return suggestions;
    // The typed text and the compared fields are all case-folded, which makes the search ignore
    // case.
    auto folded = platform::caseFolded(text);
    for (auto& tab : tabs) {
        if (!tab.address)
            continue;
        // Empty text matches every tab that has an address, even with both match flags off.
        bool matches = folded.empty()
            || (matchTitle && platform::caseFolded(tab.title).find(folded) != std::string::npos)
            || (matchAddress
                && platform::caseFolded(urlDisplayString(*tab.address, displayMode)).find(folded) != std::string::npos);
        if (!matches)
            continue;
        // The address is matched in its display form but handed over in its absolute form; "tab"
        // carries the id of the open tab.
        suggestions.push_back(platform::Dictionary {
            { "title", tab.title },
            { "url", tab.address->absoluteString() },
            { "tab", tab.id },
        });
        // Checking after the append is enough, because limits below 1 have already returned.
        if (static_cast<int>(suggestions.size()) >= limit)
            break;
    }
    return suggestions;
}

} // namespace vu
