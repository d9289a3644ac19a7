// Handoff: the browsing activity a window offers and the four ways a window continues one.

#include "app/Handoff.h"

#include "AppWiringTest.h"
#include "ShellFakes.h"

#include "models/tabs/history/TabsHistory.h"
#include "models/tabs/store/TabSession.h"
#include "users/Settings.h"

#include <algorithm>

namespace vu::test {

namespace {

    // Checks what updateBrowsingActivity offers and what continueHandoff does with an activity,
    // using a fake window that records calls. The fixture gives the window one pane with an open,
    // a pinned and a private tab. A test picks the open mode, passes in an activity, then compares
    // the panes' action strings with the user's closed tabs, tab groups and stored session. Action
    // lists are compared whole, so a step added, dropped or reordered fails the test.
    class HandoffTestWindow final : public HandoffWindow {
    public:
        explicit HandoffTestWindow(User* user)
            : m_user(user)
        {
        }

        User* user() const override { return m_user; }
        std::optional<std::string> sceneSessionId() const override { return "W"; }
        // Builds a new list on each call, so a caller can remove panes from the window while it
        // walks the list.
        std::vector<ShellPane*> shellPanes() const override
        {
            std::vector<ShellPane*> result;
            for (auto& pane : m_panes)
                result.push_back(pane.get());
            return result;
        }
        void removeAllLayoutConstraints() override { ++constraintRemovals; }
        void layoutPanes() override { ++layouts; }
        // Finds the pane by address. It must be one of the window's panes, because the search
        // result is dereferenced without a check for the end.
        void removePane(ShellPane& pane) override
        {
            auto found = std::ranges::find_if(m_panes, [&](auto& entry) { return entry.get() == &pane; });
            // Copied before the erase, so the pane object outlives its removal and references to
            // it stay valid.
            removed.push_back(*found);
            m_panes.erase(found);
        }
        ShellPane* addPane(int twinIndex) override
        {
            // The reference is to the pane on the heap, not to the vector's slot, so it survives
            // later growth of m_panes.
            auto& pane = *m_panes.emplace_back(std::make_shared<ShellFakePane>(m_user));
            pane.index = twinIndex;
            pane.id = fmt::format("new{}", twinIndex);
            if (newPanesHaveATab)
                pane.addTab("about:blank");
            return &pane;
        }
        void delayHandoffActivity(platform::UserActivity activity) override { delayed = std::move(activity); }

        ShellFakePane& pane(std::size_t index) { return *m_panes.at(index); }

        User* m_user;
        std::vector<std::shared_ptr<ShellFakePane>> m_panes;
        std::vector<std::shared_ptr<ShellFakePane>> removed;
        std::optional<platform::UserActivity> delayed;
        // When true, a new pane starts with a blank tab, and the first record is expected as "open
        // <url> 0" in that tab rather than as a "tab" action.
        bool newPanesHaveATab { false };
        int constraintRemovals { 0 };
        int layouts { 0 };
    };

    // Writes "active" even when it is false, because the activity's records are compared as whole
    // dictionaries.
    platform::Dictionary handoffRecord(std::string url, bool active = false)
    {
        return { { "url", std::move(url) }, { "active", active } };
    }

    // Without a twin the "twinSession" key is absent, not an empty array.
    platform::UserActivity handoffActivity(platform::Array session, std::optional<platform::Array> twin = std::nullopt)
    {
        platform::UserActivity activity { .activityType = browsingActivityType() };
        activity.userInfo.emplace("session", std::move(session));
        if (twin)
            activity.userInfo.emplace("twinSession", std::move(*twin));
        return activity;
    }

    class HandoffTest : public AppWiringTest {
    protected:
        // Both Handoff settings are switched on here, so a test can turn one off and see the
        // effect of that one alone.
        HandoffTest()
            : m_user(&addCustomUser())
            , m_window(m_user)
        {
            m_user->settings().setValue(true, "handOffEnabled");
            m_user->settings().setValue(true, "userHasHandoffOption");
            auto& first = *m_window.m_panes.emplace_back(std::make_shared<ShellFakePane>(m_user));
            first.addTab("https://open.example/").active = true;
            // Pinned and private at once: the offered activity must leave this tab out, while a
            // replacement must carry it over with both traits.
            auto& pinned = first.addTab("https://pinned.example/");
            pinned.pinned = true;
            pinned.isPrivateTab = true;
            pinned.state = platform::Data { 1, 2, 3 };
            first.addTab("https://private.example/").isPrivateTab = true;
            first.activeIndex = 0;
        }
        ~HandoffTest() override { UserManager::resetShared(); }

        // The modes as the tests use them: 0 replaces the tabs, 1 adds to them, 2 backs them up
        // and then replaces them, 3 puts the records in a new group.
        void setMode(int mode) { m_user->settings().setValue(std::int64_t(mode), "handoffOpenMode"); }
        std::vector<std::string> closedTabURLs()
        {
            std::vector<std::string> urls;
            for (const auto& item : m_user->tabsHistory().items())
                urls.emplace_back(item["url"].stringValue());
            return urls;
        }
        // Returns the first match, or null if there is none. Callers include the opening
        // parenthesis in the prefix, so "Handoff (" does not match a "Handoff Backup (" title.
        const platform::Dictionary* groupTitled(std::string_view prefix)
        {
            for (const auto& group : m_user->tabSession().tabGroups()) {
                if (group["title"].stringValue().starts_with(prefix))
                    return group.dictionary();
            }
            return nullptr;
        }

        // Declared before m_window, whose initializer reads it.
        User* m_user;
        HandoffTestWindow m_window;
    };

} // namespace

TEST_F(HandoffTest, TheActivityOffersThePanesTabsWithoutPrivateOnes)
{
    auto& twin = *m_window.m_panes.emplace_back(std::make_shared<ShellFakePane>(m_user));
    // The tab is not marked active, so its record is expected with "active" false even though
    // activeIndex points at it.
    twin.addTab("quickstarter:start").pageTitle = "Start";
    twin.activeIndex = 0;
    std::optional<platform::UserActivity> activity;

    updateBrowsingActivity(activity, m_user, &m_window.pane(0), &twin);

    ASSERT_TRUE(activity);
    EXPECT_EQ(activity->activityType, "org.vureduvaraz.VuredUvaraz.browsing");
    EXPECT_EQ(activity->title, "Page");
    EXPECT_EQ(activity->webpageURL, "https://open.example/");
    EXPECT_TRUE(activity->isEligibleForHandoff);
    EXPECT_EQ(activity->requiredUserInfoKeys, std::vector<std::string> { "session" });
    // Of the pane's three tabs only the first remains, as the other two are private.
    EXPECT_EQ(activity->userInfo.at("session"),
        platform::Value(platform::Array { handoffRecord("https://open.example/", true) }));
    EXPECT_EQ(
        activity->userInfo.at("twinSession"), platform::Value(platform::Array { handoffRecord("quickstarter:start") }));

    // A page that is not on the web gives no web address, and no pane gives the session's title.
    updateBrowsingActivity(activity, m_user, &twin, nullptr);
    // The same activity object is updated again, so the address from the earlier call has to be
    // cleared, as does the twin's session below.
    EXPECT_EQ(activity->webpageURL, std::nullopt);
    EXPECT_EQ(activity->title, "Start");
    EXPECT_FALSE(activity->userInfo.contains("twinSession"));
    updateBrowsingActivity(activity, m_user, nullptr, nullptr);
    EXPECT_EQ(activity->title, std::string(kDefaultBrowsingTitle));
    EXPECT_EQ(activity->userInfo.at("session"), platform::Value(platform::Array {}));

    // Without the right (or with Handoff off) the activity goes.
    m_user->settings().setValue(false, "userHasHandoffOption");
    // "handOffEnabled" is still true here: losing the right is enough to drop the activity.
    updateBrowsingActivity(activity, m_user, &m_window.pane(0), nullptr);
    EXPECT_FALSE(activity);
}

TEST_F(HandoffTest, ReplacingClosesThePanesAndCarriesPinnedTabsOver)
{
    setMode(0);
    // Holds the pane so its actions can be read after the window lets it go.
    auto old = m_window.m_panes.front();
    m_user->tabSession().appendTab("W", old->browserId(), "", true, handoffRecord("https://stored.example/"));

    continueHandoff(
        m_window, handoffActivity({ handoffRecord("https://a.example/"), handoffRecord("https://b.example/", true) }));

    // The pinned tab moves to the new pane and the private one is not recorded, which leaves one
    // closed tab.
    EXPECT_EQ(closedTabURLs(), std::vector<std::string> { "https://open.example/" });
    EXPECT_EQ(old->actions, std::vector<std::string> { "teardown" });
    // Passes whether the window's whole session or just its "1" entry is gone. The contains check
    // comes first because at throws on a missing key.
    EXPECT_FALSE(
        m_user->tabSession().sessions().contains("W") && m_user->tabSession().sessions().at("W")["1"].isDictionary());
    ASSERT_EQ(m_window.m_panes.size(), 1u);
    auto& pane = m_window.pane(0);
    EXPECT_EQ(pane.twinIndex(), 1);
    // The records come first in their order, a.example in the background because b.example is the
    // active one, and the carried pinned tab follows them.
    EXPECT_EQ(pane.actions,
        (std::vector<std::string> { "tab https://a.example/ background", "tab https://b.example/",
            "tab https://pinned.example/ private pinned titled deferred", "count" }));
}

TEST_F(HandoffTest, AddingOpensAMissingSecondPane)
{
    setMode(1);
    // The window has one pane, so the twin's records need a second one, created with twin index 2.
    continueHandoff(m_window,
        handoffActivity(
            { handoffRecord("https://a.example/") }, platform::Array { handoffRecord("https://t.example/", true) }));

    EXPECT_TRUE(closedTabURLs().empty());
    ASSERT_EQ(m_window.m_panes.size(), 2u);
    EXPECT_EQ(
        m_window.pane(0).actions, (std::vector<std::string> { "tab https://a.example/ background deferred", "count" }));
    EXPECT_EQ(m_window.pane(1).twinIndex(), 2);
    EXPECT_EQ(m_window.pane(1).actions, (std::vector<std::string> { "tab https://t.example/", "count" }));
}

TEST_F(HandoffTest, BackingUpKeepsThePanesTabsInAGroupFirst)
{
    setMode(2);
    m_window.newPanesHaveATab = true;
    continueHandoff(
        m_window, handoffActivity({ handoffRecord("https://a.example/"), handoffRecord("https://b.example/") }));

    auto* backup = groupTitled("Handoff Backup (");
    ASSERT_TRUE(backup);
    // The backup holds all three tabs, the private and pinned ones included, whereas the closed
    // tabs list gets just one.
    EXPECT_EQ(backup->at("tabs").size(), 3u);
    EXPECT_EQ(closedTabURLs(), std::vector<std::string> { "https://open.example/" });
    // The new pane's own first tab shows the first record.
    EXPECT_EQ(m_window.pane(0).actions,
        (std::vector<std::string> { "open https://a.example/ 0", "tab https://b.example/ background deferred",
            "tab https://pinned.example/ private pinned titled deferred", "count" }));
}

TEST_F(HandoffTest, ANewGroupTakesTheTabsWithIdsAndThePaneShowsIt)
{
    setMode(3);
    // The second record has no address and is skipped, so two records give a group of one tab.
    continueHandoff(m_window,
        handoffActivity({ handoffRecord("https://a.example/", true), platform::Dictionary { { "title", "no url" } } }));

    auto* group = groupTitled("Handoff (");
    ASSERT_TRUE(group);
    const auto& tabs = *group->at("tabs").array();
    ASSERT_EQ(tabs.size(), 1u);
    EXPECT_EQ(tabs[0]["url"], platform::Value("https://a.example/"));
    EXPECT_EQ(tabs[0]["active"], platform::Value(true));
    // The record arrived without an id, so the tab must have been given one on the way into the
    // group.
    EXPECT_TRUE(User::isValidIdentifier(tabs[0]["id"].stringValue()));
    EXPECT_TRUE(closedTabURLs().empty());
    // The pane is told to show the group by its id and gets no separate tab actions.
    EXPECT_EQ(
        m_window.pane(0).actions, std::vector<std::string> { "group " + std::string(group->at("id").stringValue()) });
}

TEST_F(HandoffTest, BadUserInfoOpensNothingAndNoUserWaitsForALogin)
{
    setMode(1);
    // One entry that is not a dictionary rejects the whole session, so the valid a.example record
    // is not opened either.
    auto activity = handoffActivity({ handoffRecord("https://a.example/"), "not a record" });
    continueHandoff(m_window, activity);
    EXPECT_TRUE(m_window.pane(0).actions.empty());

    HandoffTestWindow loggedOut(nullptr);
    continueHandoff(loggedOut, activity);
    // The activity is kept unchanged, bad entry included: without a user it is put off before its
    // records are judged.
    EXPECT_EQ(loggedOut.delayed, activity);
    EXPECT_EQ(loggedOut.constraintRemovals, 0);
}

} // namespace vu::test
