/*
 * Exercises the manager that joins the built-in identities, the user's own ones, the site rules
 * and the default into one answer per address. A lookup takes the first matching rule's id, or the
 * default when no rule matches, and turns that id into a title, user agent text and content mode.
 * Ids and list positions are separate numberings, and several tests pin how one maps to the other.
 * Managers made within a test share the same user and folder, so a later one sees the settings an
 * earlier step stored. The remaining tests cover conversion of legacy settings, saving and the
 * cached default.
 */
#include "models/loading/BrowserIdManager.h"

#include "models/loading/CustomBrowserId.h"
#include "models/loading/PerSiteBrowserId.h"
#include "LoadingTestSupport.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/URL.h"
#include "users/Settings.h"

namespace vu {
namespace {

using platform::ContentMode;

class BrowserIdManagerTest : public test::LoadingTest {
protected:
    // Each call builds a fresh manager over the same user and folder. The defaults describe a
    // phone with system version 17.4.1, which the expected Safari text depends on.
    std::unique_ptr<BrowserIdManager> make(bool isPad = false, std::string version = "17.4.1")
    {
        return std::make_unique<BrowserIdManager>(user(), userFolder(), BrowserIdDevice { isPad, version });
    }
    platform::URL url(std::string_view text) { return *platform::URL::create(text); }
};

TEST_F(BrowserIdManagerTest, TheBuiltInTableHasItsIdsTitlesAndContentModes)
{
    auto manager = make();
    auto& table = manager->builtInBrowserIds();
    // Stops the test on a wrong size, because the cases below index the table directly up to
    // position 28.
    ASSERT_EQ(table.size(), 29u);
    struct Case {
        int position;
        const char* id;
        const char* title;
        ContentMode mode;
    };
    // Ids equal positions only at the start of the table. Id "22" sits at position 19 and id "19"
    // at position 26, so a position must not be used as an id.
    const Case cases[] = {
        { 0, "0", "WebKit", ContentMode::Mobile },
        { 1, "1", "Safari (iPhone)", ContentMode::Mobile },
        { 2, "2", "Safari (iPad)", ContentMode::Mobile },
        { 3, "3", "Safari (Mac)", ContentMode::Desktop },
        { 9, "9", "Firefox 125 (Windows)", ContentMode::Desktop },
        { 18, "18", "Opera Mini", ContentMode::Mobile },
        { 19, "22", "Chrome 124 (Android 10)", ContentMode::Mobile },
        { 26, "19", "Googlebot", ContentMode::Desktop },
        { 27, "20", "Pocket PC", ContentMode::Mobile },
        { 28, "21", "Playstation 3", ContentMode::Desktop },
    };
    for (auto& entry : cases) {
        SCOPED_TRACE(entry.title);
        EXPECT_EQ(table[entry.position].id, entry.id);
        EXPECT_EQ(table[entry.position].title, entry.title);
        auto info = manager->userAgent(entry.id);
        EXPECT_EQ(info.title, entry.title);
        EXPECT_EQ(info.contentMode, entry.mode);
    }
    // The entry "0" carries no user agent text at all, so callers have to handle an empty
    // optional.
    EXPECT_FALSE(manager->userAgent("0").userAgent);
    // The system version appears twice in different forms: complete with underscores as 17_4_1,
    // and cut to two parts as Version/17.4.
    EXPECT_EQ(manager->userAgent("1").userAgent,
        "Mozilla/5.0 (iPhone; CPU iPhone 17_4_1 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
        "Version/17.4 Mobile/15E148 Safari/604.1");
    EXPECT_NE(manager->userAgent("22").userAgent->find("Chrome/124.0.0.0 Mobile Safari/537.36"), std::string::npos);
    EXPECT_NE(manager->userAgent("8").userAgent->find("Firefox/125.0"), std::string::npos);
    EXPECT_NE(manager->userAgent("16").userAgent->find("Macintosh"), std::string::npos);
    EXPECT_NE(manager->userAgent("17").userAgent->find("Windows NT 10.0"), std::string::npos);
    EXPECT_EQ(manager->userAgent("19").userAgent,
        "Mozilla/5.0 (compatible; Googlebot/2.1; +https://vureduvaraz.org/bot.html)");
}

TEST_F(BrowserIdManagerTest, SafariVersionsFollowTheSystemVersion)
{
    // A version without a dot gives the fixed text "16.0"; otherwise the first two parts are kept,
    // so "17.4.1" becomes "17.4".
    EXPECT_EQ(safariVersionString("18"), "16.0");
    EXPECT_EQ(safariVersionString("17.5"), "17.5");
    EXPECT_EQ(safariVersionString("17.4.1"), "17.4");
    EXPECT_EQ(make(true, "17.5")->userAgent("3").userAgent,
        "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.5 "
        "Safari/605.1.15");
}

TEST_F(BrowserIdManagerTest, WithoutRulesOrSettingThePhoneAndTheTabletGetTheirOwnSafari)
{
    auto phone = make(false);
    EXPECT_EQ(phone->defaultBrowserId(), "1");
    EXPECT_EQ(phone->browserIdForURL(url("https://a.example/")).contentMode, ContentMode::Mobile);
    auto tablet = make(true);
    // The tablet defaults to the Mac identity "3", not to the iPad identity "2", and therefore
    // asks for desktop content.
    EXPECT_EQ(tablet->defaultBrowserId(), "3");
    auto info = tablet->browserIdForURL(url("https://a.example/"));
    EXPECT_EQ(info.title, "Safari (Mac)");
    EXPECT_EQ(info.contentMode, ContentMode::Desktop);
    // An unknown id is the device's own Safari.
    EXPECT_EQ(tablet->userAgent("nothing").title, "Safari (Mac)");
    EXPECT_EQ(phone->userAgent("nothing").title, "Safari (iPhone)");
}

TEST_F(BrowserIdManagerTest, SiteRulesPickTheIdentityTheFirstMatchingRuleNames)
{
    auto manager = make();
    // The default is set to an identity that no rule names, so a result of "Chrome 74 (Linux)"
    // shows that no rule matched.
    manager->setDefaultBrowserId("25");
    manager->siteSpecific().addSiteRule("5", "*.shop.example/*");
    manager->siteSpecific().addSiteRule("13", "*shop.example/*");
    manager->siteSpecific().addSiteRule("gone", "https://old.example/*");
    EXPECT_EQ(manager->browserIdForURL(url("https://www.shop.example/cart")).title, "Firefox 50 (Windows)");
    // The dot must be present: the host itself falls to the second rule.
    EXPECT_EQ(manager->browserIdForURL(url("https://shop.example/cart")).title, "Internet Explorer 10 (Windows 8)");
    // A rule naming a deleted identity gives the device's own Safari, not the default.
    EXPECT_EQ(manager->browserIdForURL(url("https://old.example/x")).title, "Safari (iPhone)");
    EXPECT_EQ(manager->browserIdForURL(url("https://other.example/")).title, "Chrome 74 (Linux)");
    // Setting the default also writes it to the user's settings, where a later manager finds it.
    EXPECT_EQ(user().settings().stringForKey("defaultBrowserId"), "25");
}

TEST_F(BrowserIdManagerTest, PositionsPlaceTheUserOwnIdentitiesAfterASeparator)
{
    auto manager = make();
    // With no identities of the user's own there is no separator either, so the list ends at
    // position 28.
    EXPECT_EQ(manager->browserIdTitles().size(), 29u);
    EXPECT_FALSE(manager->browserId(29));
    EXPECT_FALSE(manager->browserId(-1));
    EXPECT_EQ(manager->indexOfBrowserId("22"), 19);
    EXPECT_EQ(manager->indexOfBrowserId("19"), 26);
    // An unknown id gives position 0, the same as the first built-in entry, so 0 does not prove
    // that the id exists.
    EXPECT_EQ(manager->indexOfBrowserId("unknown"), 0);

    manager->custom().addBrowserId("OWN-ID", "Mine", "Mozilla/5.0 (Mine)");
    auto titles = manager->browserIdTitles();
    // 29 built-in titles, one separator and one own identity make 31. The separator at position 29
    // has neither title nor id, and the user's first identity starts at 30.
    ASSERT_EQ(titles.size(), 31u);
    EXPECT_FALSE(titles[29]);
    EXPECT_EQ(titles[30], "Mine");
    EXPECT_FALSE(manager->browserId(29));
    EXPECT_EQ(manager->browserId(30), "OWN-ID");
    EXPECT_FALSE(manager->browserId(31));
    EXPECT_EQ(manager->indexOfBrowserId("OWN-ID"), 30);
    auto own = manager->userAgent("OWN-ID");
    EXPECT_EQ(own.userAgent, "Mozilla/5.0 (Mine)");
    EXPECT_EQ(own.contentMode, ContentMode::Desktop);
}

TEST_F(BrowserIdManagerTest, LegacySettingsBecomeIdentitiesRulesAndTheDefault)
{
    auto phone = make(false);
    // The legacy index -1 stands for the device's own choice. On a tablet it becomes "2", although
    // a new tablet manager without a setting defaults to "3".
    EXPECT_EQ(phone->browserIdForLegacyIndex(-1), "1");
    EXPECT_EQ(phone->browserIdForLegacyIndex(22), "22");
    EXPECT_EQ(make(true)->browserIdForLegacyIndex(-1), "2");

    // Legacy numbers from 29 on point into "customIds": 29 is its first entry and 30 its second.
    // There are fewer names than agents, so the second identity takes its agent text as title. The
    // middle filter has a text id instead of a number and is left out, which leaves two of three
    // rules.
    platform::Dictionary legacy {
        { "customIds", platform::Array { "Agent/1", "Agent/2 Mobile" } },
        { "customNames", platform::Array { "First" } },
        { "filters",
            platform::Array { platform::Dictionary { { "url", "*.a.example/*" }, { "id", 30 } },
                platform::Dictionary { { "url", "*.b.example/*" }, { "id", "7" } },
                platform::Dictionary { { "url", "*.c.example/*" }, { "id", 4 } } } },
        { "defaultId", 29 },
    };
    phone->convertLegacySettings(platform::Value(legacy));
    auto& custom = phone->custom().items();
    ASSERT_EQ(custom.size(), 2u);
    EXPECT_EQ(*platform::find(*custom[0].dictionary(), "title")->string(), "First");
    EXPECT_EQ(*platform::find(*custom[1].dictionary(), "title")->string(), "Agent/2 Mobile");
    // The id of a converted identity is not known beforehand, so it is read back from the list to
    // check that the rule for index 30 refers to it.
    auto secondId = *platform::find(*custom[1].dictionary(), "id")->string();
    EXPECT_EQ(phone->siteSpecific().items().size(), 2u);
    EXPECT_EQ(phone->siteSpecific().matchingBrowserId("https://x.a.example/"), secondId);
    EXPECT_EQ(phone->siteSpecific().matchingBrowserId("https://x.c.example/"), "4");
    // The legacy default 29 now names the first converted identity by its id.
    EXPECT_EQ(phone->defaultBrowserId(), *platform::find(*custom[0].dictionary(), "id")->string());

    // A value of the wrong type is ignored, and the identities converted before stay in place.
    phone->convertLegacySettings(platform::Value("not a dictionary"));
    EXPECT_EQ(phone->custom().items().size(), 2u);
}

TEST_F(BrowserIdManagerTest, SavedDefaultsHoldTheCurrentListsAndTheDefaultIsCached)
{
    auto manager = make();
    manager->custom().addBrowserId("OWN-ID", "Mine", "Mozilla/5.0");
    // Writes the list at once, so the file can be read back directly on the next lines.
    manager->saveDefaults();
    auto file = manager->custom().defaultsFile();
    ASSERT_TRUE(file);
    auto stored = platform::readPropertyListFile(*file);
    ASSERT_TRUE(stored);
    ASSERT_TRUE(stored->array());
    EXPECT_EQ(stored->array()->size(), 1u);

    // Reads the default before the setting changes underneath, so the later check compares against
    // an answer already given.
    EXPECT_EQ(manager->defaultBrowserId(), "1");
    // Only setDefaultBrowserId changes what a living manager answers.
    user().settings().setValue(platform::Value("5"), "defaultBrowserId");
    EXPECT_EQ(manager->defaultBrowserId(), "1");
    // A new manager reads the stored setting and so picks up "5".
    EXPECT_EQ(make()->defaultBrowserId(), "5");
}

} // namespace
} // namespace vu
