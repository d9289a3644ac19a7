/*
 * Checks Date's conversion to and from ISO 8601 text, the replaceable clock behind Date::now, and
 * time zone arithmetic and display. The conversion tests are pure tables of values. The clock and
 * the current time zone are shared by the whole process, so the tests that install their own put
 * the default back at the end.
 */
#include "platform/foundation/Clock.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/TimeZone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using platform::Date;

struct DateText {
    double secondsSince1970;
    std::string_view text;
};

TEST(Date, WritesAndReadsISO8601InUTC)
{
    // The two February 2024 rows are 86400 seconds apart and land on the 28th and 29th, so the
    // leap day is counted. The row for 2000 covers a century year that is a leap year, and the
    // negative ones cover times before 1970.
    const DateText cases[] = {
        { 978307200, "2001-01-01T00:00:00Z" },
        { 0, "1970-01-01T00:00:00Z" },
        { 1714564800, "2024-05-01T12:00:00Z" },
        { 1709164799, "2024-02-28T23:59:59Z" },
        { 1709251199, "2024-02-29T23:59:59Z" },
        { 951782400, "2000-02-29T00:00:00Z" },
        { -1, "1969-12-31T23:59:59Z" },
        { -2208988800, "1900-01-01T00:00:00Z" },
        { 253402300799, "9999-12-31T23:59:59Z" },
    };
    for (const auto& entry : cases) {
        auto date = Date::fromTimeIntervalSince1970(entry.secondsSince1970);
        EXPECT_EQ(date.iso8601String(), entry.text);
        EXPECT_EQ(Date::fromISO8601(entry.text), date) << entry.text;
    }
}

TEST(Date, DropsFractionsTowardThePastAndClampsToFourDigitYears)
{
    EXPECT_EQ(Date::fromTimeIntervalSince1970(1714564800.999).iso8601String(), "2024-05-01T12:00:00Z");
    // Half a second before 2001 belongs to the last second of 2000. Cutting toward zero would give
    // 2001-01-01T00:00:00Z instead.
    EXPECT_EQ(Date::fromTimeIntervalSinceReferenceDate(-0.5).iso8601String(), "2000-12-31T23:59:59Z");
    EXPECT_EQ(Date::distantFuture().iso8601String(), "4001-01-01T00:00:00Z");
    EXPECT_EQ(Date::fromTimeIntervalSince1970(1e300).iso8601String(), "9999-12-31T23:59:59Z");
    EXPECT_EQ(Date::fromTimeIntervalSince1970(-1e300).iso8601String(), "0000-01-01T00:00:00Z");
    EXPECT_EQ(Date::fromTimeIntervalSince1970(std::numeric_limits<double>::infinity()).iso8601String(),
        "9999-12-31T23:59:59Z");
    // NaN has no place in the range to clamp to, and is written as the reference date.
    EXPECT_EQ(Date::fromTimeIntervalSince1970(std::nan("")).iso8601String(), "2001-01-01T00:00:00Z");
}

TEST(Date, ReadsFractionsAndOffsets)
{
    auto noon = Date::fromTimeIntervalSince1970(1714564800);
    EXPECT_EQ(Date::fromISO8601("2024-05-01T14:00:00+02:00"), noon);
    EXPECT_EQ(Date::fromISO8601("2024-05-01T06:30:00-05:30"), noon);
    auto withFraction = Date::fromISO8601("2024-05-01T12:00:00.25Z");
    ASSERT_TRUE(withFraction);
    EXPECT_DOUBLE_EQ(withFraction->timeIntervalSince(noon), 0.25);
}

TEST(Date, RefusesTextThatIsNoDate)
{
    // The reader is strict: fixed digit counts, a required zone, and days that exist in their
    // month, so February 29 fails in 2023. Hour 24 and second 60 are refused, a decimal point
    // needs digits after it, and nothing may follow the zone.
    const std::string_view texts[] = {
        "",
        "2024-05-01",
        "2024-05-01T12:00:00",
        "2024-05-01 12:00:00Z",
        "2024-5-01T12:00:00Z",
        "2024-13-01T12:00:00Z",
        "2024-00-01T12:00:00Z",
        "2023-02-29T12:00:00Z",
        "2024-04-31T12:00:00Z",
        "2024-05-01T24:00:00Z",
        "2024-05-01T12:60:00Z",
        "2024-05-01T12:00:60Z",
        "2024-05-01T12:00:00.Z",
        "2024-05-01T12:00:00+2:00",
        "2024-05-01T12:00:00+24:00",
        "2024-05-01T12:00:00Zjunk",
        "+2024-05-01T12:00:00Z",
    };
    for (auto text : texts)
        EXPECT_FALSE(Date::fromISO8601(text)) << text;
}

// Returns constants, so that Date::now can be compared for exact equality.
class FixedClock final : public platform::Clock {
public:
    platform::Date now() const override { return Date::fromTimeIntervalSinceReferenceDate(1234.5); }
    std::chrono::nanoseconds uptime() const override { return std::chrono::seconds(7); }
};

TEST(Date, NowComesFromTheInstalledClock)
{
    FixedClock clock;
    platform::setCurrentClock(&clock);
    EXPECT_EQ(&platform::currentClock(), &clock);
    EXPECT_EQ(Date::now(), Date::fromTimeIntervalSinceReferenceDate(1234.5));

    // The installed clock is a local of this test, so it must be taken out before the function
    // returns. Null brings back the system clock.
    platform::setCurrentClock(nullptr);
    EXPECT_NE(dynamic_cast<platform::SystemClock*>(&platform::currentClock()), nullptr);
}

TEST(TimeZone, DaysStartAtMidnightOfTheZone)
{
    // 2024-03-31 00:30 UTC: still March 30 in New York, already the day of the spring change in Berlin.
    auto date = Date::fromTimeIntervalSince1970(1711845000.0);
    // Midnight UTC is 1800 seconds earlier. Berlin is still at UTC+1, so its midnight is 3600
    // seconds before that one; New York is at UTC-4, and its March 30 began at 04:00 UTC.
    EXPECT_EQ(platform::TimeZone("UTC").startOfDay(date), Date::fromTimeIntervalSince1970(1711843200.0));
    EXPECT_EQ(platform::TimeZone("Europe/Berlin").startOfDay(date), Date::fromTimeIntervalSince1970(1711839600.0));
    EXPECT_EQ(platform::TimeZone("America/New_York").startOfDay(date), Date::fromTimeIntervalSince1970(1711771200.0));
}

TEST(TimeZone, TheInstalledZoneIsTheCurrentOneAndDatesAreShownInIt)
{
    platform::TimeZone::setCurrent(platform::TimeZone("Asia/Tokyo"));
    EXPECT_EQ(platform::TimeZone::current().identifier(), "Asia/Tokyo");
    using Style = platform::DateFormatterStyle;
    // 2024-01-01 20:00 UTC is January 2 in Tokyo.
    auto text = platform::localizedString(
        Date::fromTimeIntervalSince1970(1704139200.0), Style::mediumStyle, Style::none, platform::Locale("en-US"));
    EXPECT_EQ(text, "Jan 2, 2024");
    // Clears the override so that later tests don't run in Tokyo time; the current zone must still
    // have a name afterwards.
    platform::TimeZone::setCurrent(std::nullopt);
    EXPECT_NE(platform::TimeZone::current().identifier(), "");
}

} // namespace
