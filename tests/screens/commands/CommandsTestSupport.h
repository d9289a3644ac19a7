/*
 * Supplies the fixture and the fakes for tests of commands: a tab, a pane and a window root
 * without real pages behind them. A test sets public fields to describe the state a command should
 * see, runs it, and reads what it asked for from the recorded lists. FakePane owns one FakeTab,
 * offers it as the active tab while its tab count is above zero, and is pointed to by that tab in
 * return. CommandsTest moves storage and keychain into a temporary folder before it creates the
 * user, an order that its members and destructor also respect.
 */
#pragma once

#include "commands/CommandTab.h"
#include "ui/shell/BrowserPane.h"
#include "foundation/storage/StorageManager.h"
#include "platform/foundation/AppContainer.h"
#include "platform/runloop/ManualClock.h"
#include "platform/security/Keychain.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "support/ui/QuietWindowRoot.h"
#include "support/TemporaryFolder.h"
#include "users/Settings.h"
#include "users/User.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vu::test {

// A tab whose state a test sets, and which records what screens ask of its page. Screens hold
// tabs weakly: a test that needs that makes it with std::make_shared.
class FakeTab final : public platform::View, public CommandTab {
public:
    BrowserPane* browserPane() const override { return pane; }
    bool isPinned() const override { return pinned; }
    bool isPrivate() const override { return privateTab; }
    bool isLoading() const override { return loading; }
    bool hasFeeds() const override { return feeds; }
    bool hasServerTrust() const override { return serverTrust; }
    std::optional<platform::URL> pageAddress() const override { return address; }
    platform::ScrollView* scrollView() const override { return scroll.get(); }
    void performDrop(const platform::DropSession&) override { ++drops; }
    User* user() const override { return tabUser; }
    std::string title() const override { return pageTitle; }
    // Nothing is run: the completion is kept, and a test plays the page's answer by calling the
    // entry in pendingScripts. A command that waits for a result makes no progress until then.
    void evaluateClientScript(std::string script, std::function<void(std::optional<std::string>)> completion) override
    {
        scripts.push_back(script);
        pendingScripts.push_back(std::move(completion));
    }
    void evaluateScriptIfHostMatches(std::string script, const std::optional<std::vector<std::string>>& hosts) override
    {
        // A missing host list and an empty one are both recorded as empty, so a test cannot tell
        // them apart here.
        moduleRuns.emplace_back(std::move(script), hosts.value_or(std::vector<std::string> {}));
    }
    void setTextSize(int percent) override { textSizes.push_back(percent); }
    std::shared_ptr<PageFacts> pageFacts() override { return facts; }
    std::weak_ptr<CommandTab> weakCommandTab() override
    {
        // The result is empty unless a shared pointer owns the tab. This applies to the tab inside
        // FakePane, which is a plain member, so code that holds that tab weakly finds nothing.
        return std::static_pointer_cast<FakeTab>(weak_from_this().lock());
    }
    platform::WebView* webView() const override { return nullptr; }
    bool isPurged() const override { return false; }
    platform::Size frameSize() const override { return frame().size; }
    const std::vector<std::optional<platform::FrameInfo>>& allFrames() const override { return frames; }
    const std::optional<platform::URL>& crashURL() const override { return crashAddress; }
    const std::optional<platform::URL>& favIconUrl() const override { return favIcon; }
    const std::optional<std::vector<platform::Dictionary>>& rssFeeds() const override { return feedList; }
    void evaluateJavaScript(std::string script, std::optional<platform::FrameInfo>, platform::ContentWorld,
        JavaScriptCompletion) override
    {
        // The completion is dropped and never called. The script goes into the same list as client
        // scripts but adds no pending entry, so once both kinds are used, the indexes of scripts
        // and pendingScripts no longer match.
        scripts.push_back(std::move(script));
    }
    void takeSnapshot(int, std::optional<platform::Rect>, bool, ImageCompletion completion) override
    {
        // Answers before returning, with a null image, so callers take their path for a failed
        // snapshot. An empty completion is allowed.
        if (completion)
            completion(nullptr);
    }
    void reinstallPageMessageHandler() override { }

    // Back to a tab of nothing, in no pane.
    void reset()
    {
        // Clears the state that describes the tab but keeps what was recorded, such as drops and
        // scripts, as well as the title and the user. For the tab of a FakePane this also cuts the
        // link back to the pane, which must be set again if needed.
        pane = nullptr;
        pinned = privateTab = loading = feeds = serverTrust = false;
        address.reset();
        scroll.reset();
    }

    BrowserPane* pane { nullptr };
    bool pinned { false };
    bool privateTab { false };
    bool loading { false };
    bool feeds { false };
    bool serverTrust { false };
    std::optional<platform::URL> address;
    std::shared_ptr<platform::ScrollView> scroll;
    int drops { 0 };
    User* tabUser { nullptr };
    std::string pageTitle;
    std::shared_ptr<PageFacts> facts;
    // Filled by both evaluateClientScript and evaluateJavaScript, in the order of the calls.
    std::vector<std::string> scripts;
    std::vector<std::function<void(std::optional<std::string>)>> pendingScripts;
    std::vector<std::pair<std::string, std::vector<std::string>>> moduleRuns;
    std::vector<int> textSizes;
    std::vector<std::optional<platform::FrameInfo>> frames;
    std::optional<platform::URL> crashAddress;
    std::optional<platform::URL> favIcon;
    std::optional<std::vector<platform::Dictionary>> feedList;
};

// A browser pane of a given number of tabs, the first of them active and described by `tab`.
class FakePane final : public platform::ViewController, public BrowserPane {
public:
    explicit FakePane(User* user = nullptr)
        : m_user(user)
    {
        // The tab keeps the address of this pane, so a pane has to stay where it was constructed.
        tab.pane = this;
    }

    User* user() const override { return m_user; }
    // The size is the only useful part: the elements are null and must not be dereferenced.
    std::vector<BrowserTabView*> tabs() const override { return std::vector<BrowserTabView*>(tabCount, nullptr); }
    // With a count of zero the index is -1 and activeCommandTab returns null, so the two agree on
    // there being no active tab.
    int activeTabIndex() const override { return tabCount > 0 ? 0 : -1; }
    void performAction(ToolbarItemType type) override { performed.push_back(type); }
    bool isFullscreenMode() const override { return fullscreen; }
    // The method is const but hands out a tab that callers may change, hence the cast. It is valid
    // as long as the pane object itself is not const.
    CommandTab* activeCommandTab() const override { return tabCount > 0 ? const_cast<FakeTab*>(&tab) : nullptr; }
    std::optional<std::string> sessionId() const override { return session; }
    std::string browserId() const override { return browser; }
    // Set separately from tabCount; a test that needs both to agree has to fill both.
    std::vector<SessionTab*> sessionTabs() const override { return openTabs; }
    void closeTabInGroup(std::optional<int> index, std::optional<int> keep, std::optional<std::string> group) override
    {
        // Absent arguments are written as "-". Closing index 2 with nothing to keep in group "g"
        // gives "closeTabInGroup(2,-,g)".
        record("closeTabInGroup", index ? fmt::format("{}", *index) : "-", keep ? fmt::format("{}", *keep) : "-",
            group.value_or("-"));
    }
    void moveTabInGroup(int from, int to, const std::string& group) override { record("moveTabInGroup", from, to, group); }
    void activateTabInGroup(int index, const std::string& group) override { record("activateTabInGroup", index, group); }
    void addTabInGroup(std::optional<std::string> url, std::optional<std::string> title, bool isPrivate,
        const std::string& group) override
    {
        record("addTabInGroup", url.value_or("-"), title.value_or("-"), isPrivate, group);
    }
    void pinTabInGroup(bool pinned, int index, const std::string& group) override
    {
        record("pinTabInGroup", pinned, index, group);
    }
    void addTabToGroup(int index, std::optional<std::string> source, std::optional<std::string> target) override
    {
        record("addTabToGroup", index, source.value_or("-"), target.value_or("-"));
    }
    void switchTabGroup(const std::string& group) override { record("switchTabGroup", group); }
    void updateTabCount(bool animated) override { record("updateTabCount", animated); }
    void updateFiltersButton() override { record("updateFiltersButton"); }
    void updateBrightnessOverlay(double brightness, bool animated) override
    {
        record("updateBrightnessOverlay", brightness, animated);
    }
    void saveImage(const std::optional<platform::URL>& page, std::shared_ptr<platform::Image>, const std::string& extension,
        ToolbarItemType command, std::shared_ptr<platform::View>) override
    {
        // The image and the source view are left out of the record, so tests can check the page,
        // the extension and the command, but not which picture was passed.
        record("saveImage", page ? page->absoluteString() : "-", extension, command.rawValue());
    }

    // Each pane operation as "name(argument,...)".
    template<typename... Arguments>
    void record(std::string_view name, const Arguments&... arguments)
    {
        // Each argument becomes text before joining, so mixed types share one list and booleans
        // read as words: pinning tab 3 of group "g" gives "pinTabInGroup(true,3,g)". Without
        // arguments the list is empty and the result is "updateFiltersButton()".
        std::vector<std::string> texts { fmt::format("{}", arguments)... };
        calls.push_back(fmt::format("{}({})", name, fmt::join(texts, ",")));
    }

    User* m_user;
    // A new pane starts with one active tab; set this to 0 to test a pane without any.
    std::size_t tabCount { 1 };
    bool fullscreen { false };
    FakeTab tab;
    std::vector<ToolbarItemType> performed;
    std::optional<std::string> session;
    std::string browser;
    std::vector<SessionTab*> openTabs;
    std::vector<std::string> calls;
};

// A window root that holds panes (two in twin mode).
class FakeRoot final : public platform::ViewController, public QuietWindowRoot { };

// A user of its own storage, with every right, for one test.
class CommandsTest : public ::testing::Test {
protected:
    CommandsTest()
    {
        // The three locations are redirected before the user is created, so that whatever it reads
        // or writes while being built lands in the temporary folder.
        platform::AppContainer::setRoot(m_root.path());
        StorageManager::resetShared({ .documents = m_root / "Documents", .caches = m_root / "Caches" });
        platform::Keychain::setStandardFolder(m_root / "Keychain");
        m_user.emplace("u1", true, UserType::custom, "Ann");
        for (auto right : { "userHasPrintOption", "userHasDownloadOption", "userHasTwinOption", "userHasShareOption",
                 "userHasMailSMSOption", "userHasWidgetsOption", "userHasAppOpenOption", "userHasDropboxOption",
                 "userHasWebDAVOption", "userHasAlbumOption" })
            settings().setValue(true, right);
    }
    ~CommandsTest() override
    {
        // The user goes while its folder and the container root are still in place; the root is
        // cleared afterwards, so the next test does not inherit the path.
        m_user.reset();
        platform::AppContainer::setRoot({});
    }

    User& user() { return *m_user; }
    Settings& settings() { return m_user->settings(); }

    // Declared first and so destroyed last: the folder outlives the clock and the user. The user
    // is optional because it can be built only after the constructor has redirected the storage.
    TemporaryFolder m_root;
    platform::ManualClock m_clock;
    std::optional<User> m_user;
};

} // namespace vu::test
