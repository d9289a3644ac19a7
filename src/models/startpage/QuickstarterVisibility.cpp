// Whether a group shows now: its "filters" {"ignore", "all", "rules"} with rules by date range,
// time of day, weekday, month or place, read in the current time zone.

#include "platform/foundation/Date.h"
#include "platform/foundation/TimeZone.h"
#include "platform/services/LocationProvider.h"
#include "models/startpage/Quickstarter.h"

#include <chrono>
#include <cmath>

namespace vu {

namespace {

    // Also the span added to "to" in a date range, so that the range takes in a further day.
    constexpr std::int64_t kDay = 86400;
    // Days from 1970-01-01 to the reference date 2001-01-01.
    constexpr std::int64_t kReferenceDays = 11323;

    enum class RuleType : std::int64_t { dateRange = 0, timeOfDay = 1, weekdays = 2, months = 3, location = 4 };

    // A missing member, or one of another type, reads as 0, so callers cannot tell it from a
    // stored 0.
    std::int64_t integerMember(const platform::Dictionary& record, std::string_view key)
    {
        auto* value = platform::find(record, key);
        return value && value->isInteger() ? value->integerValue() : 0;
    }

    double numberMember(const platform::Dictionary& record, std::string_view key)
    {
        auto* value = platform::find(record, key);
        return value && value->isNumber() ? value->realValue() : 0;
    }

    bool boolMember(const platform::Dictionary& record, std::string_view key)
    {
        auto* value = platform::find(record, key);
        return value && value->isBoolean() && value->boolValue();
    }

    // The % operator keeps the sign of the dividend, so an instant before 2001 would give a
    // negative time of day. With the second step floorMod(-3600, 86400) is 82800, which is 23:00.
    // The divisor must be positive.
    std::int64_t floorMod(std::int64_t value, std::int64_t divisor) { return ((value % divisor) + divisor) % divisor; }

    // Seconds since the reference date on the clocks of the current time zone.
    std::int64_t localSeconds(double instant)
    {
        // The offset is the one in force at the instant itself, so a stored clock time keeps its
        // reading when summer time begins or ends.
        auto date = platform::Date::fromTimeIntervalSinceReferenceDate(instant);
        return static_cast<std::int64_t>(std::floor(instant + platform::TimeZone::current().secondsFromGMT(date)));
    }

    std::int64_t nowSeconds() { return static_cast<std::int64_t>(std::trunc(platform::Date::now().timeIntervalSinceReferenceDate())); }

    // Compares plain instants, without a time zone offset. With "from" and "to" both 1000000, the
    // added day lets the rule match through 1086400. When "to" is still not after "from", as when
    // it is missing and "from" is a recent instant, the range has no end.
    bool matchesDateRange(const platform::Dictionary& rule)
    {
        auto now = nowSeconds();
        auto from = integerMember(rule, "from");
        auto to = integerMember(rule, "to") + kDay;
        return now >= from && (now <= to || to <= from);
    }

    bool matchesTimeOfDay(const platform::Dictionary& rule)
    {
        // The editor stores the instants of the clock times its pickers showed: their local time of day.
        auto from = floorMod(localSeconds(static_cast<double>(integerMember(rule, "from"))), kDay);
        auto to = floorMod(localSeconds(static_cast<double>(integerMember(rule, "to"))), kDay);
        // A window may run past midnight: 22:00 to 06:00 becomes 79200 to 108000. At 05:00 now is
        // 18000, which fits only as 104400, hence the second test with a day added. Equal times
        // span a full day and match at any hour.
        while (to <= from)
            to += kDay;
        auto now = floorMod(localSeconds(platform::Date::now().timeIntervalSinceReferenceDate()), kDay);
        return (from <= now && now <= to) || (from <= now + kDay && now + kDay <= to);
    }

    std::chrono::sys_days today()
    {
        // Rounding down, not toward zero, keeps times before 2001 in their own day. For example,
        // 129600 local seconds give day 1, and 11324 days after 1970-01-01 is 2001-01-02.
        auto days = std::floor(static_cast<double>(localSeconds(platform::Date::now().timeIntervalSinceReferenceDate())) / kDay);
        return std::chrono::sys_days(std::chrono::days(static_cast<std::int64_t>(days) + kReferenceDays));
    }

    bool matchesWeekdays(const platform::Dictionary& rule)
    {
        // Bit 0 is Monday, bit 6 Sunday.
        auto bit = (std::chrono::weekday(today()).c_encoding() + 6) % 7;
        // A value of 96 has bits 5 and 6 set, so it matches on Saturday and Sunday. A missing
        // value reads as 0 and matches on no day.
        return (integerMember(rule, "value") >> bit) & 1;
    }

    bool matchesMonths(const platform::Dictionary& rule)
    {
        auto month = static_cast<unsigned>(std::chrono::year_month_day(today()).month());
        // Bit 0 is January: 2049 sets bits 0 and 11 and matches in January and December.
        return (integerMember(rule, "value") >> (month - 1)) & 1;
    }

    bool matchesLocation(const platform::Dictionary& rule, const Quickstarter* store)
    {
        auto* provider = store ? store->locationManager() : nullptr;
        auto location = provider ? provider->location() : std::nullopt;
        // An unknown place counts as a match, whichever side of the circle the rule asks for.
        if (!location)
            return true;
        auto distance = platform::distanceInMeters(
            *location, { numberMember(rule, "latitude"), numberMember(rule, "longitude") });
        // A distance equal to the radius is inside. With a radius of 500 and "inside" false or
        // missing, 500 does not match and 501 does.
        return (distance <= numberMember(rule, "radius")) == boolMember(rule, "inside");
    }

} // namespace

bool matchesVisibilityRule(const platform::Dictionary& rule, const Quickstarter* store)
{
    auto* type = platform::find(rule, "type");
    // A rule without an integer "type" is read as a date range, whereas an unknown number matches
    // below.
    if (!type || !type->isInteger())
        return matchesDateRange(rule);
    switch (type->integerValue()) {
    case static_cast<std::int64_t>(RuleType::dateRange):
        return matchesDateRange(rule);
    case static_cast<std::int64_t>(RuleType::timeOfDay):
        return matchesTimeOfDay(rule);
    case static_cast<std::int64_t>(RuleType::weekdays):
        return matchesWeekdays(rule);
    case static_cast<std::int64_t>(RuleType::months):
        return matchesMonths(rule);
    case static_cast<std::int64_t>(RuleType::location):
        return matchesLocation(rule, store);
    default:
        return true;
    }
}

bool Quickstarter::isGroupVisible(const platform::Dictionary& group) const
{
    auto* filtersValue = platform::find(group, "filters");
    auto* filters = filtersValue ? filtersValue->dictionary() : nullptr;
    if (!filters || boolMember(*filters, "ignore"))
        return true;
    auto* rulesValue = platform::find(*filters, "rules");
    auto* rules = rulesValue ? rulesValue->array() : nullptr;
    // An empty list has to be settled here: the loop would not run, and without "all" the last
    // return would hide the group.
    if (!rules || rules->empty())
        return true;
    auto all = boolMember(*filters, "all");
    for (const auto& element : *rules) {
        auto* rule = element.dictionary();
        // A rule that is no dictionary is no rule of any kind: it matches, as unknown kinds do.
        auto matches = rule ? matchesVisibilityRule(*rule, this) : true;
        if (all && !matches)
            return false;
        if (!all && matches)
            return true;
    }
    // No rule decided early: with "all" every rule matched, without it none did.
    return all;
}

platform::LocationProvider* Quickstarter::locationManager() const
{
    auto& provider = platform::LocationProvider::shared();
    if (!provider.locationServicesEnabled())
        return nullptr;
    if (provider.authorizationStatus() == platform::LocationProvider::AuthorizationStatus::notDetermined)
        provider.requestWhenInUseAuthorization();
    // The status is read again because the request may have changed it. While it is still
    // undecided the provider is returned all the same, and matchesLocation copes with a missing
    // location.
    switch (provider.authorizationStatus()) {
    case platform::LocationProvider::AuthorizationStatus::restricted:
    case platform::LocationProvider::AuthorizationStatus::denied:
        return nullptr;
    case platform::LocationProvider::AuthorizationStatus::notDetermined:
    case platform::LocationProvider::AuthorizationStatus::authorizedWhenInUse:
        return &provider;
    }
    return nullptr;
}

} // namespace vu
