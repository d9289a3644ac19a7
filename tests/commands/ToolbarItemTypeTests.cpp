/*
 * Pins down the toolbar command type: its raw values, titles, icons, attributes, widths and the
 * names that lead to a command. Several tests walk Type::allCases(), whose order they also fix.
 * Titles are asked for through a lookup function that the test passes in, so the keys themselves
 * are compared and no translation is involved. Tests that change process-wide state, such as the
 * missing symbols, the main bundle or the body text size, put it back before they end, as later
 * tests share it.
 */
#include "commands/ToolbarItemType.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vu::test {

namespace {

using Type = ToolbarItemType;

// Marks every key so that tests see which key was looked up and what was appended to it.
std::string bracketed(std::string_view key)
{
    return "<" + std::string(key) + ">";
}

// Takes a pointer to a member function, so one loop serves each yes-or-no attribute. The result
// keeps the order of allCases(), which is why lists compared with it must be in declaration order
// too.
std::vector<Type> commandsWhere(bool (Type::*attribute)() const)
{
    std::vector<Type> result;
    for (auto type : Type::allCases()) {
        if ((type.*attribute)())
            result.push_back(type);
    }
    return result;
}

TEST(ToolbarItemType, EveryCommandRoundTripsThroughItsRawValueInTheStoredRanges)
{
    auto cases = Type::allCases();
    ASSERT_EQ(cases.size(), 206u);
    EXPECT_EQ(cases.front(), Type::addressField);
    EXPECT_EQ(cases.back(), Type::none);
    for (std::size_t index = 0; index < cases.size(); ++index) {
        // Positions 0 to 170 are their own raw values. Positions 171 to 203 move up to the 8000
        // range: 171 gives 8000 and 203 gives 8000 + 203 - 171 = 8032. The last two positions, 204
        // and 205, have 9999 and 10000.
        int expected = index <= 170 ? static_cast<int>(index)
            : index <= 203          ? static_cast<int>(8000 + index - 171)
            : index == 204          ? 9999
                                    : 10000;
        EXPECT_EQ(cases[index].rawValue(), expected) << "command " << index;
        EXPECT_EQ(Type::fromRawValue(cases[index].rawValue()), cases[index]);
    }
    // Checks the ends of the ranges by name as well, since the loop would still pass if two
    // commands swapped places.
    EXPECT_EQ(Type(Type::openInBackgroundTabGroup).rawValue(), 170);
    EXPECT_EQ(Type(Type::textSelectionCopy).rawValue(), 8000);
    EXPECT_EQ(Type(Type::tabsCreateMenu).rawValue(), 8032);
    EXPECT_EQ(Type(Type::exitApp).rawValue(), 9999);
}

TEST(ToolbarItemType, NumbersBetweenTheRangesNameNoCommand)
{
    // The values sit directly beside the edges of the valid ranges, where an off-by-one in a range
    // check would show.
    for (std::int64_t rawValue : { 171, 7999, 8033, 9998, 10001, -1 })
        EXPECT_FALSE(Type::fromRawValue(rawValue)) << rawValue;
    // This value would become 0, the raw value of the address field, if it were narrowed to 32
    // bits before the check.
    EXPECT_FALSE(Type::fromRawValue(std::int64_t(1) << 32));
    EXPECT_EQ(Type::fromRawValue(8000), Type::textSelectionCopy);
}

TEST(ToolbarItemType, TabsHaveATitleAndIconPerTabCount)
{
    Type tabs = Type::tabs;
    auto titles = tabs.titles(bracketed);
    // The index is the tab count: entry 0 has no number, entries 1 to 50 show theirs, and entry 51
    // serves all larger counts.
    ASSERT_EQ(titles.size(), 52u);
    EXPECT_EQ(titles[0], "<Tabs>");
    EXPECT_EQ(titles[1], "<Tabs> 1");
    EXPECT_EQ(titles[3], "<Tabs> 3");
    EXPECT_EQ(titles[50], "<Tabs> 50");
    EXPECT_EQ(titles[51], "<Tabs> >50");

    auto icons = tabs.iconNames();
    ASSERT_EQ(icons.size(), 52u);
    EXPECT_EQ(icons[0], "square");
    // One tab shares the plain square with no tabs, so numbered icons begin at 2 although numbered
    // titles begin at 1.
    EXPECT_EQ(icons[1], "square");
    EXPECT_EQ(icons[2], "2.square");
    EXPECT_EQ(icons[50], "50.square");
    EXPECT_EQ(icons[51], "dot.square");
}

TEST(ToolbarItemType, TitlesLookUpTheirKeysInOrder)
{
    struct Case {
        Type type;
        std::vector<std::string> titles;
    };
    // The order within a row matters, as a title is picked by its position: filters start with the
    // key for off, private mode with the key for on. The names in parentheses are added after the
    // lookup, while the ellipsis belongs to the key. An empty title without brackets shows that no
    // lookup took place, since looking up an empty key would give "<>".
    const Case cases[] = {
        { Type::addressField, { "<AddressField>" } },
        { Type::filters, { "<FiltersOff>", "<FiltersOn>" } },
        { Type::privateMode, { "<PrivateModeOn>", "<PrivateModeOff>" } },
        { Type::otherMenu, { "<Other\u2026>" } },
        { Type::screenshotMenu, { "<Screenshot\u2026>" } },
        { Type::deleteMenu, { "<Delete\u2026>" } },
        { Type::textSelectionTranslateApple, { "<Translate> (Apple)" } },
        { Type::textSelectionTranslateGoogle, { "<Translate> (Google)" } },
        { Type::textSelectionShare, { "<Sharing>" } },
        { Type::hidePageElements, { "<HidePageElements>", "<Hide>" } },
        { Type::none, { "<None>" } },
        { Type::separator, { "" } },
        { Type::reloadStop, { "" } },
    };
    for (auto& test : cases)
        EXPECT_EQ(test.type.titles(bracketed), test.titles) << test.type.rawValue();
}

TEST(ToolbarItemType, FifteenCommandsHaveOneEmptyTitleThatIsNeverLookedUp)
{
    int lookups = 0;
    auto counting = [&](std::string_view key) {
        ++lookups;
        return std::string(key);
    };
    std::vector<Type> untitled;
    for (auto type : Type::allCases()) {
        auto titles = type.titles(counting);
        // Each command has at least one title and one icon name, so code that takes the first
        // entry needs no check for an empty list.
        ASSERT_FALSE(titles.empty());
        ASSERT_FALSE(type.iconNames().empty());
        if (titles == std::vector<std::string> { "" })
            untitled.push_back(type);
    }
    EXPECT_EQ(untitled.size(), 15u);

    // The first pass also counted the lookups of the commands that do have titles. Starting from
    // zero leaves just those made for the untitled ones.
    lookups = 0;
    for (auto type : untitled)
        EXPECT_EQ(type.listTitle(counting), "");
    EXPECT_EQ(lookups, 0);
}

TEST(ToolbarItemType, ListTitlesUseFixedKeysForTheStateCommands)
{
    struct Case {
        Type type;
        std::string_view listTitle;
    };
    // A command with a title per state needs one name that fits all of them in a list. Private
    // mode, for example, has the titles "<PrivateModeOn>" and "<PrivateModeOff>" but is listed as
    // "<PrivateMode>". The last row shows that an added service name is kept in the list title.
    const Case cases[] = {
        { Type::searchButton, "<WebSearch>" },
        { Type::tabs, "<Tabs>" },
        { Type::filters, "<Filters>" },
        { Type::darkmode, "<DarkMode>" },
        { Type::fullscreen, "<FullscreenMode>" },
        { Type::privateMode, "<PrivateMode>" },
        { Type::twinBrowser, "<TwinMode>" },
        { Type::toggleJavaScript, "<JavaScript>" },
        { Type::createTab, "<NewTab>" },
        { Type::textSelectionTranslateGoogle, "<Translate> (Google)" },
    };
    for (auto& test : cases)
        EXPECT_EQ(test.type.listTitle(bracketed), test.listTitle) << test.type.rawValue();
}

TEST(ToolbarItemType, IconIsTheFirstNameThatExists)
{
    Type copy = Type::textSelectionCopy;
    EXPECT_EQ(copy.iconNames(), (std::vector<std::string> { "document.on.clipboard", "doc.on.clipboard" }));
    EXPECT_EQ(copy.icon()->name(), "document.on.clipboard");

    // Both icons are fetched while symbols are marked as missing and checked after the marks are
    // cleared. An assertion that ends the test early therefore can't leave later tests without
    // these symbols.
    platform::Image::setMissingSystemSymbols({ "document.on.clipboard" });
    auto fallback = copy.icon();
    platform::Image::setMissingSystemSymbols({ "square.dotted", "square.dashed" });
    auto missing = Type(Type::separator).icon();
    platform::Image::setMissingSystemSymbols({});

    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->name(), "doc.on.clipboard");
    // With both of its names missing, the separator gets no icon at all.
    EXPECT_FALSE(missing);
    EXPECT_EQ(Type(Type::favIconMenu).iconNames(), (std::vector<std::string> { "square.dotted", "square.dashed" }));
}

TEST(ToolbarItemType, AnIconWithoutASymbolIsTheAppsImageOfTheSameName)
{
    TemporaryFolder folder;
    // The first bytes of a PNG: all the size reader needs.
    auto png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\0\0\x0dIHDR", 8)
        + std::string("\0\0\0\x10\0\0\0\x10", 8);
    // The explicit lengths in the string above keep its zero bytes, at which a plain C string
    // would end. The last eight bytes give a width and height of 0x10, which is 16 pixels each.
    ASSERT_TRUE(writeFile(folder / "resources" / "images" / "doc.on.clipboard.png", png));
    auto& mainBundle = platform::Bundle::main();
    // main() returns a reference, so assigning to it changes the bundle for the whole process. The
    // copy is what puts the app's own bundle back.
    auto appBundle = mainBundle;
    mainBundle = platform::Bundle(folder / "resources");
    // Both symbol names have to be missing, or the lookup would end at a symbol before it reached
    // the image file.
    platform::Image::setMissingSystemSymbols({ "document.on.clipboard", "doc.on.clipboard" });
    auto icon = Type(Type::textSelectionCopy).icon();
    platform::Image::setMissingSystemSymbols({});
    mainBundle = appBundle;

    ASSERT_TRUE(icon);
    // The name alone would not tell the image from the symbol of the same name; the kind does.
    EXPECT_EQ(icon->kind(), platform::Image::Kind::File);
    EXPECT_EQ(icon->name(), "doc.on.clipboard");
}

TEST(ToolbarItemType, AttributesHoldForExactlyTheirCommands)
{
    EXPECT_EQ(commandsWhere(&Type::isSubmenu),
        (std::vector<Type> { Type::rootMenu, Type::sharingMenu, Type::otherMenu, Type::saveMenu, Type::screenshotMenu,
            Type::photoMenu, Type::addToMenu, Type::openInMenu, Type::deleteMenu }));
    // Despite its name, this command opens no submenu and shows no disclosure mark.
    EXPECT_FALSE(Type(Type::menu).isSubmenu());
    EXPECT_FALSE(Type(Type::menu).showsDisclosure());

    auto disclosure = commandsWhere(&Type::showsDisclosure);
    // The nine submenus are all among these twenty, which leaves eleven commands, such as the page
    // info, that show the mark without being a submenu.
    EXPECT_EQ(disclosure.size(), 20u);
    EXPECT_TRUE(std::ranges::all_of(commandsWhere(&Type::isSubmenu), &Type::showsDisclosure));
    EXPECT_TRUE(Type(Type::pageInfo).showsDisclosure());
    EXPECT_FALSE(Type(Type::settings).showsDisclosure());

    // The counts catch a command that joins or leaves a set by accident, so an intended change has
    // to be made here as well.
    EXPECT_EQ(commandsWhere(&Type::acceptsLinkURL).size(), 31u);
    EXPECT_EQ(commandsWhere(&Type::acceptsImageURL).size(), 18u);
    // The link set and the image set overlap, and these commands are in both. The two checks after
    // the loop show that neither set contains the other.
    for (Type both : { Type::sharesheet, Type::openInApp, Type::hidePageElements, Type::openInGoodreader }) {
        EXPECT_TRUE(both.acceptsLinkURL()) << both.rawValue();
        EXPECT_TRUE(both.acceptsImageURL()) << both.rawValue();
    }
    EXPECT_FALSE(Type(Type::searchPhoto).acceptsLinkURL());
    EXPECT_FALSE(Type(Type::openInTab).acceptsImageURL());
}

TEST(ToolbarItemType, MinimumWidthFollowsTheBodyTextSize)
{
    platform::Font::setPreferredBodyPointSize(20);
    // At a text size of 20 a plain button is 38 wide, the address field and the favorites three
    // times that (114), and the search field five times (190).
    EXPECT_DOUBLE_EQ(Type(Type::back).minimumWidth(), 38);
    EXPECT_DOUBLE_EQ(Type(Type::addressField).minimumWidth(), 114);
    EXPECT_DOUBLE_EQ(Type(Type::favorites).minimumWidth(), 114);
    EXPECT_DOUBLE_EQ(Type(Type::searchField).minimumWidth(), 190);
    EXPECT_DOUBLE_EQ(Type(Type::flexibleSpace).minimumWidth(), 0);
    platform::Font::setPreferredBodyPointSize(60);
    // Three times the text size would give 570 if the width grew in proportion. The expected 220
    // shows that it does not.
    EXPECT_DOUBLE_EQ(Type(Type::searchField).minimumWidth(), 220);
    platform::Font::setPreferredBodyPointSize(17);
}

TEST(ToolbarItemType, MenuNamesMatchExactlyAndDefaultToTheRootMenu)
{
    struct Case {
        std::string_view name;
        Type menu;
    };
    // Matching is exact, so a lower-case first letter or a trailing ellipsis already leads to the
    // root menu. "Root" gives the same result as a name that is not known, so a caller can't tell
    // the two apart.
    const Case cases[] = {
        { "Sharing", Type::sharingMenu },
        { "Other", Type::otherMenu },
        { "Save", Type::saveMenu },
        { "Screenshot", Type::screenshotMenu },
        { "Photo", Type::photoMenu },
        { "AddTo", Type::addToMenu },
        { "OpenIn", Type::openInMenu },
        { "Delete", Type::deleteMenu },
        { "sharing", Type::rootMenu },
        { "Other\u2026", Type::rootMenu },
        { "Root", Type::rootMenu },
        { "", Type::rootMenu },
    };
    for (auto& test : cases)
        EXPECT_EQ(Type::fromMenuName(test.name), test.menu) << test.name;
}

TEST(ToolbarItemType, ShortcutNamesNameTheirCommands)
{
    struct Case {
        std::optional<std::string_view> name;
        std::optional<Type> command;
    };
    // Unlike a menu name, an unknown or absent shortcut name gives no command instead of a
    // default. "Fullscreen" leads to fullscreenMode, which is a different command from fullscreen,
    // and "home" fails because case counts.
    const Case cases[] = {
        { "Search", Type::searchButton },
        { "Tabs", Type::tabs },
        { "NewTab", Type::createTab },
        { "Home", Type::homepage },
        { "Fullscreen", Type::fullscreenMode },
        { "NormalMode", Type::normalMode },
        { "QRCode", Type::scanBarcode },
        { "Login", Type::login },
        { "Downloads", std::nullopt },
        { "home", std::nullopt },
        { std::nullopt, std::nullopt },
    };
    for (auto& test : cases)
        EXPECT_EQ(Type::fromShortcutName(test.name), test.command) << test.name.value_or("(absent)");
}

} // namespace

} // namespace vu::test

TEST(ToolbarItemType, RawValueListMatchesTheCasesInDeclarationOrder)
{
    auto cases = vu::ToolbarItemType::allCases();
    // The sizes must agree before the loop uses one index for both lists. A new command therefore
    // needs its raw value in the list at the same position as its case.
    ASSERT_EQ(cases.size(), vu::kToolbarItemRawValues.size());
    for (std::size_t index = 0; index < cases.size(); ++index)
        EXPECT_EQ(cases[index].rawValue(), vu::kToolbarItemRawValues[index]) << "at " << index;
}
