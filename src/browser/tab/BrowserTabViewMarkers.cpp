// The page tools that live in the app's page scripts ("textmarker", "hideelements", "links"):
// text markers, element hiding, auto-click and the selection tools. Every call runs in the app's
// client world, in the main frame unless an auto-click path names a sub-frame; every text in a
// call goes in as a string literal, so no stored or page-made text can end its argument.

#include "foundation/url/AddressText.h"
#include "foundation/url/SameSite.h"
#include "browser/tab/BrowserTabController.h"
#include "browser/tab/BrowserTabView.h"
#include "ui/shell/TabServices.h"
#include "models/siterules/AutoClickManager.h"
#include "models/siterules/TextMarkerManager.h"
#include "foundation/text/JavaScriptLiteral.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "ui/tables/ViewControllerPresentation.h"
#include "users/Settings.h"
#include "users/User.h"

#include <charconv>
#include <cmath>

namespace vu {

namespace {

constexpr double kMarkerRetryDelay = 0.5;
// The bar belongs to the prefix, so its length, 7, is the offset at which a path's frame index
// begins.
constexpr std::string_view kFramePathPrefix = "IFRAME|";

const platform::ContentWorld& clientWorld()
{
    static const auto world = platform::ContentWorld::defaultClient();
    return world;
}

std::optional<std::int64_t> integerResult(const platform::Expected<platform::Value>& result)
{
    if (!result || result->type() != platform::Value::Type::Integer)
        return std::nullopt;
    return result->integerValue();
}

// An empty string still counts as text. storingMarkers depends on that difference: empty text
// reaches the marker store, while a failed script leaves the store as it was.
std::optional<std::string> textResult(const platform::Expected<platform::Value>& result)
{
    if (!result || !result->string())
        return std::nullopt;
    return *result->string();
}

// "IFRAME|<index>:<path>": the index and the inner path; nothing for a path of the main frame.
std::optional<std::pair<long, std::string>> framePath(std::string_view path)
{
    // Traced for "IFRAME|2:a:b": the first colon is at offset 8, the number is the one character
    // from offset 7, and what follows that colon, "a:b", is the inner path, later colons included.
    if (!path.starts_with("IFRAME"))
        return std::nullopt;
    auto colon = path.find(':');
    // A colon before offset 7, as in "IFRAME:a", leaves no room for an index and would make the
    // length computed below wrap around.
    if (colon == std::string_view::npos || colon < kFramePathPrefix.size())
        return std::nullopt;
    auto number = path.substr(kFramePathPrefix.size(), colon - kFramePathPrefix.size());
    // std::from_chars takes a minus sign but no plus sign, so a leading plus is dropped first.
    if (number.starts_with('+'))
        number.remove_prefix(1);
    long index = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), index);
    // Parsing has to use up the whole number: "2x" stops early, and a value too large for long
    // sets the error. A negative index does pass here; runAutoClick turns it away with its range
    // test.
    if (number.empty() || error != std::errc() || end != number.data() + number.size())
        return std::nullopt;
    return std::pair { index, std::string(path.substr(colon + 1)) };
}

} // namespace

// Sends the markers stored for the current address to the page. A boolean true from the script
// counts as success; an error, false or another type leads to one more attempt, whose own result
// is not looked at, so the page gets the call at most twice.
void BrowserTabView::restoreTextMarkers()
{
    auto* owner = user();
    auto address = url();
    if (!owner || !address)
        return;
    auto markers = owner->textMarkers().markers(&*address);
    if (!markers || markers->empty())
        return;
    auto call = TextMarkerManager::restoreScript(*markers);
    std::weak_ptr<BrowserTabView> weak = weakTab();
    evaluateJavaScript(call, std::nullopt, clientWorld(), [weak, call](platform::Expected<platform::Value> result) {
        if (result && result->type() == platform::Value::Type::Boolean && result->boolValue())
            return;
        // The page may not be ready yet: once more a little later.
        if (auto tab = weak.lock()) {
            tab->scheduleAfterDelay(kMarkerRetryDelay,
                [call](BrowserTabView& later) { later.evaluateJavaScript(call, std::nullopt, clientWorld()); });
        }
    });
}

// Makes the completion shared by addTextMarker and both branches of removeTextMarkers. The tab,
// its user and its address are read when the script has answered, not when it was started; if the
// tab or user is gone or the answer is no text, the store is left alone.
BrowserTabView::JavaScriptCompletion BrowserTabView::storingMarkers()
{
    // The page's markers as the script reports them, for the address the tab shows by then.
    return [weak = weakTab()](platform::Expected<platform::Value> result) {
        auto tab = weak.lock();
        auto markers = textResult(result);
        if (!tab || !markers || !tab->user())
            return;
        auto address = tab->url();
        tab->user()->textMarkers().setMarkers(*markers, address ? &*address : nullptr);
    };
}

void BrowserTabView::addTextMarker(std::string_view colour)
{
    evaluateJavaScript(javaScriptCall("addTextMarker", { colour }), std::nullopt, clientWorld(), storingMarkers());
}

// With all set, the stored entry goes first and the page's markers second; otherwise the page
// drops those at the selection. In both cases the script's answer is then stored through
// storingMarkers.
void BrowserTabView::removeTextMarkers(bool all)
{
    auto store = storingMarkers();
    if (!all) {
        evaluateJavaScript("removeTextMarkersAtSelection()", std::nullopt, clientWorld(), store);
        return;
    }
    if (auto* owner = user(); owner && url()) {
        auto& markers = owner->textMarkers();
        // Only the entry of exactly this page's pattern; removing it marks the store changed.
        if (auto index = markers.indexOfFilter(urlPagePattern(*url())))
            markers.removeItem(*index);
    }
    evaluateJavaScript("removeAllTextMarkers()", std::nullopt, clientWorld(), store);
}

// The paths go in one call, joined by semicolons: "a" and "b" become "a;b". Nothing from the
// lookup means no call, while an empty list still makes one, with an empty argument.
void BrowserTabView::applyHiddenElements()
{
    auto* owner = user();
    auto address = url();
    if (!owner || !address)
        return;
    auto paths = TabServices::current().hiddenElementPaths(*owner, *address);
    if (!paths)
        return;
    std::string joined;
    for (const auto& path : *paths) {
        if (!joined.empty())
            joined += ';';
        joined += path;
    }
    evaluateJavaScript(javaScriptCall("hideElementAtPaths", { joined }), std::nullopt, clientWorld());
}

void BrowserTabView::showAllHiddenElements()
{
    evaluateJavaScript("showAllHiddenElements()", std::nullopt, clientWorld());
    if (auto* owner = user(); owner && url())
        TabServices::current().removeHiddenElements(*owner, *url());
}

// Begins the hiding sequence. The script prepares the elements at the touched point and answers
// with a count; above zero it opens the panel, which previews levels and ends in
// hideSelectedElement or resetElementHiding. The count travels along because the scripts of both
// endings take it.
void BrowserTabView::startElementHiding()
{
    auto point = touchPointInPage();
    if (!point)
        return;
    // Fractions are cut toward zero, 120.9 to 120, and the whole-number type keeps std::to_string
    // from writing decimals into the call.
    auto x = static_cast<long long>(std::trunc(point->x));
    auto y = static_cast<long long>(std::trunc(point->y));
    std::weak_ptr<BrowserTabView> weak = weakTab();
    evaluateJavaScript("setupElementsForHiding(" + std::to_string(x) + "," + std::to_string(y) + ")", std::nullopt,
        clientWorld(), [weak](platform::Expected<platform::Value> result) {
            auto count = integerResult(result);
            auto tab = weak.lock();
            if (tab && count && *count > 0)
                tab->showElementHidingPanel(static_cast<int>(*count));
        });
}

void BrowserTabView::showElementHidingPanel(int count)
{
    auto* owner = user();
    auto scope = owner ? owner->settings().hideElementsMode() : HideElementType::page;
    std::weak_ptr<BrowserTabView> weak = weakTab();
    TabServices::HideElementPanelHandlers handlers;
    handlers.select = [weak](int level) {
        if (auto tab = weak.lock())
            tab->previewElementHiding(level);
    };
    handlers.finished = [weak, count](HideElementType chosen, int level) {
        auto tab = weak.lock();
        if (!tab)
            return;
        // The value off means that nothing is to be hidden: the page is reset, and neither the
        // mode nor an element is stored.
        if (chosen == HideElementType::off) {
            tab->resetElementHiding(count);
            return;
        }
        if (auto* person = tab->user())
            person->settings().setValue(platform::Value(static_cast<std::int64_t>(chosen)), "hideElementsMode");
        tab->hideSelectedElement(level, count, chosen);
    };
    auto panel = TabServices::current().makeHideElementSelectionController(0, count, scope, std::move(handlers));
    // With no panel to finish the sequence, the page's preparation is undone here.
    if (!panel) {
        resetElementHiding(count);
        return;
    }
    auto controller = browserController();
    if (!controller)
        return;
    if (auto* presenter = controller->presentingViewController())
        presentAsPopover(*panel, std::static_pointer_cast<platform::View>(sharedView()), *presenter, m_touchPoint.value_or(platform::Point {}));
    // Level 0 is previewed at once instead of waiting for a first select from the panel.
    evaluateJavaScript("showElementForHiding(0)", std::nullopt, clientWorld());
}

void BrowserTabView::previewElementHiding(int level)
{
    evaluateJavaScript("showElementForHiding(" + std::to_string(level) + ")", std::nullopt, clientWorld());
}

void BrowserTabView::resetElementHiding(int count)
{
    evaluateJavaScript("resetElementsForHiding(" + std::to_string(count) + ")", std::nullopt, clientWorld());
}

// The page hides the element first, and the rule is stored when its answer arrives. The scope is
// the one picked in the panel, but user and address are those the tab has at that later time.
void BrowserTabView::hideSelectedElement(int level, int count, HideElementType scope)
{
    std::weak_ptr<BrowserTabView> weak = weakTab();
    evaluateJavaScript("hideElement(" + std::to_string(level) + "," + std::to_string(count) + ")", std::nullopt,
        clientWorld(), [weak, scope](platform::Expected<platform::Value> result) {
            auto tab = weak.lock();
            if (!tab || !tab->user())
                return;
            if (auto address = tab->url())
                TabServices::current().addHiddenElement(*tab->user(), textResult(result), *address, scope);
        });
}

void BrowserTabView::runAutoClick()
{
    auto* owner = user();
    auto address = url();
    if (!owner || !address)
        return;
    auto paths = owner->autoClick().elements(&*address);
    if (!paths)
        return;
    // The index is compared as a signed long, so a negative one fails the test instead of turning
    // into a huge size. With three entries in m_allFrames, "IFRAME|2:a" sends "a" to the frame at
    // index 2, while "IFRAME|3:a" goes whole to the main frame.
    for (const auto& path : *paths) {
        std::optional<platform::FrameInfo> frame;
        std::string_view elementPath = path;
        // A path inside a sub-frame goes to that frame; one that names no known frame goes whole
        // to the main frame (index 0 is the main frame itself).
        if (auto inner = framePath(path); inner && inner->first >= 1 && inner->first < static_cast<long>(m_allFrames.size())) {
            frame = m_allFrames[static_cast<std::size_t>(inner->first)];
            evaluateJavaScript(javaScriptCall("clickButtonAtPaths", { inner->second }), frame, clientWorld());
            continue;
        }
        evaluateJavaScript(javaScriptCall("clickButtonAtPaths", { elementPath }), std::nullopt, clientWorld());
    }
}

// Without text the pasteboard is emptied, so an older copy does not stay behind. The callback
// needs no tab and works after the tab is gone.
void BrowserTabView::copySelection()
{
    evaluateJavaScript("getTextSelection()", std::nullopt, clientWorld(), [](platform::Expected<platform::Value> result) {
        auto& pasteboard = platform::Pasteboard::general();
        if (auto text = textResult(result))
            pasteboard.setString(*text);
        else
            pasteboard.clear();
    });
}

// Copying waits for the script's completion, because the selection has to exist before
// copySelection reads it. The script's own result is ignored, so a failed selection still leads to
// the copy.
void BrowserTabView::selectTextBlock(bool copy)
{
    std::weak_ptr<BrowserTabView> weak = weakTab();
    evaluateJavaScript("selectTextBlock()", std::nullopt, clientWorld(), [weak, copy](platform::Expected<platform::Value>) {
        if (auto tab = weak.lock(); tab && copy)
            tab->copySelection();
    });
}

void BrowserTabView::selectAllText(bool copy)
{
    std::weak_ptr<BrowserTabView> weak = weakTab();
    evaluateJavaScript("document.execCommand('selectAll');", std::nullopt, clientWorld(),
        [weak, copy](platform::Expected<platform::Value>) {
            if (auto tab = weak.lock(); tab && copy)
                tab->copySelection();
        });
}

void BrowserTabView::textSelection(std::function<void(std::optional<std::string>)> completion)
{
    evaluateJavaScript("getTextSelection()", std::nullopt, clientWorld(),
        [completion = std::move(completion)](platform::Expected<platform::Value> result) { completion(textResult(result)); });
}

// The list is all or nothing: one element that is no dictionary, or one value that is no text,
// gives the caller an empty list in place of a partial one.
void BrowserTabView::allLinks(std::function<void(LinkList)> completion)
{
    evaluateJavaScript("getAllLinks()", std::nullopt, clientWorld(),
        [completion = std::move(completion)](platform::Expected<platform::Value> result) {
            LinkList links;
            const auto* array = result ? result->array() : nullptr;
            if (!array) {
                completion({});
                return;
            }
            for (const auto& element : *array) {
                const auto* dictionary = element.dictionary();
                if (!dictionary) {
                    completion({});
                    return;
                }
                std::map<std::string, std::string> link;
                for (const auto& [key, value] : *dictionary) {
                    if (!value.string()) {
                        completion({});
                        return;
                    }
                    link.emplace(key, *value.string());
                }
                links.push_back(std::move(link));
            }
            completion(std::move(links));
        });
}

// Returns the addresses that have a scheme and belong to another site than the page, spelled as
// the script gave them, with order and duplicates kept.
std::vector<std::string> BrowserTabView::foreignResources(const platform::URL& page, const platform::Expected<platform::Value>& outcome)
{
    std::vector<std::string> foreign;
    const auto* array = outcome ? outcome->array() : nullptr;
    if (!array)
        return foreign;
    // Checked in a pass of its own: a single entry that is no text voids the whole list, and the
    // second loop can then read the entries without a test.
    for (const auto& element : *array) {
        if (!element.string())
            return {};
    }
    for (const auto& element : *array) {
        auto address = platform::URL::create(*element.string());
        if (address && address->scheme() && !isSameSite(*address, &page))
            foreign.push_back(*element.string());
    }
    return foreign;
}

void BrowserTabView::performCommandWithText(std::string_view text, ToolbarItemType command)
{
    auto address = makeURLFromText(text);
    if (!address)
        return;
    if (auto controller = browserController()) {
        TabActionArguments arguments;
        arguments.address = *address;
        controller->performAction(command, std::move(arguments));
    }
}

} // namespace vu
