/*
 * Checks when a quickstarter group shows and when a single rule matches. Group tests build a
 * record with `filtered` and ask the store's `isGroupVisible`; the others hand one rule to
 * `matches` and compare the answer with the expected one. The tests that need another time move
 * the fixture's clock forward with `advance`, so the order of their steps matters. A rule is a
 * plain dictionary whose "type" decides how its other keys are read.
 */
#include "QuickstarterTestSupport.h"

namespace vu::test {

namespace {

    platform::Dictionary rule(int type, std::initializer_list<std::pair<const std::string, platform::Value>> members = {})
    {
        platform::Dictionary record(members);
        record.insert_or_assign("type", platform::Value(type));
        return record;
    }

    // An unset `all` or `ignore` leaves its key out of the record instead of storing false, so the
    // rows can check what an absent key means.
    platform::Dictionary filtered(std::vector<platform::Dictionary> rules, std::optional<bool> all = std::nullopt,
        std::optional<bool> ignore = std::nullopt)
    {
        platform::Dictionary filters { { "rules", platform::Value(platform::Array(rules.begin(), rules.end())) } };
        if (all)
            filters.insert_or_assign("all", platform::Value(*all));
        if (ignore)
            filters.insert_or_assign("ignore", platform::Value(*ignore));
        return with(group("G", {}), "filters", platform::Value(std::move(filters)));
    }

    // Seconds since the reference date of a local Berlin clock time on the test's Monday.
    constexpr double kMondayMidnightBerlin = 727012800.0 - 13 * 3600;

} // namespace

class QuickstarterVisibilityTest : public QuickstarterTest {
protected:
    bool matches(const platform::Dictionary& record) { return matchesVisibilityRule(record, &store()); }
};

TEST_F(QuickstarterVisibilityTest, CombinesRulesByAllOrOneAndIgnoresSwitchedOffOrMissingOnes)
{
    // Covers seconds 0 to 1 after the reference date, long past even with the extra day that date
    // ranges get.
    auto never = rule(0, { { "from", platform::Value(0) }, { "to", platform::Value(1) } });
    auto always = rule(9);
    struct Case {
        const char* name;
        platform::Dictionary group;
        bool visible;
    };
    // Two failing rules under `all` would hide the group, so the "switched off" row is visible
    // only because `ignore` overrides them. The "one of" rows leave `all` out: one matching rule
    // is then enough.
    for (const auto& [name, record, visible] : std::vector<Case> {
             { "no filters", group("G", {}), true },
             { "filters not a dictionary", with(group("G", {}), "filters", platform::Value("x")), true },
             { "empty rules", filtered({}), true },
             { "switched off", filtered({ never, never }, true, true), true },
             { "one of none matching", filtered({ never, never }), false },
             { "one of one matching", filtered({ never, always }), true },
             { "all, one failing", filtered({ always, never, always }, true), false },
             { "all matching", filtered({ always, always }, true), true },
         })
        EXPECT_EQ(store().isGroupVisible(record), visible) << name;
}

TEST_F(QuickstarterVisibilityTest, DateRangesRunADayPastTheirEndOrOpenWhenTheEndIsBeforeTheStart)
{
    auto now = static_cast<std::int64_t>(kMonday);
    struct Case {
        std::int64_t from;
        std::int64_t to;
        bool matches;
    };
    // The end runs 86400 seconds longer, inclusive: with `to` at now - 86400 the range ends
    // exactly now and matches, a second earlier it does not. In the sixth row `to` plus a day is
    // now - 10, so a closed range would be over; the match shows it is open. An open range still
    // needs its start reached, as the last row shows.
    for (auto [from, to, expected] : std::vector<Case> {
             { now - 7200, now - 3600, true },
             { now - 200000, now - 86401, false },
             { now - 200000, now - 86400, true },
             { now + 1, now + 1000, false },
             { now - 10, now - 10 - 2 * 86400, true },
             { now - 10, now - 10 - 86400, true },
             { now + 10, now + 10 - 2 * 86400, false },
         })
        EXPECT_EQ(matches(rule(0, { { "from", platform::Value(from) }, { "to", platform::Value(to) } })), expected)
            << from - now << " " << to - now;
    EXPECT_TRUE(matches(platform::Dictionary { { "from", platform::Value(now) }, { "to", platform::Value(now) } }))
        << "a rule without a type is a date range";
    EXPECT_FALSE(matches(platform::Dictionary {})) << "without from and to the range is in the past";
}

TEST_F(QuickstarterVisibilityTest, TimesOfDayAreLocalAndMayRunAcrossMidnight)
{
    // 22:00 to 06:00 Berlin time, as the editor stores picked clock times.
    auto night = rule(1, { { "from", platform::Value(static_cast<std::int64_t>(kMondayMidnightBerlin + 22 * 3600)) },
                             { "to", platform::Value(static_cast<std::int64_t>(kMondayMidnightBerlin + 6 * 3600)) } });
    // Equal start and end set no limit: the loop expects a match at every time it visits.
    auto same = rule(1, { { "from", platform::Value(static_cast<std::int64_t>(kMondayMidnightBerlin + 9 * 3600)) },
                            { "to", platform::Value(static_cast<std::int64_t>(kMondayMidnightBerlin + 9 * 3600)) } });
    // A new rule made in the editor covers the whole day.
    auto wholeDay = rule(1, { { "from", platform::Value(-3600) }, { "to", platform::Value(86399 - 3600) } });
    struct Case {
        double localSeconds;
        bool matches;
    };
    double last = kMonday;
    for (auto [local, expected] : std::vector<Case> {
             { 13 * 3600, false }, { 21 * 3600 + 59 * 60 + 59, false }, { 22 * 3600, true }, { 23 * 3600 + 59 * 60 + 59, true },
             { 86400, true }, { 86400 + 6 * 3600, true }, { 86400 + 6 * 3600 + 1, false } }) {
        auto target = kMondayMidnightBerlin + local;
        // The clock moves by the difference to the previous row, so rows must stand in ascending
        // order. Values from 86400 on fall on Tuesday.
        if (target > last) {
            advance(target - last);
            last = target;
        }
        EXPECT_EQ(matches(night), expected) << local;
        EXPECT_TRUE(matches(same)) << local;
        // With Berlin one hour ahead of UTC, -3600 is 00:00:00 there and 86399 - 3600 is 23:59:59.
        EXPECT_TRUE(matches(wholeDay)) << local;
    }
}

// Bit 0 is Monday for type 2 and January for type 3. So 65 is Monday and Sunday (1 + 64), and 2048
// is December alone.
TEST_F(QuickstarterVisibilityTest, WeekdaysAndMonthsAreBitsOfTodayInTheLocalZone)
{
    struct Case {
        int type;
        std::int64_t bits;
        bool matches;
    };
    // Monday 15 January.
    for (auto [type, bits, expected] : std::vector<Case> {
             { 2, 1, true }, { 2, 65, true }, { 2, 64, false }, { 2, 127, true }, { 2, 0, false },
             { 3, 1, true }, { 3, 2048, false }, { 3, 4095, true }, { 3, 2, false } })
        EXPECT_EQ(matches(rule(type, { { "value", platform::Value(bits) } })), expected) << type << " " << bits;

    // Sunday 21 January 22:30 UTC is 23:30 in Berlin, still Sunday; an hour later Monday there.
    advance(6 * 86400 + 10 * 3600 + 30 * 60);
    EXPECT_TRUE(matches(rule(2, { { "value", platform::Value(64) } }))) << "Sunday is bit 6";
    EXPECT_FALSE(matches(rule(2, { { "value", platform::Value(1) } })));
    // It is now 23:30 UTC on Sunday but 00:30 on Monday in Berlin; a weekday taken in UTC would
    // still give bit 6.
    advance(3600);
    EXPECT_TRUE(matches(rule(2, { { "value", platform::Value(1) } }))) << "local midnight starts Monday";
}

TEST_F(QuickstarterVisibilityTest, PlacesMatchInsideOrOutsideTheirRadiusAndWithoutALocationAlways)
{
    // 300 m north of the point.
    platform::LocationCoordinate point { 48.0, 11.0 };
    auto near = [&](bool inside) {
        return rule(4, { { "latitude", platform::Value(point.latitude) }, { "longitude", platform::Value(point.longitude) },
                           { "radius", platform::Value(250) }, { "inside", platform::Value(inside) } });
    };
    EXPECT_TRUE(matches(near(true))) << "the desktop has no location service";
    {
        // Nothing passes the provider to `matches`; it takes effect by existing, so the check
        // without one has to come before this block.
        FakeLocationProvider provider;
        EXPECT_TRUE(matches(near(true))) << "no known location";
        // A degree of latitude is about 111195 m, which puts this place 300 m away, outside the
        // radius of 250 m.
        provider.place = platform::LocationCoordinate { 48.0 + 300.0 / 111195.0, 11.0 };
        EXPECT_FALSE(matches(near(true)));
        EXPECT_TRUE(matches(near(false)));
        provider.place = platform::LocationCoordinate { 48.0 + 200.0 / 111195.0, 11.0 };
        EXPECT_TRUE(matches(near(true)));

        provider.status = platform::LocationProvider::AuthorizationStatus::denied;
        // Far outside the radius, so the match comes from the denied access and not from the
        // distance.
        provider.place = platform::LocationCoordinate { 10.0, 10.0 };
        EXPECT_TRUE(matches(near(true))) << "denied access matches";

        provider.status = platform::LocationProvider::AuthorizationStatus::notDetermined;
        provider.answer = platform::LocationProvider::AuthorizationStatus::authorizedWhenInUse;
        // The place is still the far one, so a mismatch shows that the granted answer already
        // counts in the call that asked for it.
        EXPECT_FALSE(matches(near(true)));
        EXPECT_EQ(provider.requests, 1) << "asked once, then known";
    }
}

} // namespace vu::test
