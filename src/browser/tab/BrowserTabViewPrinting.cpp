/*
 * Prints the page of a tab in two steps. printPage runs a script in the page that writes the print
 * style, and its completion calls presentPrintController, which starts the web view's print job
 * with the options kept in the user's settings. The options of a finished job go back into those
 * settings. A maker shared by all tabs can supply the renderer. The completions hold the tab
 * weakly, so a print in progress does not keep a closed tab alive.
 */
#include "browser/tab/BrowserTabView.h"

#include "users/Settings.h"
#include "users/User.h"

namespace vu {

namespace {

BrowserTabView::PrintRendererMaker& printRendererMaker()
{
    static BrowserTabView::PrintRendererMaker maker;
    return maker;
}

} // namespace

void BrowserTabView::setPrintRendererMaker(PrintRendererMaker maker) { printRendererMaker() = std::move(maker); }

void BrowserTabView::printPage()
{
    auto* owner = user();
    std::string mode = owner && owner->settings().boolForKey("printBackgrounds") ? "exact" : "economy";
    // One style element, made once per page and rewritten by every print, tells the page whether
    // backgrounds print as shown.
    auto script = std::string("{    var node = document.getElementById('_print_backgrounds');   if (!node) {       node = "
                              "document.createElement('STYLE');       node.setAttribute('id','_print_backgrounds');       "
                              "document.getElementsByTagName('head')[0].appendChild(node);    }    node.innerText = "
                              "'@media print {      * { ")
        + "          -webkit-print-color-adjust: " + mode + " !important; " + "       } " + "   }'; " + "} ";
    std::weak_ptr<BrowserTabView> weak = weakTab();
    // The script's result is ignored, so the print dialog follows even when the script failed.
    evaluateJavaScript(std::move(script), std::nullopt, platform::ContentWorld::page(),
        [weak](platform::Expected<platform::Value>) {
            if (auto tab = weak.lock())
                tab->presentPrintController();
        });
}

void BrowserTabView::presentPrintController()
{
    // The web view can be gone by the time the script has answered.
    if (!m_webView)
        return;
    platform::Dictionary settings;
    if (auto* owner = user()) {
        auto stored = owner->settings().valueForKey("printSetting");
        if (const auto* dictionary = stored.dictionary())
            settings = *dictionary;
    }
    std::shared_ptr<platform::PrintPageRenderer> renderer;
    // Until a maker is set this is empty, and the print job gets a null renderer.
    if (auto& maker = printRendererMaker()) {
        std::optional<std::string> address;
        if (auto page = url())
            address = page->absoluteString();
        renderer = maker(user(), std::move(address), m_webView->title());
    }
    std::weak_ptr<BrowserTabView> weak = weakTab();
    m_webView->print(std::move(settings), std::move(renderer), [weak](std::optional<platform::Dictionary> finished) {
        auto tab = weak.lock();
        // Looked up again, as the job ends later. An empty dictionary is stored as no setting.
        auto* owner = tab ? tab->user() : nullptr;
        // The options of a finished job start the next print dialog; a cancelled one keeps the last.
        if (owner && finished)
            owner->settings().setPrintSetting(finished->empty() ? std::nullopt : std::move(finished));
    });
}

} // namespace vu
