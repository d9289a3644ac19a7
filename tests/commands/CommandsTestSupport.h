/*
 * Lets command tests run against tabs, panes and window roots whose state is held in plain public
 * fields. FakePane owns one FakeTab that points back to it; a test sets fields on both, runs a
 * command and then reads the recorded actions and drops. CommandsTest points the process-wide
 * storage and keychain at a temporary folder in its constructor, so members and constructors of a
 * derived fixture can already use the user.
 */
#pragma once

#include "commands/model/CommandTab.h"
#include "foundation/editors/BrowserPane.h"
#include "foundation/storage/StorageManager.h"
#include "platform/foundation/AppContainer.h"
#include "platform/runloop/ManualClock.h"
#include "platform/security/Keychain.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "support/TemporaryFolder.h"
#include "users/Settings.h"
#include "users/User.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vu::test {

// A tab whose state a test sets.
class FakeTab final : public CommandTab {
public:
    BrowserPane* browserPane() const override { return pane; }
    bool isPinned() const override { return pinned; }
    bool isPrivate() const override { return privateTab; }
    bool isLoading() const override { return loading; }
    bool hasFeeds() const override { return feeds; }
    bool hasServerTrust() const override { return serverTrust; }
    std::optional<platform::URL> pageAddress() const override { return address; }
    platform::ScrollView* scrollView() const override { return scroll.get(); }
    // Counts the drop and ignores the session, so a test can tell that a drop arrived but not what
    // it carried.
    void performDrop(const platform::DropSession&) override { ++drops; }

    BrowserPane* pane { nullptr };
    bool pinned { false };
    bool privateTab { false };
    bool loading { false };
    bool feeds { false };
    bool serverTrust { false };
    std::optional<platform::URL> address;
    std::shared_ptr<platform::ScrollView> scroll;
    int drops { 0 };
};

// A browser pane of a given number of tabs, the first of them active and described by `tab`.
class FakePane final : public platform::ViewController, public BrowserPane {
public:
    explicit FakePane(User* user = nullptr)
        : m_user(user)
    {
        // The tab holds a raw pointer to this object. A copied pane would carry a tab that still
        // points at the pane it was copied from.
        tab.pane = this;
    }

    User* user() const override { return m_user; }
    // The count is the information here: a tabCount of 3 gives three null pointers, so code under
    // test must not dereference the entries.
    std::vector<BrowserTabView*> tabs() const override { return std::vector<BrowserTabView*>(tabCount, nullptr); }
    // Agrees with activeCommandTab(): with no tabs the index is -1 and the active tab is null.
    int activeTabIndex() const override { return tabCount > 0 ? 0 : -1; }
    void performAction(ToolbarItemType type) override { performed.push_back(type); }
    bool isFullscreenMode() const override { return fullscreen; }
    // The cast is needed because the method is const while the interface hands out a tab that can
    // be changed. The pointer stays valid as long as the pane does.
    CommandTab* activeCommandTab() const override { return tabCount > 0 ? const_cast<FakeTab*>(&tab) : nullptr; }
    std::optional<std::string> sessionId() const override { return std::nullopt; }
    std::string browserId() const override { return "1"; }
    std::vector<SessionTab*> sessionTabs() const override { return {}; }

    User* m_user;
    std::size_t tabCount { 1 };
    bool fullscreen { false };
    FakeTab tab;
    std::vector<ToolbarItemType> performed;
};

// A window root that holds panes (two in twin mode).
class FakeRoot final : public platform::ViewController, public BrowserWindowRoot { };

// A user of its own storage, with every right, for one test.
class CommandsTest : public ::testing::Test {
protected:
    CommandsTest()
    {
        platform::AppContainer::setRoot(m_root.path());
        StorageManager::resetShared({ .documents = m_root / "Documents", .caches = m_root / "Caches" });
        platform::Keychain::setStandardFolder(m_root / "Keychain");
        // Emplaced after the services have been redirected; a user built in the member
        // initialisers would come before that.
        m_user.emplace("u1", true, UserType::custom, "Ann");
        // The rights are switched on one by one, so a test for a missing right has to turn that
        // one off itself.
        for (auto right : { "userHasPrintOption", "userHasDownloadOption", "userHasTwinOption", "userHasShareOption",
                 "userHasMailSMSOption", "userHasWidgetsOption", "userHasAppOpenOption", "userHasDropboxOption",
                 "userHasWebDAVOption", "userHasAlbumOption" })
            settings().setValue(true, right);
    }
    ~CommandsTest() override
    {
        m_user.reset();
        platform::AppContainer::setRoot({});
    }

    User& user() { return *m_user; }
    Settings& settings() { return m_user->settings(); }

    // Declared first and so destroyed last, after the clock and the user.
    TemporaryFolder m_root;
    platform::ManualClock m_clock;
    std::optional<User> m_user;
};

} // namespace vu::test
