/*
 * Checks how a page's text size is found, changed, loaded and converted from an older file. A size
 * is a percentage with 100 as the normal value, and a host's own rule comes before a catch-all.
 * Setting a size edits the host's rule, and 100 removes it. The tests share the fixture's manager,
 * but those about loading write a file first and then create a second manager to read it.
 */
#include "RulesTestSupport.h"
#include "models/siterules/TextSizeManager.h"

namespace vu::test {

namespace {

platform::Dictionary sizeRule(std::string_view filter, platform::Value size)
{
    return { { "filter", platform::Value(filter) }, { "value", std::move(size) } };
}

class TextSizes : public RulesTest {
protected:
    std::int64_t sizeFor(std::string_view address) const { return m_sizes->textSize(url(address)); }

    std::unique_ptr<TextSizeManager> m_sizes { makeList<TextSizeManager>() };
};

TEST_F(TextSizes, SpecificRulesWinOverTheCatchAllAndSizesAreClamped)
{
    EXPECT_EQ(sizeFor("https://any.example/"), 100);

    // The catch-all comes first in the list to show that it does not hide the specific rules after
    // it. The sizes 10 and 900 lie outside the range 20 to 500, and "120" is text instead of a
    // number.
    m_sizes->setItems(records({ sizeRule("*://*", 150), sizeRule("*://news.example/*", 80),
        sizeRule("*://tiny.example/*", 10), sizeRule("*://huge.example/*", 900), sizeRule("*://odd.example/*", 21),
        sizeRule("*://text.example/*", "120"), sizeRule("*", 130) }));
    struct Case {
        const char* address;
        std::int64_t expected;
    };
    // The third address has news.example only in its query, which must not count as a match.
    // text.example finds its own rule but no usable number there, so it gets 100 and not the
    // catch-all's 150.
    const Case cases[] = {
        { "https://news.example/today", 80 },
        { "http://news.example/", 80 },
        { "https://other.example/?u=https://news.example/", 150 },
        { "https://tiny.example/", 20 },
        { "https://huge.example/", 500 },
        { "https://odd.example/", 21 },
        { "https://text.example/", 100 },
        { "https://elsewhere.example/", 150 },
        // Catch-alls are not matched: the first in the list answers.
        { "about:blank", 150 },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.address);
        EXPECT_EQ(sizeFor(testCase.address), testCase.expected);
    }
}

TEST_F(TextSizes, SettingASizeAddsChangesAndRemovesTheHostRule)
{
    m_sizes->setItems(records({ sizeRule("*://*", 150) }));

    // The normal size needs no rule, so nothing is added for a host that has none.
    m_sizes->setTextSize(100, url("https://plain.example/"));
    EXPECT_EQ(m_sizes->count(), 1);

    m_sizes->setTextSize(130, url("https://www.example.com/a?b"));
    EXPECT_EQ(*m_sizes->item(1), sizeRule("*://www.example.com/*", 130));
    EXPECT_EQ(sizeFor("http://www.example.com/other"), 130);

    // The size is limited before it is stored: 1000 goes into the record as 500, not just into the
    // answer.
    m_sizes->setTextSize(1000, url("https://www.example.com/"));
    EXPECT_EQ(*m_sizes->item(1), sizeRule("*://www.example.com/*", 500));

    m_sizes->setTextSize(100, url("https://www.example.com/"));
    EXPECT_EQ(m_sizes->items(), records({ sizeRule("*://*", 150) }));
    saveNow();
    EXPECT_EQ(storedItems(file("textsize.plist")), m_sizes->items());
}

TEST_F(TextSizes, ARuleMatchedByAWiderPatternTakesTheHostPatternAndLosesOtherKeys)
{
    // The wide rule is changed in place rather than kept beside a new one, so other hosts under
    // example.com lose their size of 90.
    auto wide = sizeRule("*.example.com/*", 90);
    wide["note"] = platform::Value("old");
    m_sizes->setItems(records({ wide }));

    m_sizes->setTextSize(110, url("https://a.example.com/"));

    EXPECT_EQ(m_sizes->items(), records({ sizeRule("*://a.example.com/*", 110) }));
}

TEST_F(TextSizes, LoadingKeepsOnlyTheLastStarRule)
{
    writePlist(file("textsize.plist"),
        platform::Value(records({ sizeRule("*", 110), sizeRule("*://*", 120), sizeRule("*", 130),
            sizeRule("*://a.example/*", 140), sizeRule("*", 150) })));

    auto loaded = makeList<TextSizeManager>();

    EXPECT_EQ(
        loaded->items(), records({ sizeRule("*://*", 120), sizeRule("*://a.example/*", 140), sizeRule("*", 150) }));
}

TEST_F(TextSizes, OlderListsConvertTheirDeviceEntry)
{
    auto legacy = platform::Value(platform::Dictionary { { "childs",
        platform::Value(
            platform::Array { platform::Value(platform::Dictionary { { "title", platform::Value("iPhone") },
                                  { "childs",
                                      platform::Value(records({ { { "filter", platform::Value("*://phone.example/*") },
                                          { "delta", platform::Value(20) } } })) } }),
                platform::Value(platform::Dictionary { { "title", platform::Value("iPad") },
                    { "childs",
                        platform::Value(records(
                            { { { "filter", platform::Value("*://a.example/*") }, { "delta", platform::Value(20) } },
                                { { "filter", platform::Value("*://b.example/*") },
                                    { "delta", platform::Value("x") } } })) } }) }) } });

    // The old files hold a difference from the normal size, so a delta of 20 becomes 100 + 20 =
    // 120.
    auto phone = TextSizeManager::convertLegacySizes(legacy, "iPhone");
    EXPECT_EQ(phone, records({ sizeRule("*://phone.example/*", 120) }));
    // Both a list of another shape and a device without an entry give nullopt, which differs from
    // a converted but empty list.
    EXPECT_EQ(TextSizeManager::convertLegacySizes(platform::Value(records({})), "iPad"), std::nullopt);
    EXPECT_EQ(TextSizeManager::convertLegacySizes(legacy, "Watch"), std::nullopt);

    // This device reads the tablet entry; the old file goes once converted.
    m_sizes.reset();
    std::filesystem::remove(file("textsize.plist"));
    writePlist(file("fontsizes.plist"), legacy);
    auto converted = makeList<TextSizeManager>();
    // A delta that is not a number cannot be converted, so that record is kept as it was.
    EXPECT_EQ(converted->items(),
        records({ sizeRule("*://a.example/*", 120),
            { { "filter", platform::Value("*://b.example/*") }, { "delta", platform::Value("x") } } }));
    EXPECT_FALSE(std::filesystem::exists(file("fontsizes.plist")));
    // The converted list is in the new file without a call to saveNow(). It has to be, since the
    // old file is already gone.
    EXPECT_EQ(storedItems(file("textsize.plist")), converted->items());
}

TEST_F(TextSizes, AddActionAppendsACatchAllOfOneHundred)
{
    std::optional<int> opened;
    m_sizes->performAddAction(std::nullopt, {}, [&](std::optional<int> index) { opened = index; });
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(m_sizes->items(), records({ sizeRule("*://*", 100) }));
}

TEST_F(TextSizes, SyncModeFollowsTheSettingOnlyWhileICloudIsOn)
{
    m_sizes->setICloudSyncMode(iCloudSyncModeType::merge);
    // The mode is stored as its number, 4 for merge, even while iCloud is off.
    EXPECT_EQ(settings().valueForKey("iCloudSyncSettingsTextSize"), platform::Value(4));
    EXPECT_EQ(m_sizes->iCloudSyncMode(), iCloudSyncModeType::off);

    settings().setValue(platform::Value(true), "iCloudEnabled");
    settings().setValue(platform::Value(true), "userHasICloudOption");
    EXPECT_EQ(m_sizes->iCloudSyncMode(), iCloudSyncModeType::merge);
    // A stored number that is no known mode reads as off, although both iCloud settings are on.
    settings().setValue(platform::Value(9), "iCloudSyncSettingsTextSize");
    EXPECT_EQ(m_sizes->iCloudSyncMode(), iCloudSyncModeType::off);
}

} // namespace

} // namespace vu::test
