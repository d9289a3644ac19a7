#pragma once

#include "foundation/url/WebURL.h"
#include "browser/tab/BrowserTabController.h"
#include "browser/tab/BrowserTabView.h"
#include "foundation/storage/StorageManager.h"
#include "models/loading/LoadingStores.h"
#include "platform/foundation/AppContainer.h"
#include "platform/net/support/TestServers.h"
#include "platform/runloop/ManualClock.h"
#include "platform/security/Keychain.h"
#include "platform/web/WebEngine.h"
#include "platform/web/WebsiteDataStore.h"
#include "support/TemporaryFolder.h"
#include "users/Settings.h"
#include "users/User.h"
#include "users/UserManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vu::test {

// A web engine under test; the tab suites run once per backend.
struct TabBackend {
    std::string name;
    std::function<std::shared_ptr<platform::WebEngine>()> makeEngine;
};

inline void PrintTo(const TabBackend& backend, std::ostream* stream) { *stream << backend.name; }

// The headless engine, and WebKitGTK when the build has it (skipping without a display).
std::vector<TabBackend> tabBackends();

// The window as a tab sees it: records what the tab asks.
class FakeTabController final : public BrowserTabController {
public:
    struct Opened {
        std::string url;
        URLDestionation destination;
        std::optional<bool> isPrivate;
    };
    std::vector<Opened> opened;
    std::vector<int> performed;
    std::vector<double> brightness;
    AutoFullscreenState autoFullscreen { AutoFullscreenState::off };
    int layoutBuilds { 0 };
    int savedTabs { 0 };

    // The screen the tab presents on; none unless a test gives one.
    platform::ViewController* presenter { nullptr };
    platform::ViewController* presentingViewController() override { return presenter; }
    void openURL(const WebURL& url, std::optional<bool> isPrivate) override
    {
        opened.push_back({ url.absoluteString(), url.destination(), isPrivate });
    }
    void performAction(ToolbarItemType command, TabActionArguments) override
    {
        performed.push_back(command.rawValue());
    }
    void performLinkAction(ToolbarItemType command, std::optional<platform::URL>, std::optional<platform::URL>,
        std::optional<platform::URL>, std::optional<platform::Point>, std::optional<bool>,
        std::optional<std::string>) override
    {
        performed.push_back(command.rawValue());
    }
    // The downloads the tab hands to the window, with whether the window is to ask first.
    struct DownloadRequest {
        std::string url;
        std::optional<bool> ask;
        bool skipConfirmation;
    };
    std::vector<DownloadRequest> downloadRequests;
    void confirmDownload(const platform::URL& url, std::optional<std::string>, std::optional<platform::URL>,
        std::optional<bool> ask, bool skipConfirmation, BrowserTabView*) override
    {
        opened.push_back({ url.absoluteString(), URLDestionation::download, std::nullopt });
        downloadRequests.push_back({ url.absoluteString(), ask, skipConfirmation });
    }
    AutoFullscreenState autoFullScreenScrollMode() const override { return autoFullscreen; }
    void setAutoFullScreenScrollMode(AutoFullscreenState state) override { autoFullscreen = state; }
    void buildLayout() override { ++layoutBuilds; }
    void saveTabs() override { ++savedTabs; }
    void updateBrightnessOverlay(double level, bool) override { brightness.push_back(level); }

    // Windows pages open and close: tabs made by the test's maker, closes recorded by index.
    std::vector<std::shared_ptr<BrowserTabView>> paneTabs;
    std::function<std::shared_ptr<BrowserTabView>(const platform::WebViewConfiguration&, bool isPrivate)> makePopupTab;
    std::vector<int> closedTabs;
    std::vector<BrowserTabView*> tabs() const override
    {
        std::vector<BrowserTabView*> pointers;
        for (const auto& tab : paneTabs)
            pointers.push_back(tab.get());
        return pointers;
    }
    std::shared_ptr<BrowserTabView> newTabForPopup(platform::WebViewConfiguration configuration, bool isPrivate) override
    {
        auto tab = makePopupTab ? makePopupTab(configuration, isPrivate) : nullptr;
        if (tab)
            paneTabs.push_back(tab);
        return tab;
    }
    void closeTab(int index, bool, bool, bool) override { closedTabs.push_back(index); }

    // The page's touches, menus and pulls.
    bool keyboardOpen { false };
    bool addressEntryShown { false };
    int activeIndex { 0 };
    std::vector<bool> newTabs;
    std::vector<int> activated;
    int pullSettingsApplied { 0 };
    struct FullscreenReport {
        double delta, offset, height;
        bool operator==(const FullscreenReport&) const = default;
    };
    std::vector<FullscreenReport> fullscreenReports;
    std::shared_ptr<platform::View> scrollbar;
    // Makes the tab the new one when a test gives it.
    std::function<std::shared_ptr<BrowserTabView>()> makeNewTab;

    bool keyboardIsOpen() const override { return keyboardOpen; }
    bool isAddressEntryShown() const override { return addressEntryShown; }
    int activeTabIndex() const override { return activeIndex; }
    void newTab(bool inBackground) override
    {
        newTabs.push_back(inBackground);
        if (makeNewTab)
            paneTabs.push_back(makeNewTab());
    }
    void activateTab(int index) override
    {
        activated.push_back(index);
        activeIndex = index;
    }
    void updateTabCount(bool) override { }
    void applyPullGestureSettings() override { ++pullSettingsApplied; }
    void updateAutoFullscreen(double delta, double offset, double height) override
    {
        fullscreenReports.push_back({ delta, offset, height });
    }
    platform::View* scrollbarControl() const override { return scrollbar.get(); }
    std::vector<std::string> savedImages;
    void saveImage(const std::optional<platform::URL>& page, std::shared_ptr<platform::Image>,
        const std::string& fileExtension, ToolbarItemType, std::shared_ptr<platform::View>) override
    {
        savedImages.push_back((page ? page->absoluteString() : "") + " " + fileExtension);
    }
};

// A data root with users and web data in a temporary folder, one user, a window fake, the
// backend under test as the default engine and a loopback server with a few pages.
class BrowserTabTest : public ::testing::TestWithParam<TabBackend> {
protected:
    void SetUp() override;
    void TearDown() override;

    std::shared_ptr<BrowserTabView> makeTab(BrowserTabView::Options = {}, bool withUser = true);
    std::string url(const std::string& path) const;
    WebURL webURL(const std::string& path) const;
    // Loads and runs the loop until the tab's web view is idle at that page's title.
    bool loadAndWait(BrowserTabView&, const std::string& path, const std::string& title);
    bool waitForTitle(BrowserTabView&, const std::string& title);
    bool waitUntilIdle(BrowserTabView&);
    // Loads "/large", a page of 3000 × 3000 points, and waits until the tab's scroll view has its size.
    bool loadLargePage(BrowserTabView&);

    // A clock the test moves by hand, kept until the tabs and their transfers have ended: the
    // network thread times a running transfer with the current clock.
    platform::ManualClock& manualClock();

    User& user() { return *m_user; }
    Settings& settings();
    bool isHeadless() const { return GetParam().name == "headless"; }
    // Runs a script in the tab's page and waits for its result (WebKitGTK only: the headless
    // engine runs none and answers through scriptAnswer).
    platform::Expected<platform::Value> evaluate(BrowserTabView&, const std::string& script);
    // The paths the server was asked for, in order, with the method ("GET /page").
    std::vector<std::string> requests();
    // The same without the site's icon, which a page's script makes the tab fetch by itself.
    std::vector<std::string> pageRequests();

    // Headless: the scripts the tab ran, and what they answer (an error when unset).
    std::vector<std::string> m_scripts;
    std::function<platform::Expected<platform::Value>(const std::string&)> m_scriptAnswer;

    TemporaryFolder m_root;
    std::unique_ptr<TestHTTPServer> m_server;
    std::shared_ptr<platform::WebEngine> m_engine;
    std::unique_ptr<User> m_user;
    std::shared_ptr<FakeTabController> m_controller;
    std::vector<std::shared_ptr<BrowserTabView>> m_tabs;
    std::mutex m_requestsLock;
    std::vector<std::string> m_requests;
    std::optional<platform::ManualClock> m_clock;
};

} // namespace vu::test
