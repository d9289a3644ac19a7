#pragma once

#include "browser/window/BrowserWindowTestSupport.h"

#include "models/addressbar/entry/AddressEntryServices.h"
#include "screens/addressbar/SuggestionsTextField.h"
#include "foundation/url/AppSchemes.h"
#include "ui/shell/TabServices.h"
#include "models/siterules/TextMarkerManager.h"
#include "platform/foundation/ScopedEnvironment.h"
#include "platform/foundation/UserFolders.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/graphics/QRCode.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TypeIdentifier.h"
#include "platform/ui/Window.h"
#include "platform/web/headless/HeadlessWebEngine.h"
#include "platform/web/headless/HeadlessWebViewBackend.h"
#include "screens/startpage/QuickstarterUrlSchemeHandler.h"
#include "support/RunUntil.h"
#include "support/ui/RecordingOpener.h"
#include "models/tabs/history/TabsHistory.h"
#include "models/tabs/store/TabSession.h"

#include <cxxabi.h>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <httplib.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>

namespace vu::test {

// The later subsystems as the pane reaches them, recording every call.
class RecordingServices final : public TabServices {
public:
    std::optional<AutorunScript> moduleScript(User&, std::string_view moduleId) override
    {
        calls.push_back(fmt::format("moduleScript {}", moduleId));
        if (moduleId != "known")
            return std::nullopt;
        return AutorunScript { "document.title = 'M'", std::nullopt };
    }
    void requestFormData(BrowserTabView&) override { calls.push_back("requestFormData"); }
    void fillForm(BrowserTabView&, platform::ViewController*, bool) override { calls.push_back("fillForm"); }
    void addToQuickstarter(BrowserTabView&, platform::ViewController&) override
    {
        calls.push_back("addToQuickstarter");
    }
    // New tabs show the real start page.
    void registerQuickstarterSchemes(platform::WebViewConfiguration& configuration, User* user) override
    {
        QuickstarterUrlSchemeHandler::registerQuickstarterSchemes(configuration, user);
    }
    void downloadURL(User&, const platform::URL& url, std::optional<std::string>, std::optional<platform::URL>,
        BrowserTabView* tab) override
    {
        calls.push_back(fmt::format("downloadURL {} {}", url.absoluteString(), tab ? "tab" : "-"));
    }
    bool editBookmark(
        User&, std::string_view id, platform::View&, platform::ViewController&, std::function<void()>) override
    {
        calls.push_back(fmt::format("editBookmark {}", id));
        return id == "known";
    }
    std::optional<std::string> latestSearchTerm(User&) override { return std::string("last term"); }
    void removeHiddenElements(User&, const platform::URL&) override { calls.push_back("removeHiddenElements"); }
    std::shared_ptr<platform::ViewController> makeHideElementSelectionController(
        int, int count, HideElementType, HideElementPanelHandlers) override
    {
        // No panel: the tab puts the page's elements back as they were.
        calls.push_back(fmt::format("hideElementPanel {}", count));
        return nullptr;
    }

    std::vector<std::string> calls;
};

// The address field's stores as the pane reaches them: none.
class RecordingEntryServices final : public AddressEntryServices {
public:
    ItemsCollection* history(User&) override { return nullptr; }
    ItemsCollection* searchHistory(User&) override { return nullptr; }
    ItemsCollection* bookmarks(User&) override { return nullptr; }
    ItemsCollection* quickstarter(User&) override { return nullptr; }
    void addSearchTerm(User&, std::string_view) override { }
    void removeHistoryURL(User&, std::string_view) override { }
    // The app's own share sheet answers where a test shares.
    void presentActivitySheet(std::vector<std::string>, platform::View&) override { }
};

inline std::string className(const platform::ViewController& controller)
{
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(controller).name(), nullptr, nullptr, &status);
    std::string result = status == 0 ? name : typeid(controller).name();
    std::free(name);
    if (result.starts_with("vu::"))
        result.erase(0, 4);
    return result;
}

class BrowserWindowCommandsTest : public BrowserWindowTest {
protected:
    void SetUp() override
    {
        BrowserWindowTest::SetUp();
        // A pane's first tab starts blank, so no page of the home page arrives late.
        settings().setValue(platform::Value(std::int64_t { 0 }), "contentForTab");
        // A page that answers only when released.
        m_slowServer = std::make_unique<TestHTTPServer>();
        m_slowServer->server().Get("/slow", [this](const httplib::Request&, httplib::Response& response) {
            std::unique_lock lock(m_slowMutex);
            m_slowRelease.wait_for(lock, std::chrono::seconds(5), [this] { return m_slowReleased; });
            response.set_content("<html><head><title>S</title></head><body>S</body></html>", "text/html");
        });
        // A picture for the commands that save or share one.
        auto bitmap = platform::Bitmap::create(4, 3);
        auto png = platform::encodePNG(**bitmap);
        m_slowServer->server().Get("/picture.png", [picture = std::string(png->begin(), png->end())](
                                                       const httplib::Request&, httplib::Response& response) {
            response.set_content(picture, "image/png");
        });
        // A picture of a QR code that holds the address of the page "/d".
        auto code = platform::qrCodeBitmap(url("/d"), 6);
        auto codePNG = platform::encodePNG(**code);
        m_slowServer->server().Get("/code.png", [picture = std::string(codePNG->begin(), codePNG->end())](
                                                    const httplib::Request&, httplib::Response& response) {
            response.set_content(picture, "image/png");
        });
        m_slowServer->start();
        // The person's folders (the album among them) lie in the test's data root.
        m_environment.set("HOME", (m_root / "home").string());
        m_environment.set("XDG_CONFIG_HOME", (m_root / "home" / "config").string());
        TabServices::setCurrent(&m_services);
        AddressEntryServices::setCurrent(&m_entryServices);
        platform::Application::shared().setURLOpener(&m_opener);
        platform::Application::shared().setExitHandler([this](int status) { m_exits.push_back(status); });
        platform::Pasteboard::general().clear();
        // The app's page scripts: the selection and the elements under a touch answer, every other
        // call fails as on an engine without scripts. The calls are kept.
        auto headless = std::dynamic_pointer_cast<platform::HeadlessWebEngine>(m_engine);
        ASSERT_TRUE(headless);
        headless->setScriptResponder([this](platform::WebView&,
                                         const platform::HeadlessWebViewBackend::JavaScriptRequest& request)
                                         -> platform::Expected<platform::Value> {
            if (request.world != platform::ContentWorld::defaultClient())
                return platform::unexpectedError("test", 1, "no answer");
            // Every loaded page is asked for its icon and feeds; the rest is what a command asked.
            // A page script of the app's resources is noted by its first line.
            if (request.source != "getFavIcon()" && request.source != "getRSSFeeds()")
                m_clientScripts.push_back(request.source.substr(0, request.source.find('\n')));
            if (request.source == "getTextSelection()")
                return platform::Value("chosen text");
            if (request.source.starts_with("setupElementsForHiding("))
                return platform::Value(std::int64_t { 2 });
            return platform::unexpectedError("test", 1, "no answer");
        });
    }

    void TearDown() override
    {
        TabServices::setCurrent(nullptr);
        AddressEntryServices::setCurrent(nullptr);
        platform::Application::shared().setURLOpener(nullptr);
        platform::Application::shared().setExitHandler(nullptr);
        for (auto& window : m_windows)
            window->close();
        m_windows.clear();
        releaseSlowPage();
        m_slowServer.reset();
        BrowserWindowTest::TearDown();
    }

    // A new pane in a window of its own with two tabs: /b in the first, which is active and can
    // go back to /d; /c in the second.
    std::shared_ptr<BrowserViewController> twoTabPane()
    {
        auto pane = makePane(&user(), "pane-" + std::to_string(++m_paneCount));
        // In a window of its own, so that it can present screens.
        auto window = std::make_shared<platform::Window>(platform::Rect { 0, 0, 1000, 700 });
        window->setRootViewController(pane);
        window->makeKeyAndVisible();
        m_windows.push_back(window);
        auto shows = [&](BrowserTabView& tab, const std::string& path) {
            return runUntil(
                [&] {
                    auto address = tab.url();
                    return !tab.isLoading() && address && address->absoluteString() == url(path);
                },
                5);
        };
        pane->newTab(webURL("/c"), { .background = true });
        EXPECT_TRUE(shows(*pane->tabs()[1], "/c"));
        // The first page a tab shows leaves no back item: /d is the page before /b.
        pane->activeTab()->load(webURL("/d"));
        EXPECT_TRUE(shows(*pane->activeTab(), "/d"));
        pane->activeTab()->load(webURL("/b"));
        EXPECT_TRUE(shows(*pane->activeTab(), "/b"));
        return pane;
    }

    std::string slowURL(const std::string& path) const { return m_slowServer->url(path); }
    void releaseSlowPage()
    {
        std::lock_guard lock(m_slowMutex);
        m_slowReleased = true;
        m_slowRelease.notify_all();
    }

    // Runs the loop until no tab of the pane starts or runs a load any more.
    static void settle(BrowserViewController& pane)
    {
        auto idle = [&] {
            for (auto* tab : pane.tabs()) {
                if (tab->isLoading())
                    return false;
            }
            return true;
        };
        for (int round = 0; round < 3; ++round) {
            platform::RunLoop::main().runUntilIdle();
            runUntil(idle);
        }
    }

    // What a command can change, as text.
    std::map<std::string, std::string> snapshot(BrowserViewController& pane)
    {
        std::map<std::string, std::string> state;
        std::vector<std::string> tabs;
        for (int index = 0; index < static_cast<int>(pane.tabs().size()); ++index) {
            auto* tab = pane.tabs()[index];
            auto address = tab->url();
            // The test machine reaches no other host: a tab sent there ends in the error page of
            // that address, and is shown by the address it tried.
            if (address && address->scheme() == "error")
                address = unwrapAppSchemeURL(*address);
            auto text = address ? address->absoluteString() : "-";
            for (auto prefix : { url(""), m_slowServer->url("") }) {
                if (text.starts_with(prefix))
                    text.erase(0, prefix.size());
            }
            tabs.push_back(fmt::format("{}{}{}{}", text, index == pane.activeTabIndex() ? "*" : "",
                tab->isPinned() ? "^" : "", tab->isPrivate() ? "~" : ""));
        }
        state["tabs"] = fmt::format("{}", fmt::join(tabs, " "));
        auto& prefs = settings();
        for (auto key :
            { "filtersEnabled", "darkMode", "showImages", "privateMode", "canUseJavaScript", "showFullscreenIcons" })
            state[key] = prefs.boolForKey(key) ? "on" : "off";
        state["fullscreen"] = pane.fullscreenMode() ? "on" : "off";
        if (auto* tab = pane.activeTab()) {
            auto& options = tab->pageLoadOptions();
            state["options"] = fmt::format("{}{}", options.applyFilters ? "filters" : "no filters",
                options.mustLoadImages ? ", images" : "");
            // The page's text size shows as its zoom (a site's stored size does not stick on a port).
            state["zoom"] = std::to_string(static_cast<int>(std::lround(tab->webView()->pageZoom() * 100)));
        }
        if (auto* presented = pane.presentedViewController()) {
            auto* shown = presented;
            if (auto* navigation = dynamic_cast<platform::NavigationController*>(presented))
                shown = navigation->topViewController();
            state["presented"] = shown ? className(*shown) : "navigation";
        }
        if (auto* entry = pane.addressTextField())
            state["entry"] = entry->searchOnly() ? "search" : "address";
        auto& pasteboard = platform::Pasteboard::general();
        auto pictures = std::ranges::count_if(
            pasteboard.items(), [](auto& item) { return item.contains(platform::kTypePNG); });
        state["pasteboard"] = pasteboard.string().value_or(pictures ? "picture" : "-");
        state["downloads"] = fileNames(user().downloadsFolderURL());
        state["album"] = fileNames(platform::picturesFolder());
        state["opened"] = fmt::format("{}", fmt::join(m_opener.opened, " "));
        state["services"] = fmt::format("{}", fmt::join(m_services.calls, ", "));
        state["exit"] = fmt::format("{}", fmt::join(m_exits, " "));
        state["closedTabs"] = std::to_string(user().tabsHistory().count());
        state["scripts"] = fmt::format("{}", fmt::join(m_clientScripts, " "));
        if (auto* tab = pane.activeTab()) {
            auto& scroll = tab->webView()->scrollView();
            state["offset"] = fmt::format("{},{}", scroll.contentOffset().x, scroll.contentOffset().y);
            state["scale"] = fmt::format("{:.2f}", scroll.zoomScale());
            auto& backend = dynamic_cast<platform::HeadlessWebViewBackend&>(tab->webView()->backend());
            state["printed"] = std::to_string(backend.printJobs().size());
            auto address = tab->url();
            state["markers"] = address && user().textMarkers().markers(&*address) ? "kept" : "none";
        }
        return state;
    }

    // The downloads and the album without the files earlier commands saved.
    void emptySaveFolders()
    {
        for (auto folder : { user().downloadsFolderURL(), platform::picturesFolder() }) {
            std::error_code error;
            if (folder)
                for (auto& entry : std::filesystem::directory_iterator(*folder, error))
                    std::filesystem::remove_all(entry.path(), error);
        }
    }

    static std::string fileNames(const std::optional<std::filesystem::path>& folder)
    {
        std::vector<std::string> names;
        std::error_code error;
        if (folder) {
            for (auto& entry : std::filesystem::directory_iterator(*folder, error))
                names.push_back(entry.path().filename().string());
        }
        std::ranges::sort(names);
        return fmt::format("{}", fmt::join(names, " "));
    }

    // The fields that changed, "field: before -> after", in field order.
    static std::string difference(
        const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after)
    {
        std::vector<std::string> changes;
        for (auto& [key, value] : after) {
            auto old = before.contains(key) ? before.at(key) : "";
            if (old != value)
                changes.push_back(fmt::format("{}: {} -> {}", key, old, value));
        }
        for (auto& [key, value] : before) {
            if (!after.contains(key))
                changes.push_back(fmt::format("{}: {} -> ", key, value));
        }
        return fmt::format("{}", fmt::join(changes, "; "));
    }

    std::vector<std::shared_ptr<platform::Window>> m_windows;
    std::unique_ptr<TestHTTPServer> m_slowServer;
    std::mutex m_slowMutex;
    std::condition_variable m_slowRelease;
    bool m_slowReleased { false };
    RecordingServices m_services;
    RecordingEntryServices m_entryServices;
    RecordingOpener m_opener;
    std::vector<int> m_exits;
    // The calls into the app's page scripts, in order.
    std::vector<std::string> m_clientScripts;
    int m_paneCount { 0 };
    ScopedEnvironment m_environment;
};

} // namespace vu::test
