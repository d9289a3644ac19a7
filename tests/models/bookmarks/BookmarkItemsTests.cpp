/*
 * Exercises the free functions that build, label and classify bookmark nodes, which are plain
 * dictionaries whose keys decide their kind. The factories are checked for their defaults, while
 * the label, icon and lookup functions get hand-made nodes, malformed ones included. No user or
 * stored tree is involved, so the tests need no fixture. Where a table is used, the failure
 * message names the row.
 */
#include "BookmarksTestSupport.h"

#include "models/bookmarks/BookmarkItems.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageRendering.h"
#include "platform/ui/Image.h"
#include "ui/tables/ColorLabelSelectionCell.h"

namespace vu::test {

namespace {

    using platform::Value;

    TEST(BookmarkItems, FactoriesMakeFreshNodes)
    {
        // An absent argument gets a default, while an empty string is kept as given, so a blank
        // title or address remains possible.
        auto plain = makeBookmarkItem(std::nullopt, std::nullopt);
        EXPECT_EQ(plain.at("url").stringValue(), "https://");
        EXPECT_EQ(plain.at("title").stringValue(), localizedString("Bookmark"));
        auto empty = makeBookmarkItem(std::string(), std::string());
        EXPECT_EQ(empty.at("url").stringValue(), "");
        EXPECT_EQ(empty.at("title").stringValue(), "");
        // Ids must differ from call to call, because nodes are looked up by id.
        EXPECT_NE(plain.at("id").stringValue(), empty.at("id").stringValue());
        EXPECT_EQ(plain.at("id").stringValue().size(), 36u);
        EXPECT_FALSE(plain.contains("date"));

        auto smart = makeSmartFolderItem(std::nullopt);
        EXPECT_EQ(smart.at("title").stringValue(), localizedString("SmartFolder"));
        // A new smart folder has its childs array from the start, though empty, and rules with a
        // limit of 25 and AND set.
        EXPECT_TRUE(smart.at("childs").array()->empty());
        EXPECT_EQ(smart.at("rules")["maxCount"], Value(25));
        EXPECT_EQ(smart.at("rules")["AND"], Value(true));
        EXPECT_TRUE(isSmartFolder(smart));
        auto line = makeSeparatorItem();
        EXPECT_TRUE(isSeparator(line));
        EXPECT_EQ(bookmarkType(line), BookmarkType::separator);
        EXPECT_EQ(bookmarkTypeFromRawValue(2), BookmarkType::folder);
        // A raw value past the last kind gives nothing instead of an invalid enumerator.
        EXPECT_FALSE(bookmarkTypeFromRawValue(3));
    }

    // A label is a decimal number kept as text. Text that cannot be read as a whole counts as 0,
    // the same as no label: one leading sign is accepted, but blanks, trailing letters and doubled
    // signs are not.
    TEST(BookmarkItems, LabelsAreDecimalTextOnly)
    {
        struct Case {
            Value stored;
            std::int64_t label;
        };
        // Value(3) is a number and not text, so it yields 0. The last case exceeds the largest
        // signed 64-bit number, 9223372036854775807, and yields 0 too instead of being cut to the
        // limit.
        const Case cases[]
            = { { Value("3"), 3 }, { Value("+3"), 3 }, { Value("-2"), -2 }, { Value(" 3"), 0 }, { Value("3a"), 0 },
                  { Value(""), 0 }, { Value(3), 0 }, { Value("+-3"), 0 }, { Value("99999999999999999999"), 0 } };
        for (const auto& test : cases) {
            platform::Dictionary node { { "label", test.stored } };
            EXPECT_EQ(bookmarkLabel(node), test.label) << test.stored.stringValue();
        }
        EXPECT_EQ(bookmarkLabel({}), 0);

        platform::Dictionary node;
        // Label 0 is written out as text, whereas a flag that is turned off is removed from the
        // node.
        setLabelOfItem(0, node);
        EXPECT_EQ(node.at("label"), Value("0"));
        setFlagOfItem(true, "watch", node);
        EXPECT_EQ(node.at("watch"), Value(true));
        setWatchOfItem(false, node);
        EXPECT_FALSE(node.contains("watch"));

        EXPECT_FALSE(colorLabelColor(0));
        EXPECT_FALSE(colorLabelColor(8));
        EXPECT_FALSE(colorLabelColor(-2));
        auto red = colorLabelColor(1);
        ASSERT_TRUE(red);
        EXPECT_DOUBLE_EQ(red->alpha(), 1);
        EXPECT_EQ(colorLabelHex(0), std::nullopt);
        EXPECT_EQ(colorLabelHex(1)->size(), 7u);

        auto choices = colorLabelChoices();
        // Index 0 stands for no label and 1 to 7 for the colours, so the index in either list is
        // the label itself.
        ASSERT_EQ(choices.titles.size(), 8u);
        ASSERT_EQ(choices.swatches.size(), 8u);
        EXPECT_EQ(choices.titles[1], localizedString("Red"));
        EXPECT_EQ(choices.swatches[0]->size().width, 25);
        // Each swatch is a square of its colour (the one of no label clear), so the chosen
        // label shows its colour in the editor's row.
        for (int label : { 0, 1, 7 }) {
            SCOPED_TRACE(label);
            auto pixels = platform::bitmapForImage(*choices.swatches[static_cast<std::size_t>(label)], 1);
            ASSERT_TRUE(pixels);
            auto middle = (*pixels)->pixel((*pixels)->pixelWidth() / 2, (*pixels)->pixelHeight() / 2);
            auto color = colorLabelColor(label).value_or(platform::Color::clear());
            EXPECT_EQ(middle.alpha, label ? 255 : 0);
            // Colour components run from 0 to 1 and pixel bytes from 0 to 255; a difference of 1
            // allows for rounding.
            EXPECT_NEAR(middle.red, color.red() * 255, 1);
            EXPECT_NEAR(middle.green, color.green() * 255, 1);
            EXPECT_NEAR(middle.blue, color.blue() * 255, 1);
        }
    }

    // A label fills the symbol of a bookmark or of the favourites, while the root is filled even
    // without one. A folder counts as the root if its id is 0 or empty.
    TEST(BookmarkItems, IconsFollowTheKindAndTheLabel)
    {
        auto favorites = with(folder("F", "Fav", {}), "favorites", true);
        // Carries rules and the favourites mark at once, to show that the smart folder's symbols
        // win.
        auto smart = with(with(folder("S", "Smart", {}), "rules", platform::Dictionary {}), "favorites", true);
        struct Case {
            std::string what;
            std::int64_t label;
            platform::Dictionary node;
            std::vector<std::string> names;
        };
        // The last row has a dash as its title but a real address, and so remains a bookmark;
        // separator() puts the dash in both. A separator has no symbol names and therefore no
        // icon.
        std::vector<Case> cases {
            { "separator", 0, separator("s"), {} },
            { "labelled bookmark", 5, bookmark("b", "B", "u"), { "bookmark.fill" } },
            { "bookmark", 0, bookmark("b", "B", "u"), { "bookmark" } },
            { "root", 3, folder("0", "Root", {}), { "folder.fill" } },
            { "folder without id", 0, folder("", "Root", {}), { "folder.fill" } },
            { "folder", 0, folder("A", "A", {}), { "folder" } },
            { "favourites", 0, favorites, { "folder.badge.person.crop" } },
            { "labelled favourites", 2, favorites, { "folder.fill.badge.person.crop" } },
            { "smart folder", 0, smart, { "folder.badge.gearshape", "folder.badge.questionmark" } },
            { "a title of - with an address", 0, bookmark("x", "-", "https://x.example/"), { "bookmark" } },
        };
        for (const auto& test : cases)
            EXPECT_EQ(bookmarkIconNames(test.label, test.node), test.names) << test.what;
        EXPECT_FALSE(bookmarkIcon(0, separator("s")));
    }

    TEST(BookmarkItems, FindsRecordsById)
    {
        // The middle record has no id and is what a search for the empty id finds, at index 1. It
        // still takes a place, so b is at 2.
        platform::Array records { Value(bookmark("a", "A", "u")),
            Value(platform::Dictionary { { "title", Value("no id") } }), Value(bookmark("b", "B", "u")) };
        EXPECT_EQ(indexOfItemWithId(records, "b"), 2);
        EXPECT_EQ(indexOfItemWithId(records, ""), 1);
        EXPECT_FALSE(indexOfItemWithId(records, "c"));
        EXPECT_FALSE(indexOfItemWithId({}, "a"));
    }

} // namespace

} // namespace vu::test
