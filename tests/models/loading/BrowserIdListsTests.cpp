/*
 * Checks the site rule list and the custom identity list on their own, with a small fake in place
 * of the real identity source. Each test fills a list, acts on it through lookup, add, edit or
 * move, then compares the resulting records. Site rules refer to identities by id, while a picker
 * works with positions, so edits pass through the fake to turn a position into an id. The two add
 * tests also save and compare the property list on disk with the list in memory.
 */
#include "foundation/locale/LocalizedString.h"
#include "models/loading/BrowserIdProvider.h"
#include "models/loading/CustomBrowserId.h"
#include "models/siterules/RulesTestSupport.h"
#include "models/loading/PerSiteBrowserId.h"

namespace vu::test {

namespace {

// Three built-in identities "1" to "3", as the picker lists them.
class FakeBrowserIds final : public BrowserIdProvider {
public:
    std::string defaultBrowserId() const override { return "3"; }
    std::vector<std::optional<std::string>> browserIdTitles() const override { return { "One", "Two", "Three" }; }
    int indexOfBrowserId(std::string_view browserId) const override
    {
        // The range check compares text, and the digit then gives the position: "2" becomes '2' -
        // '1' = 1. Ids that sort outside the range give 0, so 0 can mean either "1" or no match.
        return browserId >= "1" && browserId <= "3" ? browserId[0] - '1' : 0;
    }
    std::optional<std::string> browserId(int index) const override
    {
        // Positions run from 0 to 2 and ids are one higher, so position 1 gives "2". Outside that
        // range there is no identity, which the editing test relies on with position 7.
        if (index < 0 || index > 2)
            return std::nullopt;
        return std::to_string(index + 1);
    }
};

// Builds a record with exactly the three keys of a site rule. It serves as input and as expected
// value, so an equality check against it also proves that no further key is present.
platform::Dictionary rule(std::string_view id, std::string_view browserId, std::string_view pattern)
{
    return { { "id", platform::Value(id) }, { "uaId", platform::Value(browserId) },
        { "url", platform::Value(pattern) } };
}

// The identifier check alone does not fix the length; 36 is the length of a UUID written with its
// hyphens.
bool isUUIDText(std::string_view text) { return User::isValidIdentifier(text) && text.size() == 36; }

class BrowserIdLists : public RulesTest {
protected:
    // As a fixture member it outlives the lists that a test body creates with it.
    FakeBrowserIds m_browserIds;
};

TEST_F(BrowserIdLists, FirstMatchingSiteRuleChoosesTheIdentity)
{
    auto rules = makeList<SiteSpecificBrowserId>(m_browserIds);
    // The first record has no "uaId", so it cannot choose an identity even though its pattern
    // fits; nouaid.example goes on to r2 and gets "2". The patterns overlap on purpose, from
    // narrow to catch-all, so the order decides.
    rules->setItems(records({ { { "url", platform::Value("*://nouaid.example/*") } },
        rule("r1", "1", "*://bank.example/*"), rule("r2", "2", "*.example/*"), rule("r3", "3", "*://*") }));

    struct Case {
        const char* address;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        { "https://bank.example/login", "1" },
        { "http://bank.example/", "1" },
        // A host pattern names the host only; a plain pattern matches anywhere in the text.
        { "https://evil.test/?u=https://bank.example/", "2" },
        { "https://evil.test/?u=https://bank.example", "3" },
        { "https://www.other.example/page", "2" },
        { "https://nouaid.example/", "2" },
        { "https://elsewhere.test/", "3" },
        { "about:blank", std::nullopt },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.address);
        EXPECT_EQ(rules->matchingBrowserId(testCase.address), testCase.expected);
    }

    // With r1 moved from position 1 to 3, r2 is reached first for bank.example, and the answer
    // changes from "1" to "2".
    rules->moveItem(1, 3);
    EXPECT_EQ(rules->matchingBrowserId("https://bank.example/login"), "2");
}

TEST_F(BrowserIdLists, AddingASiteRuleAppendsTheDefaultIdentityAndIsSaved)
{
    auto rules = makeList<SiteSpecificBrowserId>(m_browserIds);
    rules->setItems(records({ rule("r1", "1", "*") }));
    std::vector<std::optional<int>> completions;

    rules->performAddAction(std::nullopt, {}, [&](std::optional<int> index) { completions.push_back(index); });

    // One call with no index: the add action completes, but names no position to open, unlike the
    // custom identity list.
    EXPECT_EQ(completions, std::vector<std::optional<int>> { std::nullopt });
    ASSERT_EQ(rules->count(), 2);
    auto added = *rules->item(1);
    EXPECT_EQ(added.size(), 3u);
    EXPECT_TRUE(isUUIDText(added["id"].stringValue())) << added["id"].stringValue();
    EXPECT_EQ(added["uaId"], platform::Value("3"));
    EXPECT_EQ(added["url"], platform::Value(SiteSpecificBrowserId::kPlaceholderPattern));

    // The file is compared after the save, and a second list is then built to show that loading
    // gives back the same items.
    saveNow();
    EXPECT_EQ(storedItems(file("siteuseragents.plist")), rules->items());
    EXPECT_EQ(makeList<SiteSpecificBrowserId>(m_browserIds)->items(), rules->items());
}

TEST_F(BrowserIdLists, EditingARuleStoresOnlyItsThreeKeys)
{
    auto rules = makeList<SiteSpecificBrowserId>(m_browserIds);
    auto withExtra = rule("r1", "1", "*://a.example/*");
    withExtra["imported"] = platform::Value(true);
    rules->setItems(records({ withExtra }));

    // Position 1 is turned into id "2" by the provider. The record is rebuilt from its id,
    // identity and pattern, which drops the "imported" key.
    rules->changeSiteRule("r1", 1, "*://b.example/*");
    EXPECT_EQ(*rules->item(0), rule("r1", "2", "*://b.example/*"));

    // A picker position without an identity and a rule that is gone change nothing.
    rules->changeSiteRule("r1", 7, "*://c.example/*");
    rules->changeSiteRule("gone", 0, "*://c.example/*");
    EXPECT_EQ(rules->items(), records({ rule("r1", "2", "*://b.example/*") }));
}

TEST_F(BrowserIdLists, AddingACustomIdentityReportsItsPositionForTheEditor)
{
    auto identities = makeList<CustomBrowserId>();
    // An existing entry puts the new one at position 1, so the reported index cannot be confused
    // with a plain 0.
    identities->addBrowserId("known", "Known", "UA/1");
    std::optional<int> opened;

    identities->performAddAction(std::nullopt, {}, [&](std::optional<int> index) { opened = index; });

    EXPECT_EQ(opened, 1);
    auto added = *identities->item(1);
    EXPECT_TRUE(isUUIDText(added["id"].stringValue()));
    EXPECT_EQ(added["title"], platform::Value(localizedString("BrowserId")));
    EXPECT_EQ(added["userAgent"], platform::Value("Mozilla/5.0"));
    EXPECT_NE(added["id"], identities->item(0)->at("id"));

    saveNow();
    EXPECT_EQ(storedItems(file("customuseragents.plist")), identities->items());
}

} // namespace

} // namespace vu::test
