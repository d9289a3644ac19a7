// The news after an update: which pages are offered, paging through them, and the choices the
// pages post, handed over when the user is done.

#include "SettingsTestSupport.h"

#include "foundation/locale/LocalizedString.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/PageControl.h"
#include "platform/web/WebView.h"
#include "platform/web/headless/HeadlessWebViewBackend.h"
#include "screens/settings/DocumentViewController.h"
#include "screens/settings/OnboardingViewController.h"

namespace vu::test {
namespace {

using Choices = std::optional<platform::Dictionary>;

// The constructor lays out a news list and three documents under m_root and logs in, and a test
// then opens the screen with present(). The finish handler appends to m_finished, so a test sees
// both how often it ran and what it was given.
class Onboarding : public SettingsPanelTest {
protected:
    Onboarding()
    {
        platform::Array news;
        // Two entries here can't be offered: version 5 has a number for its id, and
        // "NewsUnversioned" has text for its version. The empty dictionary added after the loop
        // has neither key. The tests expect all three to be passed over without disturbing their
        // neighbours.
        for (const auto& [version, id] : std::vector<std::pair<platform::Value, platform::Value>> {
                 { 3, "NewsThree" }, { 4, "NewsFour" }, { 5, 7 }, { "x", "NewsUnversioned" }, { 6, "NewsSix" } })
            news.emplace_back(platform::Dictionary { { "version", version }, { "id", id } });
        news.emplace_back(platform::Dictionary {});
        writeList(news);
        // NewsThree gets no document, yet the first test expects it among the items: the list
        // alone decides what is offered.
        for (auto* id : { "HelpUpdate", "NewsFour", "NewsSix" })
            writeDocument(id, "<body>page</body>");
        admin().loginExclusively("scene");
    }

    // ASSERT_TRUE returns from the function it stands in, which a constructor doesn't allow, so
    // the check needs a void function of its own.
    void writeList(const platform::Array& news)
    {
        ASSERT_TRUE(platform::writePropertyListFile(m_root / "resources" / "UpdateList.plist", platform::Value(news),
            platform::PropertyListFormat::XML));
    }
    static platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }

    // The screen writes knownAppVersion itself, so the value is set or removed before each
    // presentation; otherwise a second call would start from what the first one stored. The
    // returned reference lasts as long as m_screen holds that screen, which the next call
    // replaces.
    OnboardingViewController& present(std::optional<std::int64_t> knownVersion)
    {
        if (knownVersion)
            defaults().setObject("knownAppVersion", platform::Value(*knownVersion));
        else
            defaults().removeObjectForKey("knownAppVersion");
        m_presenter = std::make_shared<platform::ViewController>();
        m_driver.emplace(m_presenter);
        m_screen = OnboardingViewController::presentNewInApp(
            *m_presenter, [this](Choices choices) { m_finished.push_back(std::move(choices)); });
        m_driver->settle();
        return *m_screen;
    }
    // Without a current page this gives an empty string, so a comparison fails instead of
    // following a null pointer.
    std::string shownPage() const { return m_screen->currentPage() ? m_screen->currentPage()->documentId() : ""; }
    // Settling after the tap lets the dismissal run to its end before a test looks at the driver
    // or at m_finished.
    void tapDone()
    {
        m_screen->navigationItem().rightBarButtonItems().at(0)->tap();
        m_driver->settle();
    }

    std::shared_ptr<platform::ViewController> m_presenter;
    std::shared_ptr<OnboardingViewController> m_screen;
    std::vector<Choices> m_finished;
};

TEST_F(Onboarding, OffersTheNewsOfVersionsAfterTheKnownOneAndRaisesIt)
{
    struct Case {
        std::optional<std::int64_t> known;
        bool loggedIn;
        std::vector<std::string> items;
    };
    // The introduction comes first, followed by the usable entries whose version is greater than
    // the known one. With 4 known, versions 5 and 6 are newer, but 5 has no usable id, which
    // leaves NewsSix. The last case knows version 0 and would get all the news, but logged out it
    // gets the introduction alone.
    const std::vector<Case> cases {
        { std::nullopt, true, { "HelpUpdate", "NewsThree", "NewsFour", "NewsSix" } },
        { 4, true, { "HelpUpdate", "NewsSix" } },
        { 6, true, { "HelpUpdate" } },
        { 9, true, { "HelpUpdate" } },
        { 0, false, { "HelpUpdate" } },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.known.value_or(-1));
        // The login is set in both directions for each case, so that a case doesn't depend on the
        // one before it.
        if (test.loggedIn)
            admin().loginExclusively("scene");
        else
            admin().logout();
        auto& screen = present(test.known);
        EXPECT_EQ(screen.items(), test.items);
        EXPECT_EQ(shownPage(), "HelpUpdate");
        EXPECT_EQ(screen.title(), std::optional(localizedString("NewInApp")));
        // 6 is the highest version in the fixture's list. The case that knows 9 checks that the
        // stored value is lowered to it.
        EXPECT_EQ(defaults().integerForKey("knownAppVersion"), 6) << "written at once, even over a larger value";
        EXPECT_EQ(screen.prevButton() == nullptr, test.items.size() < 2) << "one page has no chevrons";
        EXPECT_EQ(screen.pageControl().isHidden(), test.items.size() < 2) << "nor a lone page dot";
        EXPECT_EQ(screen.navigationItem().leftBarButtonItems().size(), test.items.size() < 2 ? 0U : 2U);
    }
}

// No version is known here, so a readable list would add its news. Getting the introduction alone
// therefore shows that an empty file, a cut-off one and an absent one each count as no news.
TEST_F(Onboarding, AMissingOrBrokenListLeavesTheIntroduction)
{
    for (auto* text : { "", "<plist><dict>" }) {
        ASSERT_TRUE(platform::writeFileAtomically(m_root / "resources" / "UpdateList.plist", text));
        EXPECT_EQ(present(std::nullopt).items(), std::vector<std::string> { "HelpUpdate" });
    }
    std::filesystem::remove(m_root / "resources" / "UpdateList.plist");
    EXPECT_EQ(present(std::nullopt).items(), std::vector<std::string> { "HelpUpdate" });
}

// Knowing version 3 leaves three pages, the fewest that have a middle one, where both chevrons are
// enabled.
TEST_F(Onboarding, PagesWithTheChevronsAndBySwiping)
{
    auto& screen = present(3);
    ASSERT_EQ(screen.items(), (std::vector<std::string> { "HelpUpdate", "NewsFour", "NewsSix" }));
    auto buttons = [&] { return std::pair(screen.prevButton()->isEnabled(), screen.nextButton()->isEnabled()); };
    EXPECT_EQ(buttons(), std::pair(false, true));

    screen.nextButton()->tap();
    EXPECT_EQ(shownPage(), "NewsFour");
    EXPECT_EQ(buttons(), std::pair(true, true));
    // The first call goes from index 1 to 2, and the second has nowhere left to go and must leave
    // the index alone.
    screen.nextAction();
    screen.nextAction();
    EXPECT_EQ(shownPage(), "NewsSix");
    EXPECT_EQ(screen.currentIndex(), 2U) << "no step past the last page";
    EXPECT_EQ(buttons(), std::pair(true, false));
    screen.prevButton()->tap();
    EXPECT_EQ(shownPage(), "NewsFour");
    EXPECT_EQ(screen.children().size(), 1U) << "the page left behind goes";

    auto& shown = *screen.currentPage();
    EXPECT_EQ(screen.pageBefore(shown)->documentId(), "HelpUpdate");
    EXPECT_EQ(screen.pageAfter(shown)->documentId(), "NewsSix");
    // The page before NewsFour is HelpUpdate, which has none before it; the next line does the
    // same at the other end.
    EXPECT_EQ(screen.pageBefore(*screen.pageBefore(shown)), nullptr) << "before the first";
    EXPECT_EQ(screen.pageAfter(*screen.pageAfter(shown)), nullptr) << "after the last";
    EXPECT_EQ(screen.pageAfter(platform::ViewController()), nullptr) << "not a document";
    // This one is a document page too, but its id "Help" is not among the screen's items, so it
    // has no neighbours.
    auto stranger = std::make_shared<DocumentViewController>(nullptr, "Help", nullptr);
    EXPECT_EQ(screen.pageBefore(*stranger), nullptr);
    EXPECT_EQ(screen.pageAfter(*stranger), nullptr);

    EXPECT_TRUE(screen.userSwipe(platform::PageViewController::NavigationDirection::Forward));
    EXPECT_EQ(shownPage(), "NewsSix");
    EXPECT_EQ(screen.currentIndex(), 2U);
    EXPECT_EQ(buttons(), std::pair(true, false));
    EXPECT_FALSE(screen.userSwipe(platform::PageViewController::NavigationDirection::Forward)) << "the last page";

    // The page dots follow the screen's pages, and a dot turns to its page.
    auto& dots = screen.pageControl();
    EXPECT_FALSE(dots.isHidden());
    EXPECT_EQ(std::pair(dots.numberOfPages(), dots.currentPage()), std::pair(3, 2));
    // Selecting a dot jumps straight from index 2 to 0, and the index, the dots and the chevrons
    // must all follow.
    dots.userSelectPage(0);
    EXPECT_EQ(shownPage(), "HelpUpdate");
    EXPECT_EQ(screen.currentIndex(), 0U);
    EXPECT_EQ(dots.currentPage(), 0);
    EXPECT_EQ(buttons(), std::pair(false, true));
}

TEST_F(Onboarding, KeepsOneOptionPerGroupAndHandsTheChoicesOverWhenDone)
{
    auto& screen = present(3);
    // The page is looked up for each message, because the test turns to another one between posts.
    // The cast is unchecked and relies on the web view running on the headless backend.
    auto post = [&](platform::Dictionary choice) {
        auto& page = static_cast<platform::HeadlessWebViewBackend&>(screen.currentPage()->webView()->backend());
        EXPECT_TRUE(page.postScriptMessage("VuredUvaraz", platform::ContentWorld::page(), platform::Value(choice)));
    };
    post({ { "toolbarlayout", 1 } });
    post({ { "toolbar top", true } });
    // Choices from two pages must end up in one dictionary, so the screen keeps them and not the
    // page.
    screen.nextAction();
    m_driver->settle();
    // In a key with a space, the first word is the group and the rest the option; they are stored
    // joined. "toolbar bottom" thus becomes "toolbarbottom" and removes "toolbartop", while
    // "toolbarlayout" stays. In the same way the later "filter" leaves "filterads" in place.
    post({ { "toolbar bottom", true }, { "filterads", true } });
    post({ { "filter", false } });
    EXPECT_EQ(screen.settings(),
        (platform::Dictionary {
            { "toolbarlayout", 1 }, { "toolbarbottom", true }, { "filterads", true }, { "filter", false } }))
        << "a new option replaces the group's last one and nothing that merely begins with the group's name";

    tapDone();
    EXPECT_EQ(m_driver->presented(), nullptr);
    ASSERT_EQ(m_finished.size(), 1U);
    EXPECT_EQ(m_finished.front(), Choices(screen.settings()));
}

// The single nullopt says two things: the handler ran exactly once, and no choice is handed over
// as an absent dictionary, not an empty one.
TEST_F(Onboarding, FinishingWithoutAChoiceGivesNoDictionary)
{
    present(6);
    tapDone();
    EXPECT_EQ(m_finished, std::vector<Choices> { std::nullopt });
}

} // namespace
} // namespace vu::test
