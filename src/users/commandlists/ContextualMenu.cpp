/*
 * Turns a touched page element into menu sections by walking the user's root group and keeping
 * what can run now and fits the element. Submenus are resolved on the way: empty ones vanish,
 * single entries move into the root, and larger ones become sections of their own. Mail links and
 * detected data return early with fixed lists instead of the configured ones. Lines are added
 * without doubling and trimmed once the walk is over, so the final additions for videos and
 * buttons must follow the trimming. The lists and the tab are held by reference and must outlive
 * the menu object.
 */
#include "users/commandlists/ContextualMenu.h"

#include "foundation/text/FileTypes.h"
#include "platform/foundation/ASCIIText.h"
#include "users/commandlists/CommandLists.h"

#include <algorithm>
#include <cctype>

namespace vu {

namespace {

using T = ToolbarItemType;

// A configured command found in none of these three tables is left out of the menu, except
// `openInApp` and `autoClickButton`, which fitsElement handles by name. A new command therefore
// needs an entry here to show up. Tables may overlap: `sharesheet` is in all three.
constexpr ToolbarItemType kLinkCommands[] { T::readNow, T::download, T::downloadAs, T::addToBookmarks,
    T::addToWidget, T::addToQuickstarter, T::addToReadinglist, T::createQRCode, T::openInBrowser, T::openInTab,
    T::openInBackgroundTab, T::openInCurrentTab, T::copyAddress, T::sharesheet, T::shareByMail, T::shareBySMS,
    T::openInTwinInTab, T::openInTwinInBackgroundTab, T::addSiteException, T::openInPrivateTab, T::openInTabGroup,
    T::openInBackgroundTabGroup, T::hidePageElements, T::sendMail, T::addContact, T::showOnMap, T::showDirections,
    T::openInVLC, T::openInCalendar, T::openInGoodreader };
constexpr ToolbarItemType kImageCommands[] { T::searchPhoto, T::blockPhoto, T::openPhotoInTab, T::savePhotoDownloads,
    T::savePhotoDropbox, T::savePhotoWebDAV, T::savePhotoClipboard, T::savePhotoAlbum, T::savePhotoAddressClipboard,
    T::scanPhoto, T::sharesheet, T::sharesheetPhoto, T::sharePhotoByMail, T::sharePhotoBySMS, T::openPhotoInBackground,
    T::hidePageElements, T::openInGoodreader };
constexpr ToolbarItemType kVideoCommands[] { T::download, T::downloadAs, T::sharesheet, T::downloadVideo,
    T::downloadVideoAs, T::openInVLC };

bool isIn(std::span<const ToolbarItemType> commands, ToolbarItemType command)
{
    return std::ranges::find(commands, command) != commands.end();
}

// Whether the command makes sense for what was touched.
bool fitsElement(ToolbarItemType command, const PageElement& element)
{
    // The tests add up rather than exclude one another: a linked image has both addresses and
    // accepts commands from the link and image tables.
    if (element.linkURL && isIn(kLinkCommands, command))
        return true;
    if (element.imageURL && isIn(kImageCommands, command))
        return true;
    if (element.videoURL && isIn(kVideoCommands, command))
        return true;
    if (command == T::openInApp)
        return element.linkURL || element.imageURL || element.videoURL;
    return command == T::autoClickButton && element.hasButton;
}

// The link goes first, so for a linked image the app choices in expandMenuItem are judged by the
// link's extension, not the image's.
std::optional<platform::URL> targetURL(const PageElement& element)
{
    if (element.linkURL)
        return element.linkURL;
    if (element.videoURL)
        return element.videoURL;
    return element.imageURL;
}

// True only when targetURL picks the video address. The two must keep the same precedence, or a
// link's address would be treated as media.
bool isVideo(const PageElement& element)
{
    return element.videoURL && !element.linkURL;
}

bool endsWithLine(const CommandList& items)
{
    return !items.empty() && items.back() == T::separatorLine;
}

// Adds a line to an empty list too; trimOneLineAtEachEnd later removes that leading line. Since
// doubles never form, removing one line per end is enough.
void appendLine(CommandList& items)
{
    if (!endsWithLine(items))
        items.push_back(T::separatorLine);
}

void trimOneLineAtEachEnd(CommandList& items)
{
    if (!items.empty() && items.front() == T::separatorLine)
        items.erase(items.begin());
    if (endsWithLine(items))
        items.pop_back();
}

} // namespace

CommandList expandMenuItem(
    ToolbarItemType command, const std::optional<platform::URL>& targetURL, bool isVideo, const CanOpenURL& canOpenURL)
{
    if (command != T::openInApp)
        return { command };
    if (!targetURL)
        return {};
    auto extension = targetURL->pathExtension();
    // The flag covers a video whose address has no telling extension; audio is recognised by the
    // MIME type of the extension.
    bool isMedia = isVideoFileExtension(extension) || isVideo
        || mimeTypeForExtension(extension).find("audio") != std::string::npos;
    // Calling an empty std::function would throw, so a missing callback counts as no app being
    // installed.
    auto canOpen = [&](std::string_view address) { return canOpenURL && canOpenURL(address); };

    CommandList apps;
    if (isMedia && canOpen("vlc://"))
        apps.push_back(T::openInVLC);
    if (platform::asciiLowercased(extension) == "ics")
        apps.push_back(T::openInCalendar);
    if (canOpen("ghttp://"))
        apps.push_back(T::openInGoodreader);
    return apps;
}

ContextualMenu::ContextualMenu(const CommandLists& lists, const CommandAvailability& tab, CanOpenURL canOpenURL)
    : m_lists(lists)
    , m_tab(tab)
    , m_canOpenURL(std::move(canOpenURL))
{
}

ContextualMenuSections ContextualMenu::contextualMenuSections(const PageElement& element) const
{
    // A mail link offers mail alone; a detected address offers the address commands alone.
    if (element.isMailLink)
        return { { T::rootMenu, m_lists.removeUnavailableItems({ T::sendMail }, m_tab) } };
    if (element.dataDetector) {
        // Other detected types return no section at all, so no menu is shown.
        if (element.dataDetector->type != "address")
            return {};
        // If `addContact` cannot be used, removeUnavailableItems also takes away the line that
        // would then come first.
        return { { T::rootMenu,
            m_lists.removeUnavailableItems({ T::addContact, T::separatorLine, T::showOnMap, T::showDirections }, m_tab) } };
    }

    auto target = targetURL(element);
    ContextualMenuSections sections;
    CommandList items;
    // The list arrives with its separators cleaned up, but entries that do not fit the element are
    // dropped inside the loop, which can bring lines together again. Hence the use of appendLine.
    for (auto entry : m_lists.removeUnavailableItems(m_lists.contextualMenuItems(T::rootMenu), m_tab)) {
        if (entry.isSubmenu()) {
            auto submenu = contextualSubmenuItems(entry, element);
            // For a linked image, `readNow`, `photoMenu`, `download` with only `savePhotoAlbum`
            // left in the submenu gives `readNow`, line, `savePhotoAlbum`, line, `download`. A
            // submenu without entries matches neither branch and adds nothing.
            if (submenu.size() == 1) {
                // A submenu with one entry shows it in place, set apart by lines.
                appendLine(items);
                items.push_back(submenu.front());
                items.push_back(T::separatorLine);
            } else if (submenu.size() > 1) {
                items.push_back(entry);
                sections.insert_or_assign(entry, std::move(submenu));
            }
        } else if (entry == T::separatorLine) {
            // Only lines are carried over. A plain `separator` is in no command table, so
            // fitsElement rejects it.
            appendLine(items);
        } else if (fitsElement(entry, element)) {
            std::ranges::copy(expandMenuItem(entry, target, isVideo(element), m_canOpenURL), std::back_inserter(items));
        }
    }
    trimOneLineAtEachEnd(items);

    // A menu of one submenu shows that submenu's entries at the top level.
    if (items.size() == 1 && items.front().isSubmenu())
        items = sections[items.front()];
    // Tested after a lone submenu has been lifted to the top, so its entries count. `sharesheet`
    // alone becomes `sharesheet`, `downloadVideo`, and an empty menu becomes `downloadVideo`.
    if (element.videoURL && (items.empty() || items == CommandList { T::sharesheet }))
        items.push_back(T::downloadVideo);
    if (element.hasButton) {
        auto click = m_lists.removeUnavailableItems({ T::autoClickButton }, m_tab);
        // The click command goes first, with a line only if something follows: `openInTab` becomes
        // `autoClickButton`, line, `openInTab`, while an empty menu becomes `autoClickButton`
        // alone.
        if (!click.empty()) {
            items.insert(items.begin(), click.front());
            if (items.size() >= 2)
                items.insert(items.begin() + 1, T::separatorLine);
        }
    }
    // Written last and even when empty. It replaces a section stored under the same key if the
    // root group names the root menu as a submenu.
    sections.insert_or_assign(T::rootMenu, std::move(items));
    return sections;
}

// Entries that are submenus themselves are skipped, so a group that names itself or its parent
// cannot cause recursion. The size of the result decides how the caller shows the submenu, so
// lines are trimmed before returning: one command between two lines counts as one entry.
CommandList ContextualMenu::contextualSubmenuItems(ToolbarItemType menu, const PageElement& element) const
{
    auto target = targetURL(element);
    CommandList items;
    for (auto entry : m_lists.removeUnavailableItems(m_lists.contextualMenuItems(menu), m_tab)) {
        if (entry == T::separatorLine)
            appendLine(items);
        else if (!entry.isSubmenu() && fitsElement(entry, element))
            std::ranges::copy(expandMenuItem(entry, target, isVideo(element), m_canOpenURL), std::back_inserter(items));
    }
    trimOneLineAtEachEnd(items);
    return items;
}

} // namespace vu
