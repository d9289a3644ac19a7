/*
 * Finds out what page element a menu is wanted for, waits briefly and shows the fitting commands
 * in a popover. pageMenuCheck asks for leave and queries the page; a usable reply waits in
 * m_contextualMenuItems while m_contextualMenuTimer runs, then passes through showPageMenu, which
 * unwraps its addresses, to presentPageMenu, which builds the menu. Data detector links take one
 * more asynchronous step in between. Until the timer fires, cancelPendingPageMenu can stop the
 * waiting menu. The callbacks hold the tab weakly and do nothing once it is gone.
 */
#include "browser/tab/BrowserTabView.h"

#include "foundation/url/AddressText.h"
#include "foundation/url/AppSchemes.h"
#include "users/ContainerFilePaths.h"
#include "browser/tab/BrowserTabController.h"
#include "ui/shell/ResponderLookup.h"
#include "platform/runloop/RunLoop.h"
#include "screens/tabs/BrowserPreviewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "ui/tables/ContextualMenuViewController.h"
#include "users/Settings.h"
#include "users/User.h"

namespace vu {

namespace {

// How long a reply waits before its menu shows; longer while page content can be dragged, so
// that a drag can begin first.
constexpr double kShowDelay = 0.3;
constexpr double kShowDelayWithDragging = 1.05;

// A missing key, an empty value and text that makes no address all give nothing, so callers need
// not tell them apart.
std::optional<platform::URL> unwrappedURL(const BrowserTabView::ElementReply& reply, const std::string& key)
{
    auto found = reply.find(key);
    if (found == reply.end() || found->second.empty())
        return std::nullopt;
    auto address = platform::URL::create(found->second);
    if (!address)
        return std::nullopt;
    return unwrapAppSchemeURL(*address);
}

// A menu may sit inside a navigation controller, so that one's top controller is examined instead.
// A null presenter, or one that presents nothing, ends in false because dynamic_cast passes null
// through.
bool presentsContextualMenu(const platform::ViewController* presenter)
{
    auto* presented = presenter ? presenter->presentedViewController() : nullptr;
    if (auto* navigation = dynamic_cast<platform::NavigationController*>(presented))
        presented = navigation->topViewController();
    return dynamic_cast<ContextualMenuViewController*>(presented) != nullptr;
}

} // namespace

bool BrowserTabView::isContextualMenuShown() const
{
    // The page menu comes from the first controller up from the tab, the window's menus from
    // its browser controller: in a window they are one.
    auto controller = browserController();
    return presentsContextualMenu(firstViewController(*this))
        || presentsContextualMenu(controller ? controller->presentingViewController() : nullptr);
}

void BrowserTabView::cancelPendingPageMenu()
{
    m_contextualMenuItems.reset();
    m_contextualMenuInitTimer.reset();
    m_contextualMenuTimer.reset();
    m_pagePreview.reset();
}

void BrowserTabView::pageMenuCheck()
{
    std::weak_ptr<BrowserTabView> weak = weakTab();
    contextMenuAllowed([weak](bool allowed) {
        auto tab = weak.lock();
        if (!tab)
            return;
        bool started = tab->queryPageMenuItems(allowed, [weak](platform::Expected<platform::Value> reply) {
            if (auto tab = weak.lock())
                tab->receivePageMenuReply(reply);
        });
        // The older reply is dropped once a new query has started; a refused query leaves it
        // waiting. This relies on the new reply arriving after the query call has returned, as one
        // delivered inside the call would be cleared here too.
        if (started)
            tab->m_contextualMenuItems.reset();
    });
}

void BrowserTabView::receivePageMenuReply(const platform::Expected<platform::Value>& reply)
{
    auto element = elementReply(reply);
    if (!element)
        return;
    // One non-empty value among these keys is enough for a menu; a reply without any of them is
    // dropped.
    for (const char* key : { "linkURL", "imageURL", "videoURL", "buttonPath" }) {
        auto found = element->find(key);
        if (found != element->end() && !found->second.empty()) {
            // The whole reply is moved away, so the loop must not look into it again and the
            // method returns at once.
            schedulePageMenu(std::move(*element));
            return;
        }
    }
}

// A newer reply replaces the waiting one together with its timer, so the delay starts over.
void BrowserTabView::schedulePageMenu(ElementReply reply)
{
    m_contextualMenuInitTimer.reset();
    m_contextualMenuItems = std::move(reply);
    auto* owner = user();
    double delay = owner && owner->settings().boolForKey("supportDragForBrowser") ? kShowDelayWithDragging : kShowDelay;
    std::weak_ptr<BrowserTabView> weak = weakTab();
    m_contextualMenuTimer = platform::RunLoop::main().scheduleTimer(platform::RunLoop::Duration(delay), [weak] {
        auto tab = weak.lock();
        if (!tab)
            return;
        // Moved into a local, the timer object lives until this callback ends, whatever happens to
        // the member meanwhile.
        auto fired = std::move(tab->m_contextualMenuTimer);
        if (!tab->m_contextualMenuItems)
            return;
        auto pending = std::move(*tab->m_contextualMenuItems);
        // Moving the value out leaves the optional itself set, so without this reset an emptied
        // reply would still look pending.
        tab->m_contextualMenuItems.reset();
        tab->showPageMenu(pending, std::nullopt);
    });
}

// Nothing is shown while the presenter already presents something. An address given by the caller
// goes before the reply's own "linkURL", which is used when there is none or it unwraps to
// nothing.
void BrowserTabView::showPageMenu(const ElementReply& reply, std::optional<platform::URL> address)
{
    auto* presenter = firstViewController(*this);
    if (!presenter || presenter->presentedViewController())
        return;
    auto video = unwrappedURL(reply, "videoURL");
    auto image = unwrappedURL(reply, "imageURL");
    std::optional<platform::URL> link;
    if (address)
        link = unwrapAppSchemeURL(*address);
    if (!link)
        link = unwrappedURL(reply, "linkURL");
    std::optional<std::string> buttonPath;
    if (auto found = reply.find("buttonPath"); found != reply.end() && !found->second.empty())
        buttonPath = found->second;

    // These links need their type and text looked up first. The callback keeps its own copies of
    // the addresses, because the reply may be gone when the answer comes.
    if (link && link->scheme().value_or("").starts_with("x-apple")) {
        std::weak_ptr<BrowserTabView> weak = weakTab();
        dataDetectorInfo(link->resourceSpecifier(),
            [weak, link, image, video, buttonPath](std::string type, std::string text) {
                if (auto tab = weak.lock())
                    tab->presentPageMenu(std::make_pair(std::move(type), std::move(text)), link, image, video, buttonPath);
            });
        return;
    }
    presentPageMenu(std::nullopt, link, image, video, buttonPath);
}

void BrowserTabView::presentPageMenu(std::optional<std::pair<std::string, std::string>> dataDetector,
    const std::optional<platform::URL>& link, const std::optional<platform::URL>& image,
    const std::optional<platform::URL>& video, const std::optional<std::string>& buttonPath)
{
    auto sections = contextualMenuSections(link, image, video, dataDetector, buttonPath.has_value());
    auto root = sections.find(ToolbarItemType::rootMenu);
    if (root == sections.end() || root->second.empty())
        return;
    // Looked up afresh, since the answer for a data detector link can arrive after the view
    // hierarchy has changed.
    auto* presenter = firstViewController(*this);
    if (!presenter || !m_webView)
        return;

    std::string title;
    auto* owner = user();
    // The title comes from the first of link, image and video that is there, and from the button's
    // path when none is.
    if (auto shown = link ? link : image ? image : video) {
        auto mode = idnDisplayModeFromSetting(owner ? owner->settings().displayIDN2() : 2);
        title = urlDisplayString(fileURLForCurrentContainer(*shown, owner), mode);
    } else if (buttonPath) {
        // The text after the last separator is the title: "a§§§b§§§OK" gives "OK", and a path
        // without one is shown whole. The length is taken from the literal because it counts
        // bytes, not characters.
        auto separator = buttonPath->rfind("§§§");
        title = separator == std::string::npos ? *buttonPath : buttonPath->substr(separator + std::string_view("§§§").size());
    }

    ContextualMenuViewController::Items items;
    for (const auto& [kind, commands] : sections)
        items.emplace(kind, commands);
    std::weak_ptr<BrowserTabView> weak = weakTab();
    auto menu = std::make_shared<ContextualMenuViewController>(std::move(items), std::move(title),
        ToolbarItemType::rootMenu, [weak, link, image, video, buttonPath](ToolbarItemType command) {
            auto tab = weak.lock();
            auto controller = tab ? tab->browserController() : nullptr;
            if (controller)
                controller->performLinkAction(
                    command, link, image, video, tab->m_touchPoint, tab->isPrivate(), buttonPath);
        });
    // Committing the preview opens its page here; the preview's own tab goes with the menu.
    if (auto preview = std::dynamic_pointer_cast<BrowserPreviewController>(std::exchange(m_pagePreview, nullptr))) {
        // The callback copies the address rather than holding the preview, so it does not keep the
        // preview alive.
        menu->setPreview(preview, [weak, address = preview->url()] {
            if (auto tab = weak.lock())
                tab->loadURL(address);
        });
    }
    presentAsPopover(*menu, m_webView, *presenter, m_touchPoint.value_or(platform::Point {}));
}

} // namespace vu
