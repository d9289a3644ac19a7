// The users and their settings with the app's own objects: a real user manager, users,
// settings, rule lists and locale manager in a temporary data root, and the services the app
// installs at start. Nothing is faked but the platform's outside services.

#include "app/AppWiringTest.h"
#include "models/bookmarks/History.h"

#include "commands/ToolbarItemType.h"
#include "foundation/locale/LocaleManager.h"
#include "foundation/locale/LocalizedString.h"
#include "models/siterules/AutoClickManager.h"
#include "models/siterules/MediaCapturePermissionManager.h"
#include "models/siterules/MotionPermissionManager.h"
#include "foundation/rules/PermissionDecision.h"
#include "foundation/rules/SiteOrigin.h"
#include "models/siterules/TextMarkerManager.h"
#include "models/siterules/TextSizeManager.h"
#include "foundation/storage/StorageManager.h"
#include "platform/foundation/AppContainer.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/URL.h"
#include "platform/net/URLCredentialStorage.h"
#include "platform/runloop/ManualClock.h"
#include "platform/services/DefaultWebBrowser.h"
#include "platform/ui/Application.h"
#include "platform/security/Keychain.h"
#include "support/TemporaryFolder.h"
#include "users/Settings.h"
#include "users/User.h"
#include "users/UserManager.h"
#include "users/commandlists/CommandLists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vu::test {

namespace {

    class UsersWiringTest : public AppWiringTest {
    protected:
        // Collects the numbers under "value" from a choice list, in list order and with repeats,
        // so separators can show up more than once.
        static std::vector<std::int64_t> choiceValues(User& user, std::string_view list)
        {
            std::vector<std::int64_t> values;
            // The list goes into a local first, so that the loop doesn't run over part of a
            // temporary.
            auto choices = user.settings().choiceList(list).value();
            for (auto& choice : choices)
                values.push_back(platform::Value(choice)["value"].integerValue());
            return values;
        }
    };

    // Expects 46 shortcuts for the admin and a custom user, 16 for the guest and 17 for the kiosk.
    // The counts catch a changed default set, which the comparison with defaultKeyboardCommands()
    // alone would let pass.
    TEST_F(UsersWiringTest, AUserWithoutStoredShortcutsGetsThoseOfItsKind)
    {
        struct Case {
            User* user;
            std::size_t count;
        };
        for (auto& [user, count] : std::initializer_list<Case> { { &manager().adminUser(), 46 },
                 { &addCustomUser(), 46 }, { &manager().guestUser(), 16 }, { &manager().kioskUser(), 17 } }) {
            auto commands = user->settings().keyboardCommands();
            EXPECT_EQ(commands.size(), count) << user->id();
            // Both sides are turned into platform values, so the commands are compared by content
            // and order.
            EXPECT_EQ(platform::Value(platform::Array(commands.begin(), commands.end())),
                platform::Value(user->defaultKeyboardCommands()))
                << user->id();
        }
    }

    TEST_F(UsersWiringTest, PrivateModeClearsTheUsersOwnCredentialsAndAnnouncesTheSwitch)
    {
        int notifications = 0;
        // The observer counts into a local variable. The token is held to the end of the test,
        // across all three switches.
        auto token = platform::NotificationCenter::defaultCenter().addObserver(
            std::string(Settings::kSettingsHaveChanged), [&](auto&) { ++notifications; });
        auto& ann = addCustomUser();
        ann.loginExclusively("S1");
        platform::URLProtectionSpace space { "example.com", 443, "https", "realm", "basic" };
        // Puts the same credential back before each switch, because the switches with the choice
        // on empty the storage.
        auto store = [&] {
            ann.credentialStorage().setCredential(
                { "joe", "secret", platform::URLCredentialPersistence::Permanent }, space);
        };
        store();
        ann.settings().setValue(true, "privateModeClearHTTPAuth");
        // The cookies are backed up by the website data store first, off the main loop.
        ann.settings().setPrivateMode(true);
        // The switch finishes only after work off the main loop, so the storage and the count are
        // read after settle().
        settle();
        EXPECT_TRUE(ann.credentialStorage().allCredentials().empty());
        // Exactly one notification has come by now, although a setting was written before the
        // switch as well.
        EXPECT_EQ(notifications, 1);

        store();
        // Leaving private mode clears the credentials just as entering it does, and adds one more
        // notification, which makes two.
        ann.settings().setPrivateMode(false);
        settle();
        EXPECT_TRUE(ann.credentialStorage().allCredentials().empty());
        EXPECT_EQ(notifications, 2);

        // Without the choice the credentials stay.
        store();
        ann.settings().setValue(false, "privateModeClearHTTPAuth");
        ann.settings().setPrivateMode(true);
        settle();
        EXPECT_EQ(ann.credentialStorage().allCredentials().size(), 1u);
    }

    // Follows the kiosk's "preventSleepMode" setting through login and logout to the application's
    // idle timer, both as a flag and as calls to the inhibitor.
    TEST_F(UsersWiringTest, TheKioskKeepsTheScreenOnThroughTheApplicationWhileLoggedIn)
    {
        auto& application = platform::Application::shared();
        std::vector<bool> inhibitions;
        // The application is shared while the inhibitor writes to a local vector, so it must not
        // be called once this test has returned.
        application.setIdleInhibitor([&](bool inhibit) { inhibitions.push_back(inhibit); });
        auto& kiosk = manager().kioskUser();
        // Set before the login, which is the moment the setting takes effect here.
        kiosk.settings().setValue(true, "preventSleepMode");
        kiosk.loginExclusively("S1");
        settle();
        EXPECT_TRUE(application.isIdleTimerDisabled());
        kiosk.logout(std::nullopt);
        settle();
        EXPECT_FALSE(application.isIdleTimerDisabled());
        // One call per change: true at login, false at logout. A repeated call with the same state
        // would fail here.
        EXPECT_EQ(inhibitions, (std::vector<bool> { true, false }));
        application.reset();
    }

    // The commands take a round trip through Settings, and the application is checked for the
    // entries made from them. Titles come from the installed services, in the same order as the
    // commands.
    TEST_F(UsersWiringTest, QuickActionsAreKeptForTheNextStartAndReadBack)
    {
        std::vector<int> commands { ToolbarItemType(ToolbarItemType::createTab).rawValue(),
            ToolbarItemType(ToolbarItemType::bookmarks).rawValue() };
        Settings::setShortcutItems(commands);
        EXPECT_EQ(Settings::currentShortcutItems(), commands);
        auto kept = platform::Application::shared().shortcutItems();
        // Guards the access by index below, which needs two entries.
        ASSERT_EQ(kept.size(), 2u);
        EXPECT_EQ(kept[0].localizedTitle, UserServices::current().shortcutItems()[0].title);
        EXPECT_FALSE(UserServices::current().shortcutItems()[1].iconName.empty());
        // Passing no list removes the kept one, and reading then gives an empty optional rather
        // than an empty list.
        Settings::setShortcutItems(std::nullopt);
        EXPECT_FALSE(Settings::currentShortcutItems());
    }

    // The desktop's default browser as a test sees it.
    class DesktopBrowsers final : public platform::DefaultWebBrowser {
    public:
        // Stands for whether the desktop knows the browser. It starts as false, so a test sees the
        // row missing first and then turns it on.
        bool hasEntry { false };
        std::vector<std::string> madeDefault;
        bool canBecomeDefault(std::string_view entry) override { return hasEntry && entry == "vureduvaraz.desktop"; }
        // Records each request, even one that fails, so a test can check both the entry name and
        // the number of requests.
        bool becomeDefault(std::string_view entry) override
        {
            madeDefault.emplace_back(entry);
            return hasEntry;
        }
    };

    // Availability is asked afresh on each call: the same settings object changes its answer as
    // soon as hasEntry does.
    TEST_F(UsersWiringTest, TheDefaultBrowserRowIsOfferedWhereTheDesktopKnowsTheBrowser)
    {
        DesktopBrowsers desktop;
        // Registers a pointer to a local object, so it has to be unset before the test returns.
        platform::DefaultWebBrowser::setShared(&desktop);
        auto& settings = manager().adminUser().settings();
        EXPECT_FALSE(settings.isActionAvailable("defaultBrowser"));
        EXPECT_FALSE(settings.isActionAvailable("review")) << "the desktop has no store to review in";
        EXPECT_TRUE(settings.isActionAvailable("clearHistory"));
        desktop.hasEntry = true;
        EXPECT_TRUE(settings.isActionAvailable("defaultBrowser"));
        std::optional<bool> reported;
        settings.performAction("defaultBrowser", [&](bool result) { reported = result; });
        EXPECT_EQ(desktop.madeDefault, std::vector<std::string> { "vureduvaraz.desktop" });
        // The completion has run by the time performAction() returns, or reported would still be
        // empty. It gets false although becomeDefault() returned true, so its argument doesn't
        // pass that result on.
        EXPECT_EQ(reported, false);
        platform::DefaultWebBrowser::setShared(nullptr);
    }

    // The stored bottom toolbar holds only the tabs item and the top one only back, so settings is
    // in neither. When the logged in user's settings are made anew, the settings item is added
    // after the stored ones.
    TEST_F(UsersWiringTest, ALoggedInUsersNewSettingsGetBackTheRequiredToolbarItems)
    {
        auto& ann = addCustomUser();
        ann.loginExclusively("S1");
        {
            // The block ends the life of lists before releaseStores(), since it was made from the
            // settings that the release drops.
            CommandLists lists(ann.settings());
            lists.storeToolbarItemsForLayout({ ToolbarItemType::back }, "topToolbarItems", false);
            lists.storeToolbarItemsForLayout({ ToolbarItemType::tabs }, "bottomToolbarItems", false);
        }
        // Makes the next call of settings() build new ones from what was stored, which is when the
        // required items come back.
        ann.releaseStores({});
        auto bottom = CommandLists(ann.settings()).toolbarItemsForLayout("bottomToolbarItems", false).value();
        EXPECT_EQ(bottom, (CommandList { ToolbarItemType::tabs, ToolbarItemType::settings }));
    }

    TEST_F(UsersWiringTest, ConditionsAskTheUserTheManagerAndTheStoresThatExist)
    {
        auto& admin = manager().adminUser();
        // No custom user exists yet, so both answers are false. Adding Ann turns them true for the
        // admin, whose own settings haven't changed.
        EXPECT_FALSE(admin.settings().evaluateCondition("hasStandardUserProfiles"));
        EXPECT_FALSE(admin.settings().evaluateCondition("userHasImportFromUserOption"));
        auto& ann = addCustomUser();
        EXPECT_TRUE(admin.settings().evaluateCondition("hasStandardUserProfiles"));
        EXPECT_TRUE(admin.settings().evaluateCondition("userHasImportFromUserOption"));

        auto& settings = ann.settings();
        // The two choices alone count for nothing: without a login password and a protection
        // method there is nothing to authenticate with, so the checks below stay false.
        settings.setValue(true, "appAuthentication");
        settings.setValue(true, "filloutFormsAuthentication");
        EXPECT_FALSE(settings.evaluateCondition("hasAuthentication"));
        EXPECT_FALSE(settings.evaluateCondition("hasAuthenticationAppTimeout"));
        EXPECT_FALSE(settings.filloutFormsAuthentication());
        ann.setLoginPassword("secret");
        // The password and the method are both in place before the conditions are asked again. The
        // choices written earlier were kept and now take effect without being set a second time.
        ann.setValue(static_cast<int>(AuthenticationMethod::appPassword), "protected");
        EXPECT_TRUE(settings.evaluateCondition("hasAuthentication"));
        EXPECT_TRUE(settings.evaluateCondition("hasAuthenticationAppTimeout"));
        EXPECT_TRUE(settings.filloutFormsAuthentication());

        EXPECT_FALSE(settings.evaluateCondition("hasTextMarker"));
        EXPECT_FALSE(settings.evaluateCondition("hasAutoClickButtons"));
        // One entry in each list is enough to turn its condition true.
        ann.textMarkers().appendItem({ { "filter", "site.example" } });
        ann.autoClick().appendItem({ { "filter", "site.example" } });
        EXPECT_TRUE(settings.evaluateCondition("hasTextMarker"));
        EXPECT_TRUE(settings.evaluateCondition("hasAutoClickButtons"));
    }

    // The detail text is the number of entries in brackets, so an empty store gives "(0)" and one
    // entry gives "(1)".
    TEST_F(UsersWiringTest, DetailTextsCountTheUsersOwnStoresAndLeaveOutTheMissingOnes)
    {
        auto& ann = addCustomUser();
        auto& settings = ann.settings();
        EXPECT_EQ(settings.clearDataItems("TextSize"), "(0)");
        ann.textSizes().setTextSize(150, platform::URL::create("https://site.example/").value());
        ann.textMarkers().appendItem({ { "filter", "site.example" } });
        for (auto key : { "TextSize", "TextMarkers" })
            EXPECT_EQ(settings.clearDataItems(key), "(1)") << key;
        // Nothing in this test has asked for these three lists, and they have to count as "(0)"
        // all the same.
        for (auto key : { "AutoClickButtons", "MotionOrientation", "MediaCapture" })
            EXPECT_EQ(settings.clearDataItems(key), "(0)") << key;
        // The website data and certificates are counted by the page loading services.
        for (auto key : { "Cookies", "Certificates" })
            EXPECT_EQ(settings.clearDataItems(key), "(0)") << key;
        // The page history is the user's own, and the downloads folder counts its files.
        EXPECT_EQ(settings.clearDataItems("clearHistory"), "(0)");
        // One visit moves the history from "(0)" to "(1)", which shows that the text is counted on
        // each call and not kept.
        ann.history().addVisit(platform::URL::create("https://site.example/"), "Site");
        EXPECT_EQ(settings.clearDataItems("clearHistory"), "(1)");
        EXPECT_EQ(settings.clearDataItems("numberFiles"), "(0)");
    }

    // The same choice list is asked for three users, and what it offers depends on the rights of
    // each: the guest gets no pinTab, the kiosk no settings.
    TEST_F(UsersWiringTest, GuestAndKioskChoiceListsDropWhatTheirRightsExclude)
    {
        auto& admin = manager().adminUser();
        auto& guest = manager().guestUser();
        auto& kiosk = manager().kioskUser();
        auto offers = [&](User& user, int command) {
            return std::ranges::count(choiceValues(user, "keyboardActions"), command) > 0;
        };
        EXPECT_TRUE(offers(admin, ToolbarItemType::pinTab));
        EXPECT_FALSE(offers(guest, ToolbarItemType::pinTab));
        EXPECT_FALSE(offers(kiosk, ToolbarItemType::settings));
        // An exact size for the admin's list, so adding or removing a keyboard action means
        // changing this number too.
        EXPECT_EQ(choiceValues(admin, "keyboardActions").size(), 129u);
        auto kioskGestures = choiceValues(kiosk, "gestureActions");
        // Compares the first four entries only, in order: none, a separator, endSession, a
        // separator. The range needs a list of at least four.
        EXPECT_EQ(std::vector(kioskGestures.begin(), kioskGestures.begin() + 4),
            (std::vector<std::int64_t> { ToolbarItemType::none, ToolbarItemType::separator, ToolbarItemType::endSession,
                ToolbarItemType::separator }));
    }

    TEST_F(UsersWiringTest, ChoiceTitlesAndIconsComeFromTheCommandSet)
    {
        auto choices = manager().adminUser().settings().choiceList("keyboardActions").value();
        // Finds the choice by its command value rather than by its place, so a new order of the
        // list doesn't break the test.
        auto back = std::ranges::find_if(
            choices, [](auto& choice) { return platform::Value(choice)["value"] == platform::Value(ToolbarItemType::back); });
        ASSERT_NE(back, choices.end());
        EXPECT_EQ(platform::Value(*back)["title"], platform::Value(localizedString("Back")));
        // The icons come as an array, even when there is only one.
        EXPECT_EQ(platform::Value(*back)["icons"], platform::Value(platform::Array { "chevron.backward" }));
        // A choice with a text of its own keeps it.
        auto filters = std::ranges::find_if(choices,
            [](auto& choice) { return platform::Value(choice)["value"] == platform::Value(ToolbarItemType::filters); });
        ASSERT_NE(filters, choices.end());
        EXPECT_EQ(platform::Value(*filters)["title"], platform::Value(localizedString("Filters")));
    }

    // Saves the guest's defaults with one entry in two of its rule lists, empties both and
    // restores. The counts at the end can then come only from the saved defaults.
    TEST_F(UsersWiringTest, TheGuestsSavedDefaultsHoldItsOwnRuleLists)
    {
        auto& guest = manager().guestUser();
        // The guest's settings start it from its saved defaults, so they come first.
        auto& settings = guest.settings();
        auto site = platform::URL::create("https://site.example/").value();
        guest.textSizes().setTextSize(150, site);
        guest.motionManager().setPermission(PermissionDecision::grant, SiteOrigin::fromURL(site).value());
        settings.saveAsDefaults();

        // Without this the entries would still be there, and the counts would pass even if the
        // restore did nothing.
        guest.textSizes().removeAllItems();
        guest.motionManager().removeAllItems();
        settings.restoreGuestDefaults();
        EXPECT_EQ(guest.textSizes().count(), 1);
        EXPECT_EQ(guest.motionManager().count(), 1);
        // The list that was empty when the defaults were saved has to stay empty after the
        // restore.
        EXPECT_EQ(guest.captureManager().count(), 0);
    }

    TEST_F(UsersWiringTest, LanguageSettingsReachTheLocaleManager)
    {
        auto& locale = LocaleManager::shared();
        auto& ann = addCustomUser();
        // Ann isn't logged in yet, and still the write reaches the shared locale manager at once.
        // The translation language, which the test hasn't set, follows it.
        ann.settings().setValue("de", "uiLanguage");
        EXPECT_EQ(locale.language(), "de");
        EXPECT_EQ(ann.settings().translateLanguage(), "de");
        ann.settings().setValue({}, "translateLanguage");

        // Logging in applies the user's language.
        auto& ben = addCustomUser("Ben");
        // Ben's choice is written after Ann's, so "de" after her login shows that the login
        // applies her language whatever was written last.
        ben.settings().setValue("system", "uiLanguage");
        ann.loginExclusively("S1");
        EXPECT_EQ(locale.language(), "de");
        ben.loginExclusively("S2");
        EXPECT_EQ(locale.language(), "system");

        auto languages = StorageManager::shared().languagesFolder().value();
        // Puts a language file in place for the deletion to work on, and stops the test if it
        // can't be written.
        ASSERT_TRUE(platform::writeFileAtomically(languages / "fr.strings", std::string_view("{}")));
        // This setting acts as a command: its value names the language, here "fr" for
        // "fr.strings", and the file is gone when the call returns.
        ann.settings().setValue("fr", "deleteLanguage");
        EXPECT_FALSE(std::filesystem::exists(languages / "fr.strings"));
    }

} // namespace

} // namespace vu::test
