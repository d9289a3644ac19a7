/*
 * Checks which commands the contextual menu offers for a touched page element and how it arranges
 * their groups. The fixture builds a ContextualMenu over the command lists of an administrator,
 * and the answer maps a menu's type to its commands, with rootMenu as the top level. Tests vary
 * the element, the stored root list and the commands the tab cannot run. The last test calls
 * expandMenuItem directly, because the apps that take an address are decided there from the
 * address and the installed schemes.
 */
#include "users/commandlists/ContextualMenu.h"

#include "CommandListTestSupport.h"
#include "users/commandlists/CommandLists.h"

namespace vu::test {

namespace {

using T = ToolbarItemType;

// The result is dereferenced without a check, so the text must be one that URL::create accepts.
platform::URL url(std::string_view text)
{
    return *platform::URL::create(text);
}

CanOpenURL installedApps(std::vector<std::string> schemes)
{
    return [schemes = std::move(schemes)](std::string_view address) {
        return std::ranges::find(schemes, address) != schemes.end();
    };
}

class ContextualMenuTest : public CommandListTest {
protected:
    // Builds a new ContextualMenu for the call, so a root list stored earlier in the test takes
    // effect. The commands named in tab are the unavailable ones; the default makes none
    // unavailable.
    ContextualMenuSections sections(const PageElement& element, const FakeAvailability& tab = {},
        CanOpenURL canOpenURL = installedApps({})) const
    {
        return ContextualMenu(m_lists, tab, std::move(canOpenURL)).contextualMenuSections(element);
    }

    // Must stay above m_lists, which is initialised from this user's settings. Members are built
    // in declaration order and destroyed in reverse, so the settings also outlive the lists.
    std::unique_ptr<User> m_admin { makeUser(UserType::admin) };
    CommandLists m_lists { m_admin->settings() };
};

TEST_F(ContextualMenuTest, ALinkShowsTheLinkCommandsWithTheGroupsAsSubmenus)
{
    auto menu = sections({ .linkURL = url("https://example.org/page.html") }, FakeAvailability { T::openInCurrentTab });
    EXPECT_EQ(menu[T::rootMenu],
        (CommandList { T::openInTab, T::openInBackgroundTab, T::openInPrivateTab, T::separatorLine, T::openInTabGroup,
            T::openInBackgroundTabGroup, T::separatorLine, T::download, T::copyAddress, T::separatorLine,
            T::sharingMenu, T::addToMenu, T::otherMenu }));
    EXPECT_EQ(menu[T::sharingMenu], (CommandList { T::sharesheet, T::shareByMail, T::shareBySMS }));
    EXPECT_EQ(menu[T::addToMenu], (CommandList { T::addToBookmarks, T::addToQuickstarter, T::addToReadinglist }));
    EXPECT_EQ(menu[T::otherMenu],
        (CommandList { T::createQRCode, T::openInBrowser, T::separatorLine, T::addSiteException, T::hidePageElements }));
    // Without an image address there is no photo section at all, not even an empty one.
    EXPECT_FALSE(menu.contains(T::photoMenu));
}

TEST_F(ContextualMenuTest, AnImageInlinesTheGroupsReducedToOneEntry)
{
    auto menu = sections({ .imageURL = url("https://example.org/a.png") });
    EXPECT_EQ(menu[T::rootMenu],
        (CommandList { T::photoMenu, T::separatorLine, T::sharesheet, T::separatorLine, T::hidePageElements }));
    EXPECT_EQ(menu[T::photoMenu].front(), T::openPhotoInTab);
    // Just the root and the photo menu remain. Groups left with one entry, such as sharing with
    // its sharesheet, move into the root and keep no section of their own.
    EXPECT_EQ(menu.size(), 2u);
}

TEST_F(ContextualMenuTest, AMenuOfOneSubmenuShowsItsEntriesAtTheTopLevel)
{
    // The separators around the single submenu must vanish as well, otherwise the root would not
    // equal the photo menu's entries.
    store(m_admin->settings(), "contextualMenuItemsRoot", { T::separatorLine, T::photoMenu, T::separatorLine });
    auto menu = sections({ .imageURL = url("https://example.org/a.png") });
    EXPECT_EQ(menu[T::rootMenu], menu[T::photoMenu]);
    // Guards the comparison above, which would also hold if both lists were empty.
    EXPECT_EQ(menu[T::rootMenu].size(), 12u);
}

TEST_F(ContextualMenuTest, AVideoWithoutLinkGetsItsDownload)
{
    // The stored list names no downloadVideo, yet the command is appended for the video. openInTab
    // drops out because the element has no link, and the sharing group shrinks to its one inlined
    // entry.
    store(m_admin->settings(), "contextualMenuItemsRoot", { T::openInTab, T::sharingMenu });
    auto menu = sections({ .videoURL = url("https://example.org/clip.mp4") });
    EXPECT_EQ(menu[T::rootMenu], (CommandList { T::sharesheet, T::downloadVideo }));
}

TEST_F(ContextualMenuTest, AButtonLeadsWithAutomaticClicking)
{
    // Covers the button alone, then with an image, where its command comes first and is set off by
    // a separator, and last with the command unavailable, which leaves the root empty.
    EXPECT_EQ(sections({ .hasButton = true })[T::rootMenu], CommandList { T::autoClickButton });
    auto menu = sections({ .imageURL = url("https://example.org/a.png"), .hasButton = true });
    EXPECT_EQ(menu[T::rootMenu],
        (CommandList { T::autoClickButton, T::separatorLine, T::photoMenu, T::separatorLine, T::sharesheet,
            T::separatorLine, T::hidePageElements }));
    EXPECT_EQ(sections({ .hasButton = true }, FakeAvailability { T::autoClickButton })[T::rootMenu], CommandList {});
}

TEST_F(ContextualMenuTest, MailLinksAndDetectedDataHaveMenusOfTheirOwn)
{
    // The mail menu replaces the link commands although linkURL is set. With sendMail unavailable
    // the root stays empty instead of falling back to them.
    auto link = url("mailto:ann@example.org");
    EXPECT_EQ(sections({ .linkURL = link, .isMailLink = true })[T::rootMenu], CommandList { T::sendMail });
    EXPECT_EQ(sections({ .linkURL = link, .isMailLink = true }, FakeAvailability { T::sendMail })[T::rootMenu],
        CommandList {});

    PageElement address { .linkURL = url("https://maps.example.org/"), .dataDetector = { { "address", "1 Main St" } } };
    EXPECT_EQ(sections(address, FakeAvailability { T::showOnMap })[T::rootMenu],
        (CommandList { T::addContact, T::separatorLine, T::showDirections }));
    // A detected type without commands here gives no sections whatsoever, and the link address
    // that is still set does not bring the link menu back.
    address.dataDetector->type = "phoneNumber";
    EXPECT_TRUE(sections(address).empty());
}

TEST_F(ContextualMenuTest, NothingTouchedShowsNoMenu)
{
    EXPECT_EQ(sections({})[T::rootMenu], CommandList {});
}

TEST_F(ContextualMenuTest, OpenInAppBecomesTheAppsThatTakeTheAddress)
{
    struct Case {
        const char* name;
        std::optional<platform::URL> target;
        bool isVideo;
        std::vector<std::string> installed;
        CommandList expected;
    };
    const std::vector<std::string> both { "vlc://", "ghttp://" };
    // The calendar row lists no calendar scheme, so openInCalendar depends on the extension alone.
    // openInVLC needs its scheme plus a media extension or a video element, which is why "stream"
    // without an extension still gets it. openInGoodreader needs its scheme and some address.
    const Case cases[] = {
        { "calendar in any letter case", url("https://example.org/a.ICS"), false, { "ghttp://" },
            { T::openInCalendar, T::openInGoodreader } },
        { "video extension", url("https://example.org/a.mp4"), false, both, { T::openInVLC, T::openInGoodreader } },
        { "audio extension", url("https://example.org/a.mp3"), false, { "vlc://" }, { T::openInVLC } },
        { "video element", url("https://example.org/stream"), true, { "vlc://" }, { T::openInVLC } },
        { "no player installed", url("https://example.org/a.mp4"), false, {}, {} },
        { "any other address", url("https://example.org/a.pdf"), false, both, { T::openInGoodreader } },
        { "no address", std::nullopt, false, both, {} },
    };
    for (auto& test : cases) {
        EXPECT_EQ(expandMenuItem(T::openInApp, test.target, test.isVideo, installedApps(test.installed)),
            test.expected)
            << test.name;
    }
    // Commands other than openInApp come back unchanged as a list of one, even without an address.
    EXPECT_EQ(expandMenuItem(T::copyAddress, std::nullopt, false, installedApps({})), CommandList { T::copyAddress });
}

} // namespace

} // namespace vu::test
