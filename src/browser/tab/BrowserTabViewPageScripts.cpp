// The page tools that run after every load. Access keys, auto-click, text markers and hidden
// elements come with the tab's page tools; until then a load leaves the page as it is.

#include "browser/tab/BrowserTabView.h"

#include "addressbar/url/AddressText.h"
#include "browser/tab/BrowserTabController.h"
#include "foundation/rules/TextMarkerManager.h"
#include "foundation/text/JavaScriptLiteral.h"
#include "platform/ui/Pasteboard.h"
#include "users/User.h"

namespace vu {

void BrowserTabView::runAutoClick() { }

void BrowserTabView::restoreTextMarkers() { }

void BrowserTabView::applyHiddenElements() { }

// A failed script or a result that is no text reaches the caller as nothing; an empty string
// arrives as text.
void BrowserTabView::textSelection(std::function<void(std::optional<std::string>)> completion)
{
    evaluateJavaScript("getTextSelection()", std::nullopt, platform::ContentWorld::defaultClient(),
        [completion = std::move(completion)](platform::Expected<platform::Value> result) {
            const auto* text = result ? result->string() : nullptr;
            completion(text ? std::optional(*text) : std::nullopt);
        });
}

void BrowserTabView::performCommandWithText(const std::string& text, ToolbarItemType command)
{
    auto address = makeURLFromText(text);
    auto controller = browserController();
    if (address && controller)
        controller->performAction(command, { .address = address });
}

namespace {

// Shared by selectAllText and selectTextBlock. The selection is read in the completion of the
// select script, because it has to be made before it can be copied. That script's result is not
// examined, so with copy set a failure still leads to the reading step.
void selectThenCopy(BrowserTabView& tab, std::string selectScript, bool copy)
{
    std::weak_ptr<BrowserTabView> weak = tab.weakTab();
    tab.evaluateJavaScript(std::move(selectScript), std::nullopt, platform::ContentWorld::defaultClient(),
        [weak, copy](platform::Expected<platform::Value>) {
            auto tab = weak.lock();
            if (!tab || !copy)
                return;
            // When no text comes back the pasteboard is cleared, so an earlier copy does not
            // remain in it.
            tab->textSelection([](std::optional<std::string> text) {
                if (text)
                    platform::Pasteboard::general().setString(*text);
                else
                    platform::Pasteboard::general().clear();
            });
        });
}

// Completion step of addTextMarker and removeTextMarkers. The user and address are those the tab
// has when the script answers. Unless tab, user, address and text are all there, the store stays
// untouched; empty text counts as text and is passed on.
void storeMarkers(const std::weak_ptr<BrowserTabView>& weak, const platform::Expected<platform::Value>& result)
{
    auto tab = weak.lock();
    auto* owner = tab ? tab->user() : nullptr;
    auto address = tab ? tab->url() : std::nullopt;
    const auto* text = result ? result->string() : nullptr;
    if (owner && address && text)
        owner->textMarkers().setMarkers(*text, &*address);
}

} // namespace

void BrowserTabView::selectAllText(bool copy) { selectThenCopy(*this, "document.execCommand('selectAll');", copy); }

void BrowserTabView::selectTextBlock(bool copy) { selectThenCopy(*this, "selectTextBlock()", copy); }

void BrowserTabView::addTextMarker(const std::string& colour)
{
    std::weak_ptr<BrowserTabView> weak = weakTab();
    evaluateJavaScript(javaScriptCall("addTextMarker", { colour }), std::nullopt, platform::ContentWorld::defaultClient(),
        [weak](platform::Expected<platform::Value> result) { storeMarkers(weak, result); });
}

// Either script's answer goes to storeMarkers, so removal updates the store by the same route as
// adding a marker.
void BrowserTabView::removeTextMarkers(bool all)
{
    std::weak_ptr<BrowserTabView> weak = weakTab();
    evaluateJavaScript(all ? "removeAllTextMarkers()" : "removeTextMarkersAtSelection()", std::nullopt,
        platform::ContentWorld::defaultClient(), [weak](platform::Expected<platform::Value> result) { storeMarkers(weak, result); });
}

void BrowserTabView::startElementHiding()
{
    if (!m_touchPoint || !m_webView)
        return;
    auto& scroll = m_webView->scrollView();
    // Turns a point of the view into one of the page: the scroll offset is added, then the zoom
    // divided out. A touch at 100 with an offset of 300 and a zoom of 2 gives 200. The order
    // matters because the offset is measured in zoomed units; the cast cuts fractions.
    auto x = static_cast<long long>((m_touchPoint->x + scroll.contentOffset().x) / scroll.zoomScale());
    auto y = static_cast<long long>((m_touchPoint->y + scroll.contentOffset().y) / scroll.zoomScale());
    evaluateJavaScript("setupElementsForHiding(" + std::to_string(x) + "," + std::to_string(y) + ")", std::nullopt,
        platform::ContentWorld::defaultClient());
}

} // namespace vu
