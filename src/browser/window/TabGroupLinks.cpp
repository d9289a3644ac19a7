/*
 * Offers the tab groups as a menu and files a link in the one chosen. A group's position in the
 * session's list travels as the "idx" text of its menu row, tabGroupMenuIndex turns it back into a
 * number, and fileLinkInTabGroup looks the group up by it. The list must therefore keep its order
 * between building the menu and filing the link. The outcome tells the caller what is left to do
 * in the window.
 */
#include "browser/window/TabGroupLinks.h"

#include "foundation/locale/LocalizedString.h"
#include "models/tabs/store/TabSession.h"
#include "users/User.h"

#include <charconv>

namespace vu {

namespace {

platform::Dictionary groupMenuEntry(std::string title, std::string icon, std::string index)
{
    return { { "title", std::move(title) }, { "icon", std::move(icon) }, { "idx", std::move(index) } };
}

} // namespace

platform::Array tabGroupMenuEntries(const TabSession& session)
{
    platform::Array entries { groupMenuEntry(localizedString("Tabs"), "square", "-1") };
    auto& groups = session.tabGroups();
    if (!groups.empty()) {
        entries.push_back(platform::Dictionary {});
        for (std::size_t index = 0; index < groups.size(); ++index) {
            auto title = session.groupTitle(static_cast<int>(index)).value_or(localizedString("Unnamed"));
            auto* icon = groups[index]["favIcon"].string();
            entries.push_back(groupMenuEntry(title, icon ? *icon : "square.stack", std::to_string(index)));
        }
    }
    entries.push_back(platform::Dictionary {});
    entries.push_back(groupMenuEntry(localizedString("NewTabGroup"), "plus.circle", "-2"));
    return entries;
}

std::optional<int> tabGroupMenuIndex(const platform::Dictionary& entry)
{
    auto found = entry.find("idx");
    if (found == entry.end() || !found->second.isString())
        return std::nullopt;
    std::string_view text = *found->second.string();
    // std::from_chars accepts a minus sign but no plus, so "+2" is read as 2 only after this step.
    if (text.starts_with('+'))
        text.remove_prefix(1);
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be consumed: "3x" stops early and is refused, as is a number too large
    // for an int.
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

platform::Dictionary tabRecordForLink(const platform::URL& link, bool isPrivate)
{
    auto host = link.host();
    return {
        { "private", isPrivate },
        { "url", link.absoluteString() },
        { "title", host && !host->empty() ? *host : std::string("-") },
        { "id", User::makeIdentifier() },
    };
}

std::optional<TabGroupLinkOutcome> fileLinkInTabGroup(TabSession& session,
    std::optional<std::string_view> windowSessionId, std::optional<std::string_view> browserId, int groupIndex,
    const platform::URL& link, bool foreground, bool isPrivate)
{
    // Stays empty for every negative index, which means the standard tabs. The menu's "-2" would
    // land there too, so a caller has to handle the new group before this call.
    std::string target;
    if (groupIndex >= 0) {
        auto& groups = session.tabGroups();
        if (static_cast<std::size_t>(groupIndex) >= groups.size())
            return std::nullopt;
        target = groups[groupIndex]["id"].stringValue();
    }
    auto current = session.session(windowSessionId, browserId, false)["group"].stringValue();
    // Checked before anything is stored: a link for the group on show is not filed here, since the
    // caller opens it as a new tab itself.
    if (target == current)
        return OpenLinkHere {};

    session.appendTab(windowSessionId, browserId, target, true, tabRecordForLink(link, isPrivate));
    session.scheduleGroupChangeNotification(target, windowSessionId, browserId);
    session.scheduleSharedTabsExport();
    if (!foreground)
        return LinkFiled {};
    // Read after the append, so the count includes the new tab: a group that had 3 tabs now has 4,
    // and index 3 becomes active. Without a list the index is -1.
    auto tabs = session.tabs(windowSessionId, browserId, target, false, false);
    session.setActiveTab(windowSessionId, browserId, target, true, tabs ? static_cast<int>(tabs->size()) - 1 : -1);
    return ShowTabGroup { target };
}

} // namespace vu
