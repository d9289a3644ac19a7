#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Seconds between 1970-01-01 and 2001-01-01, the reference date of property lists.
inline constexpr double kTimeIntervalBetween1970AndReferenceDate = 978307200.0;

// A point in time, kept as seconds since 2001-01-01 00:00:00 UTC as property lists store it.
class Date {
public:
    constexpr Date() = default;

    static constexpr Date fromTimeIntervalSinceReferenceDate(double seconds) { return Date(seconds); }
    static constexpr Date fromTimeIntervalSince1970(double seconds)
    {
        return Date(seconds - kTimeIntervalBetween1970AndReferenceDate);
    }
    // The current time of the current clock (a test's manual clock when one is installed).
    static Date now();
    static constexpr Date distantPast() { return Date(-63114076800.0); }
    static constexpr Date distantFuture() { return Date(63113904000.0); }

    constexpr double timeIntervalSinceReferenceDate() const { return m_seconds; }
    constexpr double timeIntervalSince1970() const { return m_seconds + kTimeIntervalBetween1970AndReferenceDate; }
    constexpr double timeIntervalSince(Date other) const { return m_seconds - other.m_seconds; }
    constexpr Date addingTimeInterval(double seconds) const { return Date(m_seconds + seconds); }

    // "2024-05-01T12:00:00Z", the form XML property lists use.
    std::string iso8601String() const;
    static std::optional<Date> fromISO8601(std::string_view);

    constexpr auto operator<=>(const Date&) const = default;

private:
    constexpr explicit Date(double seconds)
        : m_seconds(seconds)
    {
    }

    double m_seconds { 0 };
};

} // namespace platform
