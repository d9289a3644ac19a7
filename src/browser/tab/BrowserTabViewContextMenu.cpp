/*
 * Turns a long press in the web view into the tab's own menu. The engine's request first passes
 * contextMenuAllowed, then the page is queried for what lies under the finger, and
 * deliverContextMenu answers the engine with an empty configuration and schedules the page menu.
 * For links the system's data detectors made, a lookup runs before that menu is scheduled.
 * contextualMenuSections chooses the commands for an element, and makeElementMenu builds the menu
 * from them. Much of this happens in later callbacks, so they hold the tab weakly, and the pending
 * items, the preview and the detector result wait in members between the steps.
 */
#include "browser/tab/BrowserTabView.h"

#include "foundation/url/AddressText.h"
#include "foundation/url/AppSchemes.h"
#include "browser/tab/BrowserTabController.h"
#include "models/commands/CommandState.h"
#include "platform/foundation/ASCIIText.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/Action.h"
#include "platform/ui/Application.h"
#include "platform/ui/ContextMenuConfiguration.h"
#include "platform/ui/Menu.h"
#include "screens/tabs/BrowserPreviewController.h"
#include "users/Settings.h"
#include "users/User.h"
#include "users/commandlists/CommandLists.h"

#include <charconv>

namespace vu {

namespace {

// A long press this soon after a finger was lifted is the tail of a tap.
constexpr double kTouchUpQuietTime = 0.2;

// Seconds since the reference date; meaningful only against a timestamp taken on the same scale,
// such as m_touchUpTimestamp.
double now() { return platform::currentClock().now().timeIntervalSinceReferenceDate(); }

// Missing, empty and unparsable text all give nullopt, so the caller has a single case for "no
// link".
std::optional<platform::URL> unwrappedURL(const std::optional<std::string>& text)
{
    if (!text || text->empty())
        return std::nullopt;
    auto address = platform::URL::create(*text);
    if (!address)
        return std::nullopt;
    return unwrapAppSchemeURL(*address);
}

// No reply and a missing key look the same to the caller, but a key with empty text returns that
// empty text.
std::optional<std::string> replyValue(const std::optional<BrowserTabView::ElementReply>& reply, std::string_view key)
{
    if (!reply)
        return std::nullopt;
    auto found = reply->find(std::string(key));
    if (found == reply->end())
        return std::nullopt;
    return found->second;
}

// Takes the whole text or nothing: "12.5" gives 12.5, while "12px" and an empty text give nullopt.
// The decimal sign is the point whatever the locale.
std::optional<double> readNumber(std::string_view text)
{
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<long long> readInteger(std::string_view text)
{
    // std::from_chars does not accept a leading plus, so it is cut off first: "+7" gives 7. A lone
    // "+" leaves an empty text, which the check below refuses.
    if (text.starts_with('+'))
        text.remove_prefix(1);
    long long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Empty parts are kept: two tabs in a row give an empty part between them, and an empty text gives
// one empty part. The parts are views, so the text passed in has to outlive them.
std::vector<std::string_view> splitAtTabs(std::string_view text)
{
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        auto end = text.find('\t', start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

// Tells which entries of the root list open a list of their own. makeElementMenu goes one level
// deep: inside a submenu even these kinds become plain actions.
bool isSubmenuKind(ToolbarItemType command)
{
    switch (command) {
    case ToolbarItemType::rootMenu:
    case ToolbarItemType::sharingMenu:
    case ToolbarItemType::otherMenu:
    case ToolbarItemType::saveMenu:
    case ToolbarItemType::screenshotMenu:
    case ToolbarItemType::photoMenu:
    case ToolbarItemType::addToMenu:
    case ToolbarItemType::openInMenu:
    case ToolbarItemType::deleteMenu:
        return true;
    default:
        return false;
    }
}

} // namespace

// All or nothing: one value that is not a string discards the whole reply. A failed script and a
// result that is no dictionary give nullopt too, but an empty dictionary gives an empty reply.
std::optional<BrowserTabView::ElementReply> BrowserTabView::elementReply(const platform::Expected<platform::Value>& reply)
{
    const auto* fields = reply ? reply->dictionary() : nullptr;
    if (!fields)
        return std::nullopt;
    ElementReply element;
    for (const auto& [key, value] : *fields) {
        if (!value.string())
            return std::nullopt;
        element.emplace(key, *value.string());
    }
    return element;
}

// When the reply says the point lies in a frame, asks that frame again with coordinates relative
// to it. The "iframeData" value has four parts split by tabs: the frame's address, its x and y
// offsets, and its index in m_allFrames. Whenever the frame cannot be determined, the first reply
// is passed on unchanged, so the caller gets an answer on these paths too.
void BrowserTabView::followFrameQuery(
    platform::Expected<platform::Value> reply, double x, double y, ElementReplyCompletion completion)
{
    auto element = elementReply(reply);
    auto frameData = replyValue(element, "iframeData");
    if (!frameData)
        return completion(std::move(reply));
    auto parts = splitAtTabs(*frameData);
    if (parts.size() != 4)
        return completion(std::move(reply));
    // An unreadable offset counts as 0. With x at 120 and an offset of 100.5 the difference is
    // 19.5, and the cast in the script below makes it 19.
    double frameX = readNumber(parts[1]).value_or(0);
    double frameY = readNumber(parts[2]).value_or(0);
    auto index = readInteger(parts[3]);

    std::optional<platform::FrameInfo> frame;
    // An index within the list decides alone, and if its slot is empty the search ends. Only a
    // missing, negative or too large index leads to the comparison by address, where the first
    // match wins. The size is cast to a signed type so that a negative index is compared as such.
    if (index && *index >= 0 && *index < static_cast<long long>(m_allFrames.size())) {
        frame = m_allFrames[static_cast<std::size_t>(*index)];
        if (!frame)
            return completion(std::move(reply));
    } else {
        for (const auto& known : m_allFrames) {
            if (known && known->request.url().absoluteString() == parts[0]) {
                frame = known;
                break;
            }
        }
        if (!frame)
            return completion(std::move(reply));
    }
    // The frame argument is made of the number only: nothing of the page reaches the call.
    auto script = "contextualMenuItemsAt(" + std::to_string(static_cast<long long>(x - frameX)) + ","
        + std::to_string(static_cast<long long>(y - frameY)) + ",'IFRAME|" + std::to_string(index.value_or(-1)) + ":')";
    // Runs in the same script world that the "contextualmenu" bundle script is added to. An error
    // from the frame is passed on as it is, without falling back to the first reply.
    evaluateJavaScript(std::move(script), std::move(frame), platform::ContentWorld::defaultClient(),
        [completion = std::move(completion)](platform::Expected<platform::Value> inner) { completion(std::move(inner)); });
}

// The completion may run before this method returns; only a start page has to be asked by script
// first. Callers must cope with both.
void BrowserTabView::contextMenuAllowed(std::function<void(bool)> completion)
{
    auto controller = browserController();
    if (!superview() || isHidden() || !controller || controller->keyboardIsOpen() || controller->isAddressEntryShown())
        return completion(false);
    // A finger lifted at 10.0 blocks a press at 10.15, but not one at 10.3.
    if (now() - m_touchUpTimestamp < kTouchUpQuietTime)
        return completion(false);
    auto address = url();
    if (!address || address->scheme() != "quickstarter")
        return completion(true);
    // The start page in edit mode keeps long presses for moving its tiles.
    evaluateJavaScript("editMode", std::nullopt, platform::ContentWorld::page(),
        [completion = std::move(completion)](platform::Expected<platform::Value> result) {
            // Only a real boolean true refuses the menu. A script error or a value of another type
            // allows it.
            completion(!(result && result->isBoolean() && result->boolValue()));
        });
}

ContextualMenuSections BrowserTabView::contextualMenuSections(const std::optional<platform::URL>& link,
    const std::optional<platform::URL>& image, const std::optional<platform::URL>& video,
    const std::optional<std::pair<std::string, std::string>>& dataDetector, bool hasButton)
{
    // Stored before the check for a user, so a call without a detector result also clears the one
    // left by an earlier element.
    m_dataDetector = dataDetector;
    auto* owner = user();
    if (!owner)
        return {};
    PageElement element;
    element.linkURL = link;
    element.imageURL = image;
    element.videoURL = video;
    element.isMailLink = link && link->scheme() == "mailto";
    if (dataDetector)
        element.dataDetector = PageElement::DataDetectorResult { dataDetector->first, dataDetector->second };
    element.hasButton = hasButton;
    CommandLists lists(owner->settings());
    TabCommandAvailability availability(this);
    ContextualMenu menu(lists, availability,
        [](std::string_view address) { return platform::Application::shared().canOpenURL(std::string(address)); });
    return menu.contextualMenuSections(element);
}

// Separators do not become entries: each closes the run before it as an inline group, and what
// follows the last one stays directly in the menu. A, separator, B, C gives a group with A, then B
// and C. Null means there is nothing to show.
std::shared_ptr<platform::Menu> BrowserTabView::makeElementMenu(const ContextualMenuSections& sections,
    const std::string& title, const std::optional<platform::URL>& link, const std::optional<platform::URL>& image,
    const std::optional<platform::URL>& video, const std::optional<std::string>& buttonPath)
{
    auto root = sections.find(ToolbarItemType::rootMenu);
    if (root == sections.end() || root->second.empty())
        return nullptr;
    std::weak_ptr<BrowserTabView> weak = weakTab();
    // The action may be chosen long after this method has returned, so the addresses are captured
    // as copies and the tab weakly.
    auto makeAction = [&](ToolbarItemType command, std::optional<platform::Point> anchor) {
        return platform::Action::make(command.listTitle(), command.icon(), {},
            [weak, command, link, image, video, buttonPath, anchor](platform::Action&) {
                auto tab = weak.lock();
                auto controller = tab ? tab->browserController() : nullptr;
                if (controller)
                    controller->performLinkAction(command, link, image, video, anchor, std::nullopt, buttonPath);
            });
    };
    auto inlineGroup = [](platform::Menu::Children children) {
        return platform::Menu::make({}, std::move(children), {}, platform::kMenuDisplayInline);
    };
    auto submenuChildren = [&](ToolbarItemType kind) {
        platform::Menu::Children children;
        platform::Menu::Children group;
        auto list = sections.find(kind);
        if (list == sections.end())
            return children;
        for (auto command : list->second) {
            if (command == ToolbarItemType::separatorLine) {
                // Taking the run out leaves the group empty for the next one, and the check keeps
                // leading or doubled separators from adding empty groups.
                if (!group.empty())
                    children.push_back(inlineGroup(std::exchange(group, {})));
                continue;
            }
            // Submenu entries carry the touch point as it is while the menu is built; root entries
            // pass no anchor.
            group.push_back(makeAction(command, m_touchPoint));
        }
        children.insert(children.end(), group.begin(), group.end());
        return children;
    };

    platform::Menu::Children finished;
    platform::Menu::Children group;
    for (auto command : root->second) {
        if (command == ToolbarItemType::separatorLine) {
            if (!group.empty())
                finished.push_back(inlineGroup(std::exchange(group, {})));
        } else if (isSubmenuKind(command)) {
            auto children = submenuChildren(command);
            // A submenu whose list is missing or has no commands is left out, so no entry opens
            // onto nothing.
            if (!children.empty())
                group.push_back(platform::Menu::make(command.listTitle(), std::move(children), {}, 0, command.icon()));
        } else {
            group.push_back(makeAction(command, std::nullopt));
        }
    }
    finished.insert(finished.end(), group.begin(), group.end());
    if (finished.empty())
        return nullptr;
    return platform::Menu::make(title, std::move(finished));
}

void BrowserTabView::contextMenuConfigurationForElement(platform::WebView&, const platform::ContextMenuElementInfo& info,
    std::function<void(std::shared_ptr<platform::ContextMenuConfiguration>)> completion)
{
    auto* owner = user();
    std::shared_ptr<platform::ViewController> preview;
    if (owner && owner->settings().boolForKey("contextualMenuHasPreview") && info.linkURL) {
        auto link = unwrapAppSchemeURL(*info.linkURL);
        // The prefix covers both http and https; a link with another scheme, or none, gets no
        // preview. The test is made on the unwrapped address.
        if (link.scheme().value_or("").starts_with("http"))
            preview = std::make_shared<BrowserPreviewController>(link, m_isPrivate, owner);
    }
    std::weak_ptr<BrowserTabView> weak = weakTab();
    contextMenuAllowed([weak, info, preview, completion = std::move(completion)](bool allowed) mutable {
        auto tab = weak.lock();
        // The engine is still waiting, so it gets an empty answer even when the tab is gone.
        if (!tab)
            return completion(nullptr);
        tab->cancelPendingPageMenu();
        // One of the two roads below answers the engine, exactly once.
        auto answer = std::make_shared<decltype(completion)>(std::move(completion));
        // Both roads move from the same shared answer, so a false result has to mean that this
        // callback will never run.
        bool started = tab->queryPageMenuItems(allowed, [weak, info, allowed, preview, answer](platform::Expected<platform::Value> reply) {
            auto tab = weak.lock();
            if (!tab)
                return (*answer)(nullptr);
            tab->deliverContextMenu(info, allowed, elementReply(reply), preview, std::move(*answer));
        });
        if (!started)
            tab->deliverContextMenu(info, allowed, std::nullopt, preview, std::move(*answer));
    });
}

void BrowserTabView::deliverContextMenu(const platform::ContextMenuElementInfo& info, bool allowed,
    std::optional<ElementReply> reply, std::shared_ptr<platform::ViewController> preview,
    std::function<void(std::shared_ptr<platform::ContextMenuConfiguration>)> completion)
{
    std::optional<platform::URL> link;
    if (info.linkURL)
        link = unwrapAppSchemeURL(*info.linkURL);
    // The engine's own link takes precedence; the one the page script reported only fills in when
    // the engine names none.
    if (!link)
        link = unwrappedURL(replyValue(reply, "linkURL"));

    auto emptyConfiguration = std::make_shared<platform::ContextMenuConfiguration>();
    if (link && link->scheme().value_or("").starts_with("x-apple")) {
        // The engine needs its answer now; the tab's own menu follows once the lookup reports.
        completion(emptyConfiguration);
        std::weak_ptr<BrowserTabView> weak = weakTab();
        dataDetectorInfo(link->resourceSpecifier(), [weak, allowed, reply](std::string type, std::string text) {
            auto tab = weak.lock();
            if (!tab)
                return;
            // Set before the menu is scheduled, so the result is already in place by then. It is
            // kept even when this press may not show a menu.
            tab->m_dataDetector = std::make_pair(std::move(type), std::move(text));
            if (allowed)
                tab->schedulePageMenu(reply.value_or(ElementReply {}));
        });
        return;
    }

    // The engine shows nothing and the tab's own page menu follows, with the link's preview above
    // its entries when there is one: the desktop engine's menu has no room for a preview, and it
    // would come too late for the engine, which shows only a menu given while it asks.
    m_dataDetector.reset();
    // Comes before the check of allowed, because the engine needs its answer for a refused press
    // as well.
    completion(emptyConfiguration);
    if (!allowed)
        return;
    schedulePageMenu(reply.value_or(ElementReply {}));
    m_pagePreview = std::move(preview);
}

void BrowserTabView::contextMenuWillPresent(platform::WebView&)
{
    if (!m_contextualMenuItems)
        return;
    // The items are moved out before the pending menu is cancelled, so they stay at hand for
    // showPageMenu.
    auto pending = std::move(*m_contextualMenuItems);
    cancelPendingPageMenu();
    showPageMenu(pending, std::nullopt);
}

void BrowserTabView::contextMenuWillCommit(platform::WebView&, const platform::ContextMenuElementInfo& info)
{
    // Loads the address just as the engine gave it, without unwrapping; an element without a link
    // does nothing.
    if (info.linkURL)
        loadURL(*info.linkURL);
}

} // namespace vu
