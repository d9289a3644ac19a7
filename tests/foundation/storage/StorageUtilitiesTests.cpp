/*
 * Checks small storage helpers: property lists read from a bundle and written as binary data, a
 * log that takes dated lines, date texts by locale, and a handler that runs after a set number of
 * reports. The tests are independent of one another. The resource test alone changes process-wide
 * state, the bundle used for loading, and a scope object undoes that at its end.
 */
#include "foundation/storage/DateText.h"
#include "foundation/storage/LogFile.h"
#include "foundation/storage/MultiCompletionHandler.h"
#include "foundation/storage/PropertyList.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/runloop/ManualClock.h"
#include "support/SourcePaths.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace vu::test {

namespace {

// Scope object that owns the fixture bundle and registers it for PropertyList::load. It must
// outlive the loads, since PropertyList is handed a pointer to its member.
class ResourceBundle {
public:
    ResourceBundle()
        : m_bundle(vu::test::fixturesDirectory() / "collections")
    {
        PropertyList::setResourceBundle(&m_bundle);
    }
    // The destructor body runs before m_bundle is destroyed, so the registered pointer is cleared
    // while it is still valid.
    ~ResourceBundle() { PropertyList::setResourceBundle(nullptr); }

private:
    platform::Bundle m_bundle;
};

TEST(PropertyListResources, LoadsAResourceAndGivesNothingForMissingOrBrokenOnes)
{
    ResourceBundle bundle;
    auto defaults = PropertyList::load("TestDefaults", "plist");
    ASSERT_TRUE(defaults && defaults->isArray());
    EXPECT_EQ((*defaults)[0]["title"], platform::Value("Factory"));

    EXPECT_FALSE(PropertyList::load(std::nullopt, "plist"));
    EXPECT_FALSE(PropertyList::load("NoSuchResource", "plist"));
    EXPECT_FALSE(PropertyList::load("NotAPropertyList", "plist"));
}

TEST(PropertyListData, WritesBinaryThatReadsBackEqualAndRefusesNulls)
{
    // Mixes value kinds and nests a dictionary in an array in a dictionary, so the round trip also
    // covers nested containers.
    platform::Value value(platform::Dictionary {
        { "text", "t" }, { "number", 3 }, { "real", 2.5 }, { "date", platform::Date::fromTimeIntervalSinceReferenceDate(10) },
        { "data", platform::Data { 1, 2 } }, { "list", platform::Array { "a", platform::Dictionary { { "b", true } } } } });
    auto data = PropertyList::data(value);
    ASSERT_TRUE(data);
    // Binary property lists start with the ASCII bytes "bplist", which tells them from the XML
    // form.
    EXPECT_EQ(std::string(data->begin(), data->begin() + 6), "bplist");
    EXPECT_EQ(platform::parsePropertyList(*data), value);

    // A single number, with no array or dictionary around it, is accepted as the root.
    auto real = PropertyList::data(platform::Value(1234.5));
    ASSERT_TRUE(real);
    EXPECT_EQ(platform::parsePropertyList(*real), platform::Value(1234.5));

    // A null is refused at the root and also inside a container, where it makes the whole write
    // fail.
    EXPECT_FALSE(PropertyList::data(platform::Value()));
    EXPECT_FALSE(PropertyList::data(platform::Value(platform::Array { platform::Value() })));
}

TEST(LogFileTest, AppendsDatedLinesOnlyWhileOn)
{
    platform::ManualClock clock;
    LogFile log;
    // No content has been set yet, so the line is dropped and does not start a log.
    log.append("ignored");
    EXPECT_FALSE(log.content());

    // An empty text still counts as content: setting it is what turns the log on.
    log.setContent("");
    log.append("loaded page");
    ASSERT_TRUE(log.content());
    const auto& text = *log.content();
    EXPECT_TRUE(text.ends_with(": loaded page\n")) << text;
    EXPECT_TRUE(text.starts_with(shortDateTimeText(platform::Date::now()) + ": ")) << text;
    // One newline in the whole text shows that the earlier "ignored" line was not kept for later.
    EXPECT_EQ(std::ranges::count(text, '\n'), 1);
}

TEST(DateTextTest, DatesFollowTheFormatsOfTheLocale)
{
    // Noon UTC is the same day in every time zone a test machine may have.
    auto date = platform::Date::fromTimeIntervalSince1970(1718452800); // 15 June 2024 12:00 UTC
    struct Case {
        const char* locale;
        const char* shortDate;
        const char* mediumDate;
    };
    // The expected texts are prefixes that stop before the time, because the hour depends on the
    // machine's time zone. The ", " after the short dates pins where the year ends, so "6/15/2024"
    // would fail for en-US.
    for (auto& [locale, shortDate, mediumDate] : { Case { "en-US", "6/15/24, ", "Jun 15, 2024" },
             Case { "de-DE", "15.06.24, ", "15.06.2024" }, Case { "en-GB", "15/06/2024, ", "15 Jun 2024" } }) {
        EXPECT_TRUE(shortDateTimeText(date, platform::Locale(locale)).starts_with(shortDate)) << locale;
        EXPECT_TRUE(mediumDateTimeText(date, platform::Locale(locale)).starts_with(mediumDate)) << locale;
        // The medium date with the short time: hours and minutes, no seconds.
        auto shortTime = mediumDateShortTimeText(date, platform::Locale(locale));
        EXPECT_TRUE(shortTime.starts_with(mediumDate)) << locale;
        EXPECT_EQ(std::ranges::count(shortTime, ':'), 1) << shortTime;
        // Colons tell the time styles apart: hours and minutes have one, as in 12:00, and added
        // seconds make two, as in 12:00:00.
        EXPECT_EQ(std::ranges::count(mediumDateTimeText(date, platform::Locale(locale)), ':'), 2) << locale;
    }
    // German times are on the 24-hour clock, English ones carry AM or PM.
    EXPECT_EQ(shortDateTimeText(date, platform::Locale("de-DE")).find("M"), std::string::npos);
    EXPECT_NE(shortDateTimeText(date, platform::Locale("en-US")).find("M"), std::string::npos);
}

TEST(MultiCompletionHandlerTest, RunsOnceWhenTheLastOperationReports)
{
    int runs = 0;
    MultiCompletionHandler handler(2, [&] { ++runs; });
    handler.operationCompleted();
    EXPECT_EQ(runs, 0);
    handler.operationCompleted();
    EXPECT_EQ(runs, 1);
    // A surplus report after the second one must not run the closure again.
    handler.operationCompleted();
    EXPECT_EQ(runs, 1);
}

} // namespace

} // namespace vu::test
