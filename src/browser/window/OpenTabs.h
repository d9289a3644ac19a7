#pragma once

#include "foundation/url/AddressText.h"
#include "users/collections/ItemsCollection.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vu {

class BrowserTabView;

// What the window hands out about one of its open tabs: to the export and the Wi-Fi transfer
// server (the record list and the page) and to the address entry (open-tab suggestions).
struct OpenTabFacts {
    std::string id;
    std::string title;
    // The live address, else the address of the page that crashed, moved onto the current app
    // container; nothing when the tab has neither.
    std::optional<platform::URL> address;
    bool isPrivate { false };
};

// The facts of one tab of a window.
OpenTabFacts openTabFacts(const BrowserTabView&);

// Binary property-list data of [{"url", "title"}] in tab order ("" for a tab without address);
// nothing when serialising fails. Private tabs never leave the window this way.
std::optional<platform::Data> openTabsList(std::span<const OpenTabFacts>);

// The Wi-Fi transfer server's tabs page: one numbered row per tab with an address, filler rows up
// to six, titles and addresses written as HTML text. Private tabs are left out.
std::string openTabsHTML(std::span<const OpenTabFacts>);

// The open-tab suggestions of the address entry: in tab order, the tabs whose case-folded title
// (with `matchTitle`) or case-folded shown address (with `matchAddress`) holds the case-folded
// text, every tab with an address for the empty text, at most `limit`; each {"title", "url",
// "tab"}.
ItemsCollection::Suggestions matchingOpenTabs(std::span<const OpenTabFacts>, std::string_view text, int limit,
    bool matchAddress, bool matchTitle, IDNDisplayMode);

} // namespace vu
