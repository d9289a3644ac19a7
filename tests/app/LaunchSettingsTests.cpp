// The launch steps that change every user's stored data: the one-time conversion of older
// versions' settings and sessions, the reset and logout switches, and the what's-new options.

#include "app/LaunchSettings.h"

#include "app/AppLegacySettingsHandoff.h"

#include "AppWiringTest.h"

#include "commands/ToolbarItemType.h"
#include "models/filters/FilterManager.h"
#include "models/loading/CustomBrowserId.h"
#include "foundation/storage/PropertyList.h"
#include "models/loading/BrowserIdManager.h"
#include "models/loading/LoadingStores.h"
#include "models/loading/ServerTrustStore.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/support/TestServers.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ViewController.h"
#include "platform/web/WebView.h"
#include "platform/web/headless/HeadlessWebViewBackend.h"
#include "platform/ui/Window.h"
#include "models/siterules/DarkModeManager.h"
#include "screens/settings/DocumentViewController.h"
#include "screens/settings/OnboardingViewController.h"
#include "models/siterules/ServerTrustManager.h"
#include "models/tabs/store/TabSession.h"
#include "users/Settings.h"
#include "users/commandlists/CommandLists.h"
#include "users/settings/LegacySettingsConversion.h"
#include "users/settings/LegacySettingsHandoff.h"

#include "support/RunUntil.h"
#include "support/SourcePaths.h"

#include <fmt/format.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>

namespace vu::test {

namespace {

    // Takes the place of the real what's-new screen: it shows nothing, notes which controller it
    // was told to present over and keeps the completion, so a test can give the user's answer at a
    // moment of its choosing.
    class LaunchSettingsScreen final : public NewInAppScreen {
    public:
        void presentNewInApp(platform::ViewController& presenter, Completion completion) override
        {
            presenters.push_back(&presenter);
            finish = std::move(completion);
        }
        // Plain pointers, not owned. They are only compared for identity, so a test keeps its
        // controllers alive itself.
        std::vector<platform::ViewController*> presenters;
        // Set only once presentNewInApp has run, so check presenters before calling it.
        Completion finish;
    };

    class LaunchSettingsTest : public AppWiringTest {
    protected:
        // Clears process-wide state that would otherwise reach the next test. A
        // LaunchSettingsScreen lives on a test's stack and is gone by now, so the current-screen
        // pointer must not outlast it. This body runs before the base fixture's destructor, while
        // the rest of the wiring still stands.
        ~LaunchSettingsTest() override
        {
            NewInAppScreen::setCurrent(nullptr);
            LoadingStores::shared().reset();
            platform::Application::shared().reset();
        }

        platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }
        // Moves the fixture's clock rather than sleeping, then settles, so that delayed work can
        // run before the test looks at the result.
        void advance(double seconds)
        {
            m_clock.advance(std::chrono::duration<double>(seconds));
            settle();
        }
        // The smallest stored tab these tests need. Only the id varies, so it is what tells one
        // user's tab from another's.
        static platform::Dictionary tab(std::string id)
        {
            return { { "id", std::move(id) }, { "url", "https://example.org/" }, { "title", "Example" } };
        }
        // Reads the same "W" and "1" place that the reset test appends to. A missing list and an
        // empty list both count as having no tabs.
        static bool hasTabs(User& user)
        {
            auto tabs = user.tabSession().tabs("W", "1", "", false, false);
            return tabs && !tabs->empty();
        }
    };

} // namespace

TEST_F(LaunchSettingsTest, TheLegacyConversionAdoptsTheOldSessionOnceForEveryUser)
{
    auto& ann = addCustomUser();
    platform::Array oldTabs { tab("old-tab") };
    // The administrator is in the list as well as an added user, because the conversion has to
    // cover both kinds.
    for (User* user : std::vector<User*> { &manager().adminUser(), &ann }) {
        auto folder = user->tabSession().sessionFolder();
        ASSERT_TRUE(folder);
        // The old file is written straight to disk and not through TabSession, so its folder has
        // to be made here first.
        std::filesystem::create_directories(*folder);
        ASSERT_TRUE(platform::writePropertyListFile(*folder / TabSession::kLegacySessionFileName, oldTabs));
    }
    AppLegacySettingsHandoff handoff;

    convertLegacySettings(manager(), handoff);

    EXPECT_TRUE(defaults().boolForKey(kHasConvertedLegacySettingsKey));
    for (User* user : std::vector<User*> { &manager().adminUser(), &ann }) {
        // The adopted tabs are filed under the legacy session id, not under the id of a window.
        auto tabs = user->tabSession().tabs(TabSession::kLegacySessionId, "1", "", false, false);
        ASSERT_TRUE(tabs) << user->id();
        EXPECT_EQ(tabs->size(), 1u);
    }

    // A second launch leaves an old file that appeared since untouched.
    auto folder = *ann.tabSession().sessionFolder();
    ASSERT_TRUE(platform::writePropertyListFile(folder / TabSession::kLegacySessionFileName, oldTabs));
    convertLegacySettings(manager(), handoff);
    EXPECT_TRUE(std::filesystem::exists(folder / TabSession::kLegacySessionFileName));
}

// Calls the handoff directly, without the conversion around it, to show that each kind of old data
// lands in the store that is later asked for it.
TEST_F(LaunchSettingsTest, OldBrowserIdentitiesDarkModesAndTrustDecisionsReachTheirStores)
{
    auto& ann = addCustomUser();
    AppLegacySettingsHandoff handoff;

    // The two arrays run in parallel: the agent and the name at index 0 become one custom entry,
    // whose title is "Mine".
    handoff.convertBrowserIds(
        ann, { { "customIds", platform::Array { "Agent/1.0" } }, { "customNames", platform::Array { "Mine" } } });
    handoff.setServerTrust(ann, "self-signed.example", true);
    // A refusal is not dropped: false is stored as a decision of its own, which reads back as ask,
    // while true reads back as allow.
    handoff.setServerTrust(ann, "other.example", false);
    // A rule passed to the handoff carries its number in "mode", whereas the old settings files
    // written in the tests below carry it in "type".
    handoff.appendDarkModeRule(ann, { { "filter", "*://dark.example/*" }, { "mode", 4 } });

    const auto& custom = LoadingStores::shared().browserId(ann).custom().items();
    ASSERT_EQ(custom.size(), 1u);
    EXPECT_EQ(custom[0]["title"], platform::Value("Mine"));
    auto* trusts = LoadingStores::shared().serverTrusts(ann);
    ASSERT_EQ(trusts, &ann.serverTrusts()) << "the page loading services ask the user's own list";
    EXPECT_EQ(trusts->storedTrust("self-signed.example")->decision, TrustDecision::allow);
    EXPECT_EQ(trusts->storedTrust("other.example")->decision, TrustDecision::ask);
    EXPECT_EQ(ann.darkModes().modeForURL(*platform::URL::create("https://dark.example/page")), 4);
}

// Follows the whole path: an old settings file on disk, through the conversion and the handoff,
// into the user's dark mode and trust stores, and from there to their own files.
TEST_F(LaunchSettingsTest, TheConversionHandsOldDarkModesAndTrustDecisionsToTheSiteRules)
{
    auto& ann = addCustomUser();
    auto file = *ann.folderURL(Settings::kFileName);
    std::filesystem::create_directories(file.parent_path());
    platform::Dictionary old { { "darkModeFilters",
                                   platform::Array { platform::Dictionary { { "filter", "*://night.example/*" }, { "type", 5 } } } },
        { "serverTrustExceptions", platform::Dictionary { { "self.example", true } } } };
    ASSERT_TRUE(platform::writePropertyListFile(file, old));
    AppLegacySettingsHandoff handoff;

    convertLegacySettings(manager(), handoff);

    // A null legacy value means the old key is gone from the settings, so a later launch does not
    // find the same rules again.
    EXPECT_TRUE(ann.settings().legacyValue("darkModeFilters").isNull()) << "the site rules took the old rules";
    EXPECT_TRUE(ann.settings().legacyValue("serverTrustExceptions").isNull());
    EXPECT_EQ(ann.darkModes().modeForURL(*platform::URL::create("https://night.example/")), 5);
    auto trust = ann.serverTrusts().storedTrust("self.example");
    ASSERT_TRUE(trust);
    EXPECT_EQ(trust->decision, TrustDecision::allow);
    // The stores may still hold their changes in memory, so they are flushed before the test looks
    // for the files.
    ann.flushStores();
    EXPECT_TRUE(std::filesystem::exists(*ann.folderURL(DarkModeManager::kFileName)));
    EXPECT_TRUE(std::filesystem::exists(*ann.folderURL(ServerTrustManager::kFileName)));
}

// The site rules are handed over even though the conversion is already marked as done. This step
// must therefore not hide behind the same flag that stops the old session from being adopted a
// second time.
TEST_F(LaunchSettingsTest, OldRulesKeptByAnEarlierConversionReachTheSiteRulesAtTheNextLaunch)
{
    auto& ann = addCustomUser();
    auto file = *ann.folderURL(Settings::kFileName);
    std::filesystem::create_directories(file.parent_path());
    ASSERT_TRUE(platform::writePropertyListFile(file,
        platform::Dictionary { { "darkModeFilters",
                                   platform::Array { platform::Dictionary { { "filter", "*://kept.example/*" }, { "type", 3 } } } },
            { "serverTrustExceptions", platform::Dictionary { { "kept.example", false } } } }));
    // Stands for an earlier launch that finished the conversion but left these two keys in the
    // settings.
    defaults().setObject(kHasConvertedLegacySettingsKey, true);
    AppLegacySettingsHandoff handoff;

    convertLegacySettings(manager(), handoff);

    EXPECT_EQ(ann.darkModes().modeForURL(*platform::URL::create("https://kept.example/")), 3);
    ASSERT_TRUE(ann.serverTrusts().storedTrust("kept.example"));
    EXPECT_EQ(ann.serverTrusts().storedTrust("kept.example")->decision, TrustDecision::ask);
    EXPECT_TRUE(ann.settings().legacyValue("darkModeFilters").isNull());
}

TEST_F(LaunchSettingsTest, ResetSwitchesActOnTheirUsersAndEndCleared)
{
    // One row gives the switches to store and the state expected afterwards. The tabs fields are
    // true when the tabs survive, while the settings fields are true when the settings were reset,
    // so the untouched row reads true, true, true, false, false. "Current" switches reach only the
    // logged-in Ann; "all" switches reach Bob too.
    struct Case {
        const char* name;
        ResetSwitches switches;
        bool annLoggedIn, annTabs, bobTabs, annSettingsReset, bobSettingsReset;
    };
    // Ann is logged in, Bob is not.
    const Case cases[] {
        { "nothing", {}, true, true, true, false, false },
        { "logout", { .logoutAllUsers = true }, false, true, true, false, false },
        { "all sessions and current sessions", { .resetAllSessions = true, .resetCurrentSessions = true }, true, false,
            false, false, false },
        { "current sessions", { .resetCurrentSessions = true }, true, false, true, false, false },
        { "all settings", { .resetAllSettings = true }, true, true, true, true, true },
        { "current settings", { .resetCurrentSettings = true }, true, true, true, true, false },
        // The resets run before the logout, which would leave them nobody to act on.
        { "logout and current resets",
            { .logoutAllUsers = true, .resetCurrentSessions = true, .resetCurrentSettings = true }, false, false, true,
            true, false },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Each row starts with a fresh user manager, so logins, tabs and settings of the row
        // before cannot colour its result. Ann and Bob are therefore added again and their
        // references taken after this call.
        UserManager::resetShared();
        auto& ann = addCustomUser("Ann");
        auto& bob = addCustomUser("Bob");
        ann.loginExclusively("W");
        for (User* user : { &ann, &bob }) {
            user->tabSession().appendTab("W", "1", "", false, tab(user->name() + "-tab"));
            // The value 2 serves as a marker: if anything else is read back later, the settings
            // were reset.
            user->settings().setValue(platform::Value(std::int64_t(2)), "hasScrollbar");
        }
        // The switches travel through the user defaults: they are stored here, and
        // applyResetSwitches is given only the manager and finds them there.
        storeResetSwitches(test.switches);

        applyResetSwitches(manager());
        advance(1);

        EXPECT_EQ(ann.isLoggedIn(), test.annLoggedIn);
        EXPECT_EQ(hasTabs(ann), test.annTabs);
        EXPECT_EQ(hasTabs(bob), test.bobTabs);
        EXPECT_EQ(
            ann.settings().valueForKey("hasScrollbar") != platform::Value(std::int64_t(2)), test.annSettingsReset);
        EXPECT_EQ(
            bob.settings().valueForKey("hasScrollbar") != platform::Value(std::int64_t(2)), test.bobSettingsReset);
        // Every switch must read false afterwards, whichever ones the row had set, or the next
        // launch would repeat the reset or the logout.
        for (auto key : { kLogoutAllUsersKey, kResetAllSessionsKey, kResetCurrentSessionsKey, kResetAllSettingsKey,
                 kResetCurrentSettingsKey })
            EXPECT_FALSE(defaults().boolForKey(key)) << key;
    }
}

TEST_F(LaunchSettingsTest, OnlyTheCurrentSettingsSwitchLeavesTheOtherSwitchAsItWas)
{
    defaults().setObject(kResetCurrentSettingsKey, true);
    defaults().setObject(kResetAllSessionsKey, false);
    applyResetSwitches(manager());
    EXPECT_FALSE(defaults().boolForKey(kResetCurrentSettingsKey));
    // Asking for the object tells a missing key from a stored false, which boolForKey cannot do.
    // It shows that clearing one settings switch does not write the other.
    EXPECT_FALSE(defaults().objectForKey(kResetAllSettingsKey).isBoolean());
}

TEST_F(LaunchSettingsTest, TheWhatsNewScreenIsDueUpToVersionFive)
{
    // With no known version stored, the screen is due as well.
    EXPECT_TRUE(shouldShowNewInApp());
    defaults().setObject(kKnownAppVersionKey, std::int64_t(5));
    EXPECT_TRUE(shouldShowNewInApp());
    defaults().setObject(kKnownAppVersionKey, std::int64_t(6));
    EXPECT_FALSE(shouldShowNewInApp());
}

TEST_F(LaunchSettingsTest, TheWebProcessMemoryLimitIsTheEnginesOwnUnlessSet)
{
    EXPECT_EQ(webProcessMemoryLimit(), 3072u);
    // Zero and negative numbers give no limit at all. The text "512" is not taken as a number, so
    // the default of 3072 stays. 1 << 40 does not fit in 32 bits and is held at the largest value;
    // plain truncation would have turned it into 0.
    const std::pair<platform::Value, std::optional<std::uint32_t>> cases[] = {
        { platform::Value(512), 512u },
        { platform::Value(0), std::nullopt },
        { platform::Value(-1), std::nullopt },
        { platform::Value("512"), 3072u },
        { platform::Value(static_cast<long long>(1) << 40), std::numeric_limits<std::uint32_t>::max() },
    };
    for (const auto& [stored, limit] : cases) {
        defaults().setObject(kWebProcessMemoryLimitKey, stored);
        EXPECT_EQ(webProcessMemoryLimit(), limit);
    }
}

TEST_F(LaunchSettingsTest, TheWhatsNewScreenShowsOverTheKeyWindowAndAppliesItsAnswer)
{
    LaunchSettingsScreen screen;
    NewInAppScreen::setCurrent(&screen);
    // There is no key window yet, so there is nothing to present over and the screen must not be
    // asked.
    showNewInApp();
    EXPECT_TRUE(screen.presenters.empty());

    auto window = std::make_shared<platform::Window>(platform::Rect { {}, { 800, 600 } });
    auto root = std::make_shared<platform::ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    // A controller already presented over the root has to be the presenter, so the search must go
    // past the root to the topmost one.
    auto shown = std::make_shared<platform::ViewController>();
    ASSERT_TRUE(root->present(shown, false));
    showNewInApp();
    ASSERT_EQ(screen.presenters, std::vector<platform::ViewController*> { shown.get() });
    screen.finish(platform::Dictionary { { "scrollbars", true } });
    EXPECT_EQ(manager().adminUser().settings().valueForKey("hasScrollbar").integerValue(), 1);
}

// Uses the app's own what's-new screen in place of the recording one, from the stored version
// through the page's messages to the administrator's settings.
TEST_F(LaunchSettingsTest, AfterAnUpdateTheNewsShowsAndTheLastOptionOfEachGroupIsApplied)
{
    manager().adminUser().loginExclusively("scene");
    defaults().setObject("knownAppVersion", platform::Value(4));
    auto window = std::make_shared<platform::Window>(platform::Rect { {}, { 800, 600 } });
    window->setRootViewController(std::make_shared<platform::ViewController>());
    window->makeKeyAndVisible();
    showNewInApp();
    settle();

    auto* navigation = window->rootViewController()->presentedViewController();
    ASSERT_NE(navigation, nullptr);
    ASSERT_EQ(navigation->children().size(), 1U);
    auto* news = dynamic_cast<OnboardingViewController*>(navigation->children().front().get());
    ASSERT_NE(news, nullptr);
    EXPECT_EQ(news->items(), (std::vector<std::string> { "HelpUpdate", "NewsFilters", "NewsLayout" }));
    // The new version is recorded as soon as the news is up, before any answer. Since 6 is no
    // longer due, the news does not come back if the app ends here.
    EXPECT_EQ(defaults().integerForKey("knownAppVersion"), 6);

    // Two steps lead from the first of the three items to the last, the page that offers the
    // layout options.
    news->nextAction();
    news->nextAction();
    settle();
    ASSERT_EQ(news->currentPage()->documentId(), "NewsLayout");
    // The headless backend lets the test post script messages as the page itself would.
    auto* page = dynamic_cast<platform::HeadlessWebViewBackend*>(&news->currentPage()->webView()->backend());
    ASSERT_NE(page, nullptr);
    // "toolbar top" would win if it stayed: the options are applied in the order of their names.
    for (auto* option : { "toolbar top", "toolbar bottom" })
        page->postScriptMessage(std::string(DocumentViewController::kMessageHandlerName), platform::ContentWorld::page(),
            platform::Value(platform::Dictionary { { option, true } }));
    // Both messages belong to the toolbar group and the bottom one came last. The button closes
    // the news and applies what was chosen.
    news->navigationItem().rightBarButtonItems().at(0)->tap();
    settle();

    EXPECT_EQ(window->rootViewController()->presentedViewController(), nullptr);
    // The layout is stored under a different key for tablets and phones, so the test reads the one
    // that fits the current idiom.
    auto layoutKey = UserServices::current().interfaceIdiom() == platform::UserInterfaceIdiom::Pad ? "browserLayoutLarge"
                                                                                                     : "browserLayoutSmall";
    // 2 is the bottom toolbar. The fallback of -1 keeps a missing value from passing.
    EXPECT_EQ(manager().adminUser().settings().valueForKey(layoutKey).integerValue(-1), 2);
}

TEST_F(LaunchSettingsTest, WhatsNewOptionsChangeTheAdministratorOnlyForTrueValues)
{
    // The app's resources, with a catalogue of standard lists on a local server.
    TestHTTPServer lists;
    // Atomic because the server answers on a thread of its own while the test reads the count.
    std::atomic<int> listRequests { 0 };
    lists.server().Get("/ads.txt", [&](const httplib::Request&, httplib::Response& response) {
        ++listRequests;
        response.set_content("[Adblock Plus 2.0]\n! Title: Ads\n||ads.example^\n", "text/plain");
    });
    lists.start();
    TemporaryFolder resources;
    // Works on a copy, so the catalogue can be replaced without touching the source tree.
    std::filesystem::copy(sourceDirectory() / "resources", resources.path(), std::filesystem::copy_options::recursive);
    platform::Array catalogue;
    for (auto* key : { "ads", "cookies", "tracking" })
        catalogue.emplace_back(
            platform::Dictionary { { "key", key }, { "url", lists.url(fmt::format("/{}.txt", key)) } });
    ASSERT_TRUE(platform::writePropertyListFile(resources / "abpfilterlists.plist", catalogue));
    platform::Bundle bundle(resources.path());
    PropertyList::setResourceBundle(&bundle);
    // Declared after the bundle and so destroyed before it. The shared pointer is cleared while
    // the bundle still exists, even when an ASSERT leaves the test early.
    struct BundleReset {
        ~BundleReset() { PropertyList::setResourceBundle(nullptr); }
    } bundleReset;
    auto& ann = addCustomUser();
    // Ann is the one logged in, so the checks below can show that the options go to the
    // administrator and not to the current user.
    ann.loginExclusively("W");
    int notices = 0;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(Settings::kSettingsHaveChanged), [&](const platform::Notification&) { ++notices; });

    // Only a boolean true switches an option on: false, the text "yes" and the integer 1 are
    // passed over, and so is a name that is not known.
    applyNewInAppOptions(
        platform::Dictionary {
            { "filterads", true },
            { "filtercookies", false },
            { "filtertracking", "yes" },
            { "scrollbars", true },
            { "autofullscreen", std::int64_t(1) },
            { "toolbarbottom", true },
            { "downloadsapps", true },
            { "textmarker", true },
            { "unknown", true },
        },
        manager());

    auto& admin = manager().adminUser().settings();
    auto& adminFilters = manager().adminUser().filters();
    // The filter list arrives over HTTP after the call has returned, so the test waits for it.
    ASSERT_TRUE(runUntil([&] { return !adminFilters.listCollections().empty(); }));
    settle();
    // The counter sees requests for ads.txt alone, so this shows that the chosen list was fetched
    // exactly once.
    EXPECT_EQ(listRequests.load(), 1);
    // The title comes from the Title line inside the downloaded list, not from the catalogue's key
    // "ads".
    EXPECT_EQ(platform::find(*adminFilters.listCollections()[0].dictionary(), "title")->stringValue(), "Ads");
    EXPECT_FALSE(ann.hasFilters());
    EXPECT_EQ(admin.valueForKey("hasScrollbar").integerValue(), 1);
    EXPECT_NE(admin.valueForKey("autoFullscreenMode").integerValue(-1), 1);
    // The desktop counts as a tablet: the large layout.
    EXPECT_EQ(admin.valueForKey("browserLayoutLarge").integerValue(), 2);
    EXPECT_EQ(admin.valueForKey("downloadsSharing").integerValue(), 2);
    EXPECT_NE(ann.settings().valueForKey("hasScrollbar").integerValue(), 1);
    // Several settings changed, yet observers were told once for the whole set.
    EXPECT_EQ(notices, 1);

    // The text marker is added once, however often it is chosen.
    applyNewInAppOptions(platform::Dictionary { { "textmarker", true } }, manager());
    auto menu = CommandLists(admin).items("textSelectionMenu", "");
    EXPECT_EQ(std::ranges::count(menu, ToolbarItemType(ToolbarItemType::textSelectionTextMarker)), 1);

    applyNewInAppOptions(std::nullopt, manager());
    // The last two calls together add a single notice. Having no options at all is valid input.
    EXPECT_EQ(notices, 2);
}

} // namespace vu::test
