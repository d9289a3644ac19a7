/*
 * Checks what a toolbar command reports about itself: whether it is available, what a long press
 * turns it into, and which state, title and icon it shows. Most tests are tables that arrange a
 * fake pane, its tab, the user's settings or the device, and then ask the command. Several answers
 * come from process-wide hooks for mail, Dropbox and hidden elements, so what a row installs is
 * taken back before the next one. A state index read from the pane is the number that the title
 * and icon functions take in the later tests.
 */
#include "models/commands/CommandState.h"

#include "app/AppUserServices.h"

#include "screens/commands/CommandsTestSupport.h"
#include "commands/DropboxAuthorization.h"
#include "commands/HiddenPageElements.h"
#include "models/siterules/HideElementsManager.h"
#include "users/WebDAVAccount.h"
#include "models/siterules/TextMarkerManager.h"
#include "platform/services/MailComposer.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

namespace vu {
namespace {

using C = ToolbarItemType;
using test::FakePane;
using test::FakeRoot;

// Answers yes for every user, so that the rows can tell a missing sign-in from the dropboxEnabled
// setting being off.
class SignedInDropbox final : public DropboxAuthorization {
public:
    bool isAuthorized(User&) const override { return true; }
};

class CommandState : public test::CommandsTest {
protected:
    CommandState()
    {
        // Mail starts as unavailable whatever the machine running the tests can do; the
        // destructor's nullopt takes this override away again.
        platform::MailComposer::setCanSendMailForTesting(false);
        // isAvailable is handed no window, so the one whose idiom the rows change is made the key
        // window.
        m_window->makeKey();
    }
    ~CommandState() override
    {
        platform::MailComposer::setCanSendMailForTesting(std::nullopt);
        DropboxAuthorization::setCurrent(nullptr);
        HiddenPageElements::setCurrent(nullptr);
        m_window->close();
    }

    std::shared_ptr<platform::Window> m_window = std::make_shared<platform::Window>();
};

TEST_F(CommandState, AvailabilityFollowsTheTabThePaneAndTheDevice)
{
    // The tab belongs to the pane, and rows change both through references. It is passed to the
    // command only where withTab is set, so a row can also ask without any tab.
    FakePane pane(&user());
    auto& tab = pane.tab;
    struct Case {
        const char* what;
        ToolbarItemType type;
        std::function<void()> arrange;
        bool withTab;
        bool available;
    };
    // Rows that need a condition mostly come in pairs, one with it and one without, so that a rule
    // which always gives the same answer fails one of the two.
    std::vector<Case> cases {
        { "a pad offers the bar fields", C::favorites, [] { }, true, true },
        { "a phone does not", C::searchField, [&] { m_window->setUserInterfaceIdiom(platform::UserInterfaceIdiom::Phone); },
            true, false },
        { "nor the twin layouts", C::twinBrowserH12,
            [&] { m_window->setUserInterfaceIdiom(platform::UserInterfaceIdiom::Phone); }, false, false },
        { "nor new windows", C::newSceneSession, [&] { m_window->setUserInterfaceIdiom(platform::UserInterfaceIdiom::Phone); },
            false, false },
        { "closing an unpinned tab", C::closeTab, [] { }, true, true },
        { "closing a pinned tab", C::closeTab, [&] { tab.pinned = true; }, true, false },
        { "closing without a tab", C::closeTab, [] { }, false, false },
        { "next tab of one", C::nextTab, [] { }, true, false },
        { "next tab of two", C::nextTab, [&] { pane.tabCount = 2; }, true, true },
        { "previous tab of two", C::previousTab, [&] { pane.tabCount = 2; }, true, true },
        { "feeds of a page without", C::RSSFeeds, [] { }, true, false },
        { "feeds of a page with", C::RSSFeeds, [&] { tab.feeds = true; }, true, true },
        { "stop while loading", C::stop, [&] { tab.loading = true; }, true, true },
        { "stop when loaded", C::stop, [] { }, true, false },
        { "certificates of a secure page", C::sslCertificates, [&] { tab.serverTrust = true; }, true, true },
        { "certificates of a plain page", C::sslCertificates, [] { }, true, false },
        { "WebDAV unconfigured", C::savePDFWebDAV, [] { }, true, false },
        { "WebDAV configured", C::savePageWebDAV,
            [&] {
                // WebDAV needs the account's name and password, the server address and the switch
                // together. The loop turns only the switch off again, which is enough to make it
                // unavailable for later rows.
                user().webdavAccount().setValue(std::string("ann"), "name");
                user().webdavAccount().setValue(std::string("secret"), "password");
                settings().setValue(std::string("https://dav.example"), "webDavServer");
                settings().setValue(true, "webDavEnabled");
            },
            true, true },
        { "Dropbox without an account", C::savePageDropbox, [] { }, true, false },
        { "Dropbox signed in but switched off", C::savePhotoDropbox,
            [] {
                // Static, because the object is used after this function has returned, when the
                // loop asks for availability.
                static SignedInDropbox dropbox;
                DropboxAuthorization::setCurrent(&dropbox);
            },
            true, false },
        { "Dropbox signed in", C::saveScreenshotDropbox,
            [&] {
                static SignedInDropbox dropbox;
                DropboxAuthorization::setCurrent(&dropbox);
                settings().setValue(true, "dropboxEnabled");
            },
            true, true },
        { "mail without a mail program", C::sendMail, [] { }, true, false },
        { "mail with a mail program", C::shareByMail, [] { platform::MailComposer::setCanSendMailForTesting(true); },
            true, true },
        { "mail through the default mail app", C::sendMail,
            [&] { settings().setValue(true, "sharingAlwaysDefaultMailApp"); }, true, true },
        { "text messages never", C::shareBySMS, [] { platform::MailComposer::setCanSendMailForTesting(true); }, true,
            false },
        { "pictures by message never", C::sharePhotoBySMS, [] { platform::MailComposer::setCanSendMailForTesting(true); },
            true, false },
        { "markers of a page without", C::removeAllTextMarkers,
            [&] { tab.address = platform::URL::create("https://plain.example/"); }, true, false },
        { "markers of a page with", C::removeAllTextMarkers,
            [&] {
                // The address is set first because the next line dereferences it.
                tab.address = platform::URL::create("https://marked.example/a");
                user().textMarkers().setMarkers("term", &*tab.address);
            },
            true, true },
        { "hidden elements while nothing hides any", C::showAllHiddenPageElements,
            [&] { tab.address = platform::URL::create("https://hidden.example/"); }, true, false },
        { "hidden elements of a page with", C::showAllHiddenPageElements,
            [&] {
                // The user's own rules, as the app answers the question.
                static SiteRulesHiddenElements hiding;
                HiddenPageElements::setCurrent(&hiding);
                tab.address = platform::URL::create("https://hidden.example/");
                // The loop does not remove this rule, so the row that expects no hidden elements
                // at the same address stands before this one.
                user().hideElements().addHiddenElement(tab.address, "html > body", HideElementType::site);
            },
            true, true },
        { "any other command", C::reload, [] { }, false, true },
    };
    for (auto& c : cases) {
        // Rows that need a phone switch the idiom themselves; setting the pad first keeps that
        // switch from reaching the next row.
        m_window->setUserInterfaceIdiom(platform::UserInterfaceIdiom::Pad);
        c.arrange();
        EXPECT_EQ(c.type.isAvailable(user(), c.withTab ? &tab : nullptr), c.available) << c.what;
        tab.reset();
        // The link to the pane is set again after the reset, since commands such as nextTab depend
        // on the pane's tab count.
        tab.pane = &pane;
        pane.tabCount = 1;
        platform::MailComposer::setCanSendMailForTesting(false);
        DropboxAuthorization::setCurrent(nullptr);
        HiddenPageElements::setCurrent(nullptr);
        for (auto key : { "sharingAlwaysDefaultMailApp", "dropboxEnabled", "webDavEnabled" })
            settings().setValue(false, key);
    }
}

TEST_F(CommandState, ExcludedCommandsAreUnavailableAndTheirLongPressFallsBack)
{
    // Without the twin right every twin command goes.
    settings().setValue(false, "userHasTwinOption");
    // No value means that nothing is excluded, which an empty list expresses just as well for the
    // search below.
    auto excluded = user().excludedToolbarItems().value_or(std::vector<int> {});
    ASSERT_NE(std::ranges::find(excluded, int(C::twinMenu)), excluded.end());
    EXPECT_FALSE(C(C::twinMenu).isAvailable(user(), nullptr));
    // twinBrowser's alternative is twinMenu, which the user may not use.
    EXPECT_EQ(C(C::twinBrowser).longPressCommand(user()), C::twinBrowser);

    struct Case {
        ToolbarItemType type, longPress;
    };
    // Four pairs point at each other, for example tabs and tabGroups, so a long press on either
    // gives the other. The last row, reload, has no alternative and returns itself. None of these
    // is a twin command, so the right taken away above does not change them.
    for (auto [type, longPress] : std::vector<Case> { { C::searchButton, C::inpageSearch },
             { C::inpageSearch, C::searchButton }, { C::tabs, C::tabGroups }, { C::createTab, C::tabsCreateMenu },
             { C::closeTab, C::tabsContextMenu }, { C::back, C::backHistory }, { C::forward, C::forwardHistory },
             { C::homepage, C::homepageMenu }, { C::bookmarks, C::history }, { C::history, C::bookmarks },
             { C::quickstarter, C::quickstarterMenu }, { C::readingList, C::readNow }, { C::readNow, C::readingList },
             { C::action, C::sharesheet }, { C::filters, C::filterSettings }, { C::darkmode, C::darkmodeMenu },
             { C::tabGroups, C::tabs }, { C::reload, C::reload } })
        EXPECT_EQ(type.longPressCommand(user()), longPress) << type.rawValue();
}

TEST_F(CommandState, StateIndexReadsThePaneAndTheSettings)
{
    // Without a pane, or with a pane that has no user, there is nothing to read: the result is
    // index 0 with true as the second member. An index that was really read carries false, even
    // when it is 0.
    EXPECT_EQ(C(C::tabs).stateIndex(nullptr), (CommandStateIndex { 0, true }));
    FakePane userless;
    EXPECT_EQ(C(C::tabs).stateIndex(&userless), (CommandStateIndex { 0, true }));

    FakePane pane(&user());
    pane.tabCount = 7;
    // For tabs the index is the number of tabs itself, not a number for one of a few states.
    EXPECT_EQ(C(C::tabs).stateIndex(&pane), (CommandStateIndex { 7, false }));
    EXPECT_EQ(C(C::reload).stateIndex(&pane), (CommandStateIndex { 0, true }));
    // The dark mode has no state of the pane: a menu lists it by its list title.
    EXPECT_EQ(C(C::darkmode).stateIndex(&pane), (CommandStateIndex { 0, true }));

    struct Case {
        ToolbarItemType type;
        const char* key;
        int whenOn, whenOff;
    };
    // showImages runs the other way round: its state 1 means that images are off. The two
    // fullscreen icon commands read the same key and give the same index, although one shows the
    // icons and the other hides them.
    for (auto [type, key, whenOn, whenOff] : std::vector<Case> { { C::filters, "filtersEnabled", 1, 0 },
             { C::toggleImages, "showImages", 0, 1 }, { C::privateMode, "privateMode", 1, 0 },
             { C::toggleJavaScript, "canUseJavaScript", 1, 0 }, { C::showFullscreenIcons, "showFullscreenIcons", 1, 0 },
             { C::hideFullscreenIcons, "showFullscreenIcons", 1, 0 } }) {
        settings().setValue(true, key);
        EXPECT_EQ(type.stateIndex(&pane), (CommandStateIndex { whenOn, false })) << key;
        settings().setValue(false, key);
        EXPECT_EQ(type.stateIndex(&pane), (CommandStateIndex { whenOff, false })) << key;
    }

    EXPECT_EQ(C(C::fullscreen).stateIndex(&pane).index, 0);
    pane.fullscreen = true;
    EXPECT_EQ(C(C::fullscreen).stateIndex(&pane).index, 1);
    EXPECT_EQ(C(C::pinTab).stateIndex(&pane).index, 0);
    pane.tab.pinned = true;
    EXPECT_EQ(C(C::pinTab).stateIndex(&pane).index, 1);
    // The tab is still marked as pinned, but with no tabs in the pane the command reports 0. The
    // second member stays false, since the pane was read.
    pane.tabCount = 0;
    EXPECT_EQ(C(C::pinTab).stateIndex(&pane), (CommandStateIndex { 0, false }));

    // Twin mode: the pane's parent is the window root and holds a second pane.
    auto root = std::make_shared<FakeRoot>();
    auto first = std::make_shared<FakePane>(&user());
    root->addChild(first);
    // One pane under the root gives 0; the second child added below turns the same question into
    // 1.
    EXPECT_EQ(C(C::twinBrowser).stateIndex(first.get()).index, 0);
    root->addChild(std::make_shared<FakePane>(&user()));
    EXPECT_EQ(C(C::twinBrowser).stateIndex(first.get()).index, 1);
}

TEST_F(CommandState, TabsTitlesAndIconsFollowTheCount)
{
    // Returns the key itself, so the expected titles are built from "Tabs" and do not depend on a
    // language.
    auto lookup = [](std::string_view key) { return std::string(key); };
    struct Case {
        int state;
        std::string title, icon;
    };
    // The rows sit at the borders. One tab adds the number to the title but keeps the plain
    // square, 2 to 50 have a numbered square, and 51 gives ">50" with a dot. State 80 keeps the
    // dot but shows the title without a number.
    for (auto& [state, title, icon] : std::vector<Case> { { 0, "Tabs", "square" }, { 1, "Tabs 1", "square" },
             { 2, "Tabs 2", "2.square" }, { 50, "Tabs 50", "50.square" }, { 51, "Tabs >50", "dot.square" },
             { 80, "Tabs", "dot.square" } }) {
        EXPECT_EQ(C(C::tabs).titleForState(state, lookup), title) << state;
        // The name for the state comes first in the list, and stateIcon below has to build its
        // image from that same name.
        EXPECT_EQ(C(C::tabs).iconNamesFromState(state).front(), icon) << state;
        auto image = C(C::tabs).stateIcon(state, nullptr);
        ASSERT_TRUE(image.image) << state;
        EXPECT_EQ(image.image->name(), icon) << state;
    }
    // State 0 or less, or a single name, keeps the list whole.
    EXPECT_EQ(C(C::filters).iconNamesFromState(-3), C(C::filters).iconNames());
    EXPECT_EQ(C(C::reload).iconNamesFromState(4), C(C::reload).iconNames());
    EXPECT_EQ(C(C::filters).titleForState(1, lookup), "FiltersOn");
    EXPECT_EQ(C(C::filters).stateIcon(1, nullptr).image->name(), "checkmark.shield");
    // State 1 of toggleImages is the one reported while showImages is off, so its icon is the
    // crossed-out one.
    EXPECT_EQ(C(C::toggleImages).stateIcon(1, nullptr).image->name(), "rectangle.on.rectangle.slash");
}

TEST_F(CommandState, StateIconsTakeTheUsersWeightAndPicture)
{
    // Without a user there is no iconStyle to read, and the weight is 0.
    EXPECT_EQ(symbolWeightOfIconStyle(nullptr), 0);
    struct Case {
        int style, weight;
    };
    // The style is looked up, not used as the weight: 1, 2 and 3 give 2, 4 and 7. A style outside
    // the known ones, such as 9, falls back to 0.
    for (auto [style, weight] : std::vector<Case> { { 0, 0 }, { 1, 2 }, { 2, 4 }, { 3, 7 }, { 9, 0 } }) {
        settings().setValue(style, "iconStyle");
        EXPECT_EQ(symbolWeightOfIconStyle(&user()), weight) << style;
        // The weight has to arrive in the finished image too, not only in the function that works
        // it out.
        EXPECT_EQ(C(C::reload).stateIcon(0, &user()).image->symbolWeight(), weight) << style;
    }
    EXPECT_EQ(C(C::reload).stateIcon(0, nullptr).image->symbolWeight(), 0);

    // The download ring is drawn for every state from 1 on.
    for (int state : { 1, 52 }) {
        auto ring = C(C::downloads).stateIcon(state, &user());
        ASSERT_TRUE(ring.image);
        // A drawn image has no symbol behind it, unlike state 0 below, which uses the named arrow.
        EXPECT_EQ(ring.image->kind(), platform::Image::Kind::Drawn);
        EXPECT_FALSE(ring.isProfilePicture);
    }
    EXPECT_EQ(C(C::downloads).stateIcon(0, &user()).image->name(), "arrow.down.circle");

    // The sign-in commands show the user's picture only for a user who asked for it.
    for (ToolbarItemType type : { C::logout, C::login }) {
        auto plain = type.stateIcon(0, nullptr);
        ASSERT_TRUE(plain.image);
        EXPECT_EQ(plain.image->name(), "person.2");
        EXPECT_FALSE(plain.isProfilePicture);
        // A user alone is not enough: until useProfileImage is set, the command keeps its plain
        // symbol.
        EXPECT_FALSE(type.stateIcon(0, &user()).isProfilePicture);
    }
    // This key is stored on the user, not in the settings that the other tests change.
    user().setValue(true, "useProfileImage");
    auto picture = C(C::logout).stateIcon(0, &user());
    EXPECT_TRUE(picture.isProfilePicture);
    ASSERT_TRUE(picture.image);
}

TEST_F(CommandState, TheTabAvailabilityFiltersTheSettingsLists)
{
    FakePane pane(&user());
    // Wraps a tab, or null for no page, behind the interface that the settings lists ask. closeTab
    // separates the two, as it needs an unpinned tab.
    TabCommandAvailability withTab(&pane.tab);
    TabCommandAvailability withoutTab(nullptr);
    EXPECT_TRUE(withTab.isAvailable(user(), C::closeTab));
    EXPECT_FALSE(withoutTab.isAvailable(user(), C::closeTab));

    // The app answers the settings' question without a page with the same rules.
    AppUserServices::install();
    // The installed services must behave like the object made with null above: closeTab is
    // refused, while reload, which needs no tab, is offered.
    auto* answer = UserServices::current().commandAvailability(user());
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->isAvailable(user(), C::closeTab));
    EXPECT_TRUE(answer->isAvailable(user(), C::reload));
    // The services are process-wide, so they are taken out again before other tests run.
    UserServices::setCurrent(nullptr);
}

} // namespace
} // namespace vu
