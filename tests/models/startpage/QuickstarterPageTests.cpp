/*
 * Checks the text the start page is made of, from single addresses up to the finished HTML. The
 * first two tests call free functions that need no user. The others put groups into the store with
 * storeWith, then read groupsText or the page that pageHTML makes from the settings, the search
 * engines and the same groups. Image addresses carry a timestamp and a folder path, so the
 * expected text is put together at run time, on a clock that stands still.
 */
#include "QuickstarterTestSupport.h"

#include "platform/foundation/URL.h"
#include "models/startpage/QuickstarterPageText.h"

namespace vu::test {

// Supplies the two parts of the expected text that no literal can hold: the time and the path of
// the user's folder.
class QuickstarterPageTest : public QuickstarterTest {
protected:
    // Must be read while the clock stands where it stood for the page text; an advance in between
    // would make the two stamps differ.
    std::string stamp() { return renderTimestamp(platform::Date::now().timeIntervalSinceReferenceDate()); }
    // Encodes the full path of the picture, not just its name. The slashes stay, as the encoding
    // test below shows.
    std::string imageAddress(std::string_view name) { return "quickstarterimage://" + pathEncoded((folder() / name).string()); }
};

TEST(QuickstarterPageText, RewritesTileAddressesToTheAppsOwnForms)
{
    struct Case {
        std::string_view address;
        std::string_view page;
    };
    for (auto [address, page] : std::vector<Case> {
             { "https://a.org/x?y", "webs://a.org/x?y" },
             { "http://a.org/", "web://a.org/" },
             { "HTTPS://a.org/", "HTTPS://a.org/" },
             { "file:///tmp/a.html", "xfile:///tmp/a.html" },
             { "ftp://a.org/", "ftp://a.org/" },
             { "", "" },
         })
        EXPECT_EQ(startPageAddress(address), page) << address;
}

TEST(QuickstarterPageText, EncodesPathsForTheImageSchemeAndSizesIconsByDevice)
{
    // "&" and "=" are escaped because they would otherwise read as query separators. "Ä" becomes
    // two escapes, one for each of its UTF-8 bytes.
    EXPECT_EQ(pathEncoded("/a b/c&d=e/Ä.jpg"), "/a%20b/c%26d%3De/%C3%84.jpg");
    EXPECT_EQ(renderTimestamp(0.1), "0.1");
    // A whole number gets neither a decimal point nor an exponent; default stream formatting would
    // give 7.27013e+08 here.
    EXPECT_EQ(renderTimestamp(727012800), "727012800");

    auto phone = iconSizesFor(platform::UserInterfaceIdiom::Phone, { 390, 844 });
    EXPECT_EQ(phone.tiles, (std::array<int, 3> { 33, 49, 76 }));
    EXPECT_EQ(phone.search, 44);
    auto small = iconSizesFor(platform::UserInterfaceIdiom::Phone, { 568, 300 });
    EXPECT_EQ(small.tiles, (std::array<int, 3> { 15, 27, 46 }));
    EXPECT_EQ(small.search, 43);
    // The same measurements as the first phone case, so the larger tiles come from the device
    // idiom alone.
    auto tablet = iconSizesFor(platform::UserInterfaceIdiom::Pad, { 390, 844 });
    EXPECT_EQ(tablet.tiles, (std::array<int, 3> { 100, 135, 170 }));
    EXPECT_EQ(tablet.search, 44);
}

TEST_F(QuickstarterPageTest, GroupsTextListsEveryGroupWithItsVisibilityAndTilePictures)
{
    // The rule does not hold here, and the group is still listed, with visible:0, instead of being
    // left out.
    auto hidden = with(group("H", {}, "Hidden"), "filters",
        platform::Value(platform::Dictionary { { "rules", platform::Value(platform::Array { platform::Value(platform::Dictionary { { "type", platform::Value(2) }, { "value", platform::Value(0) } }) }) } }));
    auto favored = with(tile("7", "https://a.org/", "A"), "favIcon", platform::Value("https://a.org/icon?x=1&y=2"));
    // B has both an icon address and a picture file, and the file wins. A has only the address,
    // which goes through the FavIcon form. The ids 7 and 707 begin alike, so matching a part of
    // the file name would hand A the picture of B.
    auto& start = storeWith({ group("unsorted", { favored, with(tile("707", "http://b.org/", "B"), "favIcon", platform::Value("https://b.org/f.ico")) }), hidden });
    writePicture("707", "fav");

    auto text = start.groupsText();
    auto t = stamp();
    // The jpg address is written for both tiles although no jpg exists. The group made without a
    // title gets an empty one.
    EXPECT_EQ(text,
        "{title:\"\",visible:1,bookmarks:["
        "{title:\"A\",url:\"webs://a.org/\",icon:\"" + imageAddress("7.jpg") + "?" + t + "\",fav:\"quickstarterimage://FavIcon?" + t
            + "&originalURL=https://a.org/icon?x%3D1%26y%3D2\"},"
        "{title:\"B\",url:\"web://b.org/\",icon:\"" + imageAddress("707.jpg") + "?" + t + "\",fav:\"" + imageAddress("707.fav") + "?" + t + "\"}"
        "]},{title:\"Hidden\",visible:0,bookmarks:[]}");
    EXPECT_EQ(storeWith({}).groupsText(), "");
}

TEST_F(QuickstarterPageTest, TitlesAndAddressesCannotLeaveTheirStringsInThePageScript)
{
    auto hostile = tile("1", "https://a.org/\"</script><script>alert(1)</script>", "Quote \" back\\slash\nline </script>");
    auto& start = storeWith({ group("unsorted", { hostile }, "</script>\"") });
    auto text = start.groupsText();
    // An HTML parser ends the script at this text even inside a quoted string, so one search
    // covers the address, the tile title and the group title.
    EXPECT_EQ(text.find("</script>"), std::string::npos) << text;
    EXPECT_NE(text.find(R"(title:"Quote \" back\\slash\nline \u003c/script\u003e")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"({title:"\u003c/script\u003e\"")"), std::string::npos) << text;
}

TEST_F(QuickstarterPageTest, PageFillsEveryPlaceholderFromTheSettingsEnginesAndGroups)
{
    auto& settings = user().settings();
    settings.setValue(platform::Value(true), "quickstarterShowTitle");
    settings.setValue(platform::Value(1), "quickstarterLayout");
    // Icon type 2 appears in the page as 1, and layout 1 as compactMode 0: these settings are
    // converted, not copied.
    settings.setValue(platform::Value(2), "quickstarterIconType");
    settings.setValue(platform::Value(2), "quickstarterIconSize");
    settings.setValue(platform::Value(1), "quickstarterColorScheme");
    settings.setValue(platform::Value(true), "openSearchesInNewTab");
    auto& start = storeWith({ group("unsorted", { tile("1", "https://a.org/", "A") }, "Mine") });

    auto page = start.pageHTML();
    // An empty page would pass the placeholder loop, since nothing can be found in it.
    ASSERT_FALSE(page.empty());
    for (auto placeholder : { "%DeleteImageURL%", "%AddImageURL%", "%DeleteConfirmation%", "%Title%", "%Placeholder%",
             "%ShowTitles%", "%CompactMode%", "%IconTypeIndex%", "%IconSizeIndex%", "%BGStyle%", "%SearchNewWindow%",
             "%IconSizes%", "%SearchIconSize%", "%ActiveEngines%", "%InactiveEngines%", "%Groups%" })
        EXPECT_EQ(page.find(placeholder), std::string::npos) << placeholder;
    for (auto expected : { "showTitles: true", "compactMode: 0", "iconType: 1", "iconSize: 2", "colorScheme: 1",
             "searchInNewTab: 1", "iconSizes: [100,135,170]", "searchIconSize: 44", "{title:\"Mine\",visible:1" })
        EXPECT_NE(page.find(expected), std::string::npos) << expected;
    auto deleteImage = platform::Bundle::main().pathForResource("DeleteButton@2x", "png", "images");
    ASSERT_TRUE(deleteImage);
    EXPECT_NE(page.find("quickstarterimage://" + pathEncoded(deleteImage->string())), std::string::npos);
    // The test sets no engines for the start page, so a filled list shows that pageHTML itself ran
    // the synchronisation.
    EXPECT_FALSE(user().settings().quickstarterSearchEngines().empty()) << "the engines were synchronised first";
    EXPECT_NE(page.find("activeEngines: [{title:"), std::string::npos);

    // The second page comes from the same store, which shows that the settings are read again for
    // each page.
    for (auto key : { "quickstarterShowTitle", "openSearchesInNewTab" })
        settings.setValue(platform::Value(false), key);
    settings.setValue(platform::Value(0), "quickstarterLayout");
    settings.setValue(platform::Value(0), "quickstarterIconType");
    page = start.pageHTML();
    for (auto expected : { "showTitles: false", "compactMode: 1", "iconType: 0", "searchInNewTab: 0" })
        EXPECT_NE(page.find(expected), std::string::npos) << expected;
}

} // namespace vu::test
