/*
 * Checks the lists of commands shown in a user's menus and toolbars, from their stored numbers to
 * what is displayed. A read takes the stored list, or the default if none is usable, and leaves
 * out what the user has no right to; displayed menus also lose what the current page can't do.
 * Writes go to the user's settings under a key made from list and group, except for quick actions,
 * which the services object keeps. The last tests cover two upkeep steps that add missing commands
 * to lists stored earlier and must leave complete lists as they are.
 */
#include "users/commandlists/CommandLists.h"

#include "CommandListTestSupport.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace vu::test {

namespace {

using T = ToolbarItemType;

// The members depend on their order: the settings belong to the user, and the lists work on those
// settings, so the user must be declared first and is destroyed last.
class CommandListsTest : public CommandListTest {
protected:
    std::unique_ptr<User> m_admin { makeUser(UserType::admin) };
    Settings& m_settings { m_admin->settings() };
    CommandLists m_lists { m_settings };
};

TEST_F(CommandListsTest, UnstoredListsReadTheirDefaults)
{
    EXPECT_EQ(m_lists.items("actionMenu", "Sharing"), (CommandList { T::sharesheet, T::shareBySMS, T::shareByMail }));
    // The two menus have defaults of their own even for the same group; here mail and SMS change
    // places.
    EXPECT_EQ(m_lists.items("contextualMenu", "Sharing"),
        (CommandList { T::sharesheet, T::shareByMail, T::shareBySMS }));
    EXPECT_EQ(m_lists.items("actionMenu", "Photo"), CommandList {});
    // The favicon menu gives nothing for a known group other than its root, while a name that is
    // no group reads as the root, as the next check shows.
    EXPECT_EQ(m_lists.items("faviconMenu", "Sharing"), CommandList {});
    EXPECT_EQ(m_lists.items("faviconMenu", "anything"), m_lists.faviconMenuItems(T::rootMenu));
    EXPECT_EQ(m_lists.faviconMenuItems(T::rootMenu).size(), 11u);
    EXPECT_EQ(m_lists.items("topToolbarItems", "Large"),
        (CommandList { T::bookmarks, T::action, T::tabs, T::back, T::forward, T::addressField, T::logout }));
    // An unrecognized size falls back to the small toolbar's default, the same four commands as
    // smallDefault in the next test.
    EXPECT_EQ(m_lists.items("topToolbarItems", "Other"), (CommandList { T::back, T::forward, T::addressField,
                                                              T::inpageSearch }));
    // Fullscreen toolbars have no size variants, so the second argument has no effect.
    EXPECT_EQ(m_lists.items("bottomFullscreenToolbarItems", "ignored"),
        (CommandList { T::bookmarks, T::action, T::tabs, T::fullscreen }));
    EXPECT_EQ(m_lists.items("textSelectionMenu", "").front(), T::textSelectionCopy);
    EXPECT_EQ(m_lists.items("quickActionMenu", ""), (CommandList { T::searchButton, T::homepage, T::bookmarks,
                                                         T::createTab }));
    EXPECT_EQ(m_lists.items("unknownList", ""), CommandList {});
    // A command that does not stand for a menu group has no list, so the result is empty.
    EXPECT_EQ(m_lists.actionMenuItems(T::menu), CommandList {});
}

TEST_F(CommandListsTest, StoredListsDecodeTheirRawValues)
{
    struct Case {
        const char* name;
        platform::Value stored;
        CommandList expected;
    };
    const CommandList smallDefault { T::back, T::forward, T::addressField, T::inpageSearch };
    // A number that is no known command still yields a command, while an element that is no number
    // rejects the whole stored list in favour of the default. An empty array counts as a usable
    // list.
    const Case cases[] = {
        { "raw values", platform::Array { 10, 11, 0 }, { T::back, T::forward, T::addressField } },
        { "unknown numbers read as settings", platform::Array { 10, 1234 }, { T::back, T::settings } },
        { "an element of another type voids the list", platform::Array { 10, "x" }, smallDefault },
        { "a value of another type", "10, 11", smallDefault },
        { "an empty list wins over the default", platform::Array {}, {} },
    };
    for (auto& test : cases) {
        // The size is part of the key: "topToolbarItems" with "Small" is read from
        // "topToolbarItemsSmall".
        m_settings.setValue(test.stored, "topToolbarItemsSmall");
        EXPECT_EQ(m_lists.items("topToolbarItems", "Small"), test.expected) << test.name;
    }
    // Reading an unusable value leaves it alone.
    m_settings.setValue(platform::Array { 10, "x" }, "topToolbarItemsSmall");
    // The result is dropped on purpose; what counts is that the read neither repairs nor removes
    // the stored value.
    m_lists.items("topToolbarItems", "Small");
    EXPECT_EQ(m_settings.valueForKey("topToolbarItemsSmall"), platform::Value(platform::Array { 10, "x" }));
}

TEST_F(CommandListsTest, WritesStoreRawValuesUnderTheirStorageKeys)
{
    // One list with a repeat goes to two menus, since only the text-selection menu removes
    // repeats: it stores 8000, 8003, and the contextual menu 8000, 8003, 8000.
    const CommandList repeated { T::textSelectionCopy, T::textSelectionShare, T::textSelectionCopy };
    m_lists.setItems(repeated, "textSelectionMenu", "ignored");
    m_lists.setItems(repeated, "contextualMenu", "Root");
    m_lists.setItems({ T::back }, "bottomToolbarItems", "Large");
    m_lists.setItems({ T::back }, "topFullscreenToolbarItems", "ignored");
    m_lists.setItems({ T::sharesheet }, "actionMenu", "Sharing");
    m_lists.setItems({ T::back }, "unknownList", "");
    // T::menu names no group, so this write is ignored, as is the one to the unknown list above.
    m_lists.storeMenuItems({ T::back }, T::menu, "actionMenuItems");
    m_lists.setBottomFullscreenToolbarItems({ T::tabs, T::fullscreen });
    // The second argument chooses the size, and false writes the key that ends in Small.
    m_lists.setHasTabsToolbar(true, false);

    EXPECT_EQ(stored(m_settings, "textSelectionMenu"), (std::vector<std::int64_t> { 8000, 8003 }));
    EXPECT_EQ(stored(m_settings, "contextualMenuItemsRoot"), (std::vector<std::int64_t> { 8000, 8003, 8000 }));
    EXPECT_EQ(stored(m_settings, "bottomToolbarItemsLarge"), std::vector<std::int64_t> { 10 });
    EXPECT_EQ(stored(m_settings, "topFullscreenToolbarItems"), std::vector<std::int64_t> { 10 });
    EXPECT_EQ(stored(m_settings, "actionMenuItemsSharing"), std::vector<std::int64_t> { 102 });
    EXPECT_EQ(stored(m_settings, "bottomFullscreenToolbarItems"), (std::vector<std::int64_t> { 5, 29 }));
    EXPECT_TRUE(m_settings.boolForKey("hasTabsToolbarSmall"));
    // stored gives no value for a key without an array, so these two checks tell an ignored write
    // from a stored empty list.
    EXPECT_FALSE(stored(m_settings, "unknownList"));
    EXPECT_FALSE(stored(m_settings, "actionMenuItems"));
    EXPECT_EQ(m_lists.items("actionMenu", "Sharing"), CommandList { T::sharesheet });
}

TEST_F(CommandListsTest, QuickActionsAreKeptByTheAppWithoutRepeats)
{
    // Three entries with one repeat become two shortcut items. They travel through the fixture's
    // services, and reading the list turns them back into commands.
    m_lists.setItems({ T::tabs, T::settings, T::tabs }, "quickActionMenu", "");
    EXPECT_EQ(m_services.shortcuts.size(), 2u);
    EXPECT_EQ(m_lists.items("quickActionMenu", ""), (CommandList { T::tabs, T::settings }));
    EXPECT_FALSE(stored(m_settings, "quickActionMenu"));
}

TEST_F(CommandListsTest, ResetStoresTheUnfilteredDefaultOfTheUsersKind)
{
    auto kiosk = makeUser(UserType::kiosk);
    CommandLists kioskLists(kiosk->settings());
    kioskLists.resetItemsToDefault("topFullscreenToolbarItems", "");
    kioskLists.resetItemsToDefault("bottomFullscreenToolbarItems", "");
    // Compared with the administrator's 10, 11, 109, 1 further down, only the last command
    // differs, so the default depends on the kind of user.
    EXPECT_EQ(stored(kiosk->settings(), "topFullscreenToolbarItems"), (std::vector<std::int64_t> { 10, 11, 109, 164 }));
    EXPECT_EQ(stored(kiosk->settings(), "bottomFullscreenToolbarItems"), (std::vector<std::int64_t> { 4, 109, 12 }));

    m_lists.resetItemsToDefault("topFullscreenToolbarItems", "");
    m_lists.resetItemsToDefault("contextualMenu", "Save");
    m_lists.resetItemsToDefault("unknownList", "");
    EXPECT_EQ(stored(m_settings, "topFullscreenToolbarItems"), (std::vector<std::int64_t> { 10, 11, 109, 1 }));
    // A default without commands is stored as an empty array. That differs from no entry, because
    // an absent optional does not equal an empty vector.
    EXPECT_EQ(stored(m_settings, "contextualMenuItemsSave"), std::vector<std::int64_t> {});
    EXPECT_FALSE(stored(m_settings, "unknownList"));

    // The user may not print, yet the stored default keeps print for when the right comes.
    auto custom = makeRestrictedUser();
    CommandLists customLists(custom->settings());
    customLists.resetItemsToDefault("actionMenu", "Root");
    EXPECT_EQ(stored(custom->settings(), "actionMenuItemsRoot")->at(5), T::print);
    // The right is applied when the list is read, so print is stored at position 5 and still
    // missing here.
    auto shown = customLists.actionMenuItems(T::rootMenu);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), T::print), 0);
}

TEST_F(CommandListsTest, ListsAndPalettesLoseTheCommandsAUserMayNotUse)
{
    auto custom = makeRestrictedUser();
    CommandLists lists(custom->settings());
    // The user lacks the rights for print and downloads, so only the command in the middle is left
    // when the list is read.
    store(custom->settings(), "bottomToolbarItemsSmall", { T::print, T::tabs, T::downloads });
    EXPECT_EQ(lists.items("bottomToolbarItems", "Small"), CommandList { T::tabs });

    auto palette = lists.availableItems("toolbarIcons");
    EXPECT_EQ(std::count(palette.begin(), palette.end(), T::print), 0);
    EXPECT_EQ(std::count(palette.begin(), palette.end(), T::downloads), 0);
    // The same palette has 75 commands for the administrator, as the next line shows, so rights
    // shorten palettes as well as lists.
    EXPECT_LT(palette.size(), 75u);
    EXPECT_EQ(m_lists.availableItems("toolbarIcons").size(), 75u);
    EXPECT_EQ(m_lists.availableItems("faviconMenu"), m_lists.availableItems("actionMenu"));
    EXPECT_EQ(m_lists.availableItems("actionMenu").size(), 105u);
    EXPECT_EQ(m_lists.availableItems("contextualMenu").size(), 58u);
    EXPECT_EQ(m_lists.availableItems("fullscreenIcons").size(), 73u);
    EXPECT_EQ(m_lists.availableItems("kioskIcons").size(), 13u);
    EXPECT_EQ(m_lists.availableItems("nothing"), CommandList {});

    // The same lists object sees the new right at its next read, since the stored list never lost
    // print. Downloads stays hidden because its own right is still off.
    custom->settings().setValue(true, "userHasPrintOption");
    EXPECT_EQ(lists.items("bottomToolbarItems", "Small"), (CommandList { T::print, T::tabs }));
}

TEST_F(CommandListsTest, UnavailableCommandsGoWithTheSeparatorsTheyLeaveBehind)
{
    struct Case {
        const char* name;
        CommandList input;
        CommandList expected;
    };
    // These two commands stand for what the page can't do; the administrator has the right to
    // both.
    const FakeAvailability page { T::print, T::reload };
    // Separators are tidied after the unavailable commands are gone. In the last case, back, line,
    // reload, separator first becomes back, line, separator, and then both trailing separators go.
    // Next to each other, two separators merge only if they are of the same kind.
    const Case cases[] = {
        { "only separators and unavailable commands", { T::separator, T::print, T::separatorLine, T::reload }, {} },
        { "runs of the same kind merge",
            { T::back, T::separator, T::separator, T::separatorLine, T::separatorLine, T::forward },
            { T::back, T::separator, T::separatorLine, T::forward } },
        { "a separator after an unavailable first command", { T::print, T::separator, T::back, T::forward },
            { T::back, T::forward } },
        { "separators left at the end", { T::back, T::separatorLine, T::reload, T::separator }, { T::back } },
    };
    for (auto& test : cases)
        EXPECT_EQ(m_lists.removeUnavailableItems(test.input, page), test.expected) << test.name;
}

TEST_F(CommandListsTest, DisplayedMenusResolveSubmenusOfTheRootByTheirContents)
{
    // Each submenu stored in the root stands for a different outcome, and the root's own entry
    // checks that resolving does not recurse into itself.
    store(m_settings, "actionMenuItemsRoot",
        { T::addToBookmarks, T::sharingMenu, T::saveMenu, T::otherMenu, T::screenshotMenu, T::rootMenu });
    store(m_settings, "actionMenuItemsSharing", { T::sharesheet, T::print });
    // Stored as empty, this wins over any default, so the entry has no contents and disappears
    // from the root.
    store(m_settings, "actionMenuItemsSave", {});
    store(m_settings, "actionMenuItemsScreenshot", { T::print });
    const FakeAvailability page { T::print };

    // Sharing keeps one command and stands in its place; Save and Screenshot hold nothing
    // usable; Other keeps its default; the root named in itself is not resolved again.
    EXPECT_EQ(m_lists.displayedActionMenuItems(T::rootMenu, page),
        (CommandList { T::addToBookmarks, T::sharesheet, T::otherMenu, T::rootMenu }));
    // Opened directly, a submenu goes through the same availability filter: print drops out and
    // one command remains.
    EXPECT_EQ(m_lists.displayedActionMenuItems(T::sharingMenu, page), CommandList { T::sharesheet });
    // For the favicon menu the result equals the plain list after the availability filter.
    EXPECT_EQ(m_lists.displayedFaviconMenuItems(T::rootMenu, page), m_lists.removeUnavailableItems(
                                                                        m_lists.faviconMenuItems(T::rootMenu), page));
}

TEST_F(CommandListsTest, AppendMissingItemPicksTheListThatGetsTheCommand)
{
    using Lists = std::pair<std::optional<CommandList>, std::optional<CommandList>>;
    // The result is a pair of replacements, first for the top list and then for the bottom one. No
    // value means the list stays as it is, so a command found in either list yields two empty
    // optionals.
    EXPECT_EQ(CommandLists::appendMissingItem(T::settings, { T::settings }, { T::back }), Lists {});
    EXPECT_EQ(CommandLists::appendMissingItem(T::settings, { T::back }, { T::settings }), Lists {});
    // With an empty bottom list the command goes to the top; with an empty top list, as below, it
    // goes to the bottom. An empty bar is not filled while the other one has commands.
    EXPECT_EQ(CommandLists::appendMissingItem(T::settings, { T::back }, {}),
        (Lists { CommandList { T::back, T::settings }, std::nullopt }));
    EXPECT_EQ(CommandLists::appendMissingItem(T::settings, {}, { T::tabs }),
        (Lists { std::nullopt, CommandList { T::tabs, T::settings } }));
}

class RequiredToolbarItemsTest : public CommandListsTest {
protected:
    static constexpr std::string_view kKeys[] { "topToolbarItemsSmall", "bottomToolbarItemsSmall",
        "topToolbarItemsLarge", "bottomToolbarItemsLarge", "topFullscreenToolbarItems", "bottomFullscreenToolbarItems" };

    // An unstored key gives no value and a stored empty list gives an empty vector, so comparing
    // two snapshots also reveals a default that was written out.
    std::vector<std::optional<std::vector<std::int64_t>>> allStored(const Settings& settings) const
    {
        std::vector<std::optional<std::vector<std::int64_t>>> lists;
        for (auto key : kKeys)
            lists.push_back(stored(settings, key));
        return lists;
    }
};

TEST_F(RequiredToolbarItemsTest, DefaultsAlreadyHoldTheRequiredCommands)
{
    // Nothing is stored yet, so the snapshot holds six absent lists, and an unneeded write would
    // turn one of them into a vector.
    auto before = allStored(m_settings);
    m_lists.ensureRequiredToolbarItems();
    EXPECT_EQ(allStored(m_settings), before);
}

TEST_F(RequiredToolbarItemsTest, GuestAndKioskAreLeftAsTheyAre)
{
    for (auto type : { UserType::guest, UserType::kiosk }) {
        auto user = makeUser(type);
        // These lists lack settings and fullscreen, which would be added for an administrator, so
        // an unchanged snapshot shows that the kind of user decides.
        store(user->settings(), "topToolbarItemsSmall", { T::back });
        store(user->settings(), "bottomToolbarItemsSmall", { T::tabs });
        store(user->settings(), "bottomFullscreenToolbarItems", { T::tabs });
        auto before = allStored(user->settings());
        CommandLists(user->settings()).ensureRequiredToolbarItems();
        EXPECT_EQ(allStored(user->settings()), before);
    }
}

TEST_F(RequiredToolbarItemsTest, MissingCommandsAreAppendedToOneListOfEachPair)
{
    // Both small lists have commands and neither has settings; in that case the bottom one
    // receives it, as 21.
    store(m_settings, "topToolbarItemsSmall", { T::back, T::forward });
    store(m_settings, "bottomToolbarItemsSmall", { T::bookmarks, T::tabs });
    store(m_settings, "topToolbarItemsLarge", { T::back });
    // The empty bottom list sends settings to the top one for the large size, and the bottom stays
    // stored as empty.
    store(m_settings, "bottomToolbarItemsLarge", {});
    // The fullscreen pair needs the fullscreen command, 29. The top list isn't stored, so its
    // default is consulted, and it remains unstored because the bottom list gets the command.
    store(m_settings, "bottomFullscreenToolbarItems", { T::bookmarks, T::tabs });
    m_lists.ensureRequiredToolbarItems();

    using Raw = std::vector<std::int64_t>;
    EXPECT_EQ(stored(m_settings, "topToolbarItemsSmall"), (Raw { 10, 11 }));
    EXPECT_EQ(stored(m_settings, "bottomToolbarItemsSmall"), (Raw { 15, 5, 21 }));
    EXPECT_EQ(stored(m_settings, "topToolbarItemsLarge"), (Raw { 10, 21 }));
    EXPECT_EQ(stored(m_settings, "bottomToolbarItemsLarge"), Raw {});
    EXPECT_FALSE(stored(m_settings, "topFullscreenToolbarItems"));
    EXPECT_EQ(stored(m_settings, "bottomFullscreenToolbarItems"), (Raw { 15, 5, 29 }));
}

TEST_F(RequiredToolbarItemsTest, BothListsEmptyPutsTheCommandOnTop)
{
    store(m_settings, "topToolbarItemsLarge", {});
    store(m_settings, "bottomToolbarItemsLarge", {});
    // The small pair already has settings on top, so its bottom list is not written at all.
    store(m_settings, "topToolbarItemsSmall", { T::settings });
    m_lists.ensureRequiredToolbarItems();
    EXPECT_EQ(stored(m_settings, "topToolbarItemsLarge"), std::vector<std::int64_t> { 21 });
    EXPECT_EQ(stored(m_settings, "bottomToolbarItemsLarge"), std::vector<std::int64_t> {});
    EXPECT_EQ(stored(m_settings, "topToolbarItemsSmall"), std::vector<std::int64_t> { 21 });
    EXPECT_FALSE(stored(m_settings, "bottomToolbarItemsSmall"));
}

TEST_F(RequiredToolbarItemsTest, CommandsHiddenByARightSurviveTheAppendAndComeBackWithTheRight)
{
    auto custom = makeRestrictedUser();
    auto& settings = custom->settings();
    store(settings, "topToolbarItemsSmall", { T::back });
    store(settings, "bottomToolbarItemsSmall", { T::print, T::tabs });
    CommandLists lists(settings);
    // The append must work on the stored list and not on the filtered one, or writing it back
    // would lose print for good. So 45, 5 becomes 45, 5, 21, although the user sees just tabs and
    // settings.
    lists.ensureRequiredToolbarItems();

    EXPECT_EQ(stored(settings, "bottomToolbarItemsSmall"), (std::vector<std::int64_t> { 45, 5, 21 }));
    EXPECT_EQ(lists.items("bottomToolbarItems", "Small"), (CommandList { T::tabs, T::settings }));
    settings.setValue(true, "userHasPrintOption");
    EXPECT_EQ(lists.items("bottomToolbarItems", "Small"), (CommandList { T::print, T::tabs, T::settings }));
}

TEST_F(RequiredToolbarItemsTest, NewMenuCommandJoinsMenusStoredBeforeItOnce)
{
    auto hide = static_cast<std::int64_t>(T::hidePageElements);
    store(m_settings, "textSelectionMenu", { T::textSelectionCopy });
    store(m_settings, "contextualMenuItemsRoot", { T::openInTab });
    store(m_settings, "contextualMenuItemsPhoto", { T::openPhotoInTab });
    // Stored as empty, these groups can't contribute the command through their defaults, which
    // would make the contextual menu count as having it.
    for (auto group : { "contextualMenuItemsSharing", "contextualMenuItemsAddTo", "contextualMenuItemsOther" })
        store(m_settings, group, {});
    m_lists.insertNewMenuItems();
    // The second run must find the command already there and append nothing.
    m_lists.insertNewMenuItems();

    using Raw = std::vector<std::int64_t>;
    EXPECT_EQ(stored(m_settings, "textSelectionMenu"), (Raw { T::textSelectionCopy, hide }));
    EXPECT_EQ(stored(m_settings, "contextualMenuItemsRoot"), (Raw { T::openInTab, hide }));
    // The contextual menu receives the command once, in its root group, so the photo group is
    // unchanged.
    EXPECT_EQ(stored(m_settings, "contextualMenuItemsPhoto"), (Raw { T::openPhotoInTab }));
}

TEST_F(RequiredToolbarItemsTest, NewMenuCommandLeavesMenusThatHoldItAlone)
{
    store(m_settings, "contextualMenuItemsRoot", { T::openInTab });
    // The command in one group counts for the whole contextual menu, so the root group must not
    // get a second one.
    store(m_settings, "contextualMenuItemsOther", { T::hidePageElements });
    auto before = allStored(m_settings);
    m_lists.insertNewMenuItems();
    EXPECT_EQ(stored(m_settings, "contextualMenuItemsRoot"), (std::vector<std::int64_t> { T::openInTab }));
    // The factory text-selection menu already has the command, so nothing was written for it.
    EXPECT_FALSE(stored(m_settings, "textSelectionMenu"));
    // The snapshot covers the toolbar lists only, so this shows that updating the menus does not
    // touch the toolbars.
    EXPECT_EQ(allStored(m_settings), before);
}

TEST(CommandListHelpers, RemovingDuplicatesKeepsFirstOccurrences)
{
    // The third and fifth entries repeat earlier ones and go, and the rest keep their order.
    EXPECT_EQ(removingDuplicates({ T::tabs, T::back, T::tabs, T::forward, T::back }),
        (CommandList { T::tabs, T::back, T::forward }));
}

TEST(CommandListHelpers, OnlyARegularWidthOffAPhoneIsTheLargeLayout)
{
    struct Case {
        platform::UserInterfaceIdiom idiom;
        double width;
        bool isLarge;
    };
    // Both conditions are needed: a phone stays small even at 900 points, and a pad does at 400.
    const Case cases[] = {
        { platform::UserInterfaceIdiom::Phone, 900, false },
        { platform::UserInterfaceIdiom::Pad, 400, false },
        { platform::UserInterfaceIdiom::Pad, 900, true },
    };
    for (auto& test : cases) {
        auto window = std::make_shared<platform::Window>(platform::Rect { {}, { test.width, 700 } });
        window->setUserInterfaceIdiom(test.idiom);
        auto controller = std::make_shared<platform::ViewController>();
        // The function is given just the controller, so it can learn the width and the idiom only
        // through the window the controller is attached to.
        window->setRootViewController(controller);
        EXPECT_EQ(isRegularWidthDevice(*controller), test.isLarge) << test.width;
    }
}

} // namespace

} // namespace vu::test
