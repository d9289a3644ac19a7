/*
 * Converts between small enums and the integers they are stored as. rawValue casts outwards;
 * fromRawValue has one specialization per enum, which hands that enum's list of cases to a shared
 * search. Nothing ties an enum to its list, so a new case has to be added in both places or it can
 * be written but not read back.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vu {

// Small choices kept in the settings (and in records that carry them) as integer raw values.
// `fromRawValue` gives nothing for an integer that is no raw value; callers apply their fallback.

enum class ReadingListBookmarkType : int { unread = 0, read = 1 };
enum class HideElementType : int { off = 0, page = 1, site = 2 };
enum class ToolbarPositionType : int { top = 0, middle = 1, bottom = 2 };
enum class DoNotTrackType : int { off = 0, allowTracking = 1, disallowTracking = 2 };
enum class TabCloserPlacementType : int { right = 0, left = 1 };
enum class TwinBrowserMode : int { off = 0, horizontal = 1, vertical = 2 };
// The only choice whose raw values are not positions: 11, 12 and 21 are stored as they stand.
enum class TwinBrowserAspectRatio : int { ratio11 = 11, ratio12 = 12, ratio21 = 21 };
enum class CertificateType : int { client = 0, server = 1 };
enum class GestureType : int { tap = 0, swipeUp = 1, swipeDown = 2, swipeLeft = 3, swipeRight = 4, shake = 5 };
enum class DownloadActionType : int { off = 0, always = 1, download = 2, never = 3 };

// Loses nothing for the enums above, since their underlying type is int; ratio12 gives 12.
template<typename Enumeration>
constexpr int rawValue(Enumeration value)
{
    return static_cast<int>(value);
}

namespace detail {
// Compares in 64 bits instead of casting the raw value to the enum. 4294967297 therefore matches
// nothing, where a cut to 32 bits would turn it into 1.
template<typename Enumeration, std::size_t count>
constexpr std::optional<Enumeration> fromRawValueIn(std::int64_t raw, const std::array<Enumeration, count>& cases)
{
    for (auto value : cases) {
        if (static_cast<std::int64_t>(value) == raw)
            return value;
    }
    return std::nullopt;
}
} // namespace detail

// Declared without a body, so an enum needs its own specialization before it can be read. The enum
// cannot be deduced from the argument, and callers name it: fromRawValue<HideElementType>(2) gives
// site.
template<typename Enumeration>
constexpr std::optional<Enumeration> fromRawValue(std::int64_t raw);

// The return type tells the compiler which enum is specialized, here and in the specializations
// below.
template<>
constexpr std::optional<ReadingListBookmarkType> fromRawValue(std::int64_t raw)
{
    return detail::fromRawValueIn(raw, std::array { ReadingListBookmarkType::unread, ReadingListBookmarkType::read });
}

template<>
constexpr std::optional<HideElementType> fromRawValue(std::int64_t raw)
{
    return detail::fromRawValueIn(raw, std::array { HideElementType::off, HideElementType::page, HideElementType::site });
}

template<>
constexpr std::optional<ToolbarPositionType> fromRawValue(std::int64_t raw)
{
    return detail::fromRawValueIn(
        raw, std::array { ToolbarPositionType::top, ToolbarPositionType::middle, ToolbarPositionType::bottom });
}

template<>
constexpr std::optional<DoNotTrackType> fromRawValue(std::int64_t raw)
{
    return detail::fromRawValueIn(
        raw, std::array { DoNotTrackType::off, DoNotTrackType::allowTracking, DoNotTrackType::disallowTracking });
}

template<>
constexpr std::optional<TabCloserPlacementType> fromRawValue(std::int64_t raw)
{
    return detail::fromRawValueIn(raw, std::array { TabCloserPlacementType::right, TabCloserPlacementType::left });
}

template<>
constexpr std::optional<TwinBrowserMode> fromRawValue(std::int64_t raw)
{
    return detail::fromRawValueIn(
        raw, std::array { TwinBrowserMode::off, TwinBrowserMode::horizontal, TwinBrowserMode::vertical });
}

// The list matters most here, because a check against a lowest and a highest value would let gaps
// through: 12 gives ratio12, while 0 and 13 give nothing.
template<>
constexpr std::optional<TwinBrowserAspectRatio> fromRawValue(std::int64_t raw)
{
    return detail::fromRawValueIn(raw,
        std::array { TwinBrowserAspectRatio::ratio11, TwinBrowserAspectRatio::ratio12, TwinBrowserAspectRatio::ratio21 });
}

template<>
constexpr std::optional<CertificateType> fromRawValue(std::int64_t raw)
{
    return detail::fromRawValueIn(raw, std::array { CertificateType::client, CertificateType::server });
}

// Also the list that fromRawValue searches, so a gesture left out here could not be read from its
// raw value.
inline constexpr std::array kAllGestureTypes { GestureType::tap, GestureType::swipeUp, GestureType::swipeDown,
    GestureType::swipeLeft, GestureType::swipeRight, GestureType::shake };

template<>
constexpr std::optional<GestureType> fromRawValue(std::int64_t raw)
{
    return detail::fromRawValueIn(raw, kAllGestureTypes);
}

// Searched by fromRawValue in the same way: 3 gives never, 4 gives nothing.
inline constexpr std::array kAllDownloadActionTypes { DownloadActionType::off, DownloadActionType::always,
    DownloadActionType::download, DownloadActionType::never };

template<>
constexpr std::optional<DownloadActionType> fromRawValue(std::int64_t raw)
{
    return detail::fromRawValueIn(raw, kAllDownloadActionTypes);
}

// The word that names a gesture in settings keys ("2FingerSwipeLeft"); the shake gesture has
// its own key, "shakeGesture", and no word.
constexpr std::string_view keyName(GestureType type)
{
    // There is no default label, so a compiler that checks switches can warn when a new gesture
    // has no case.
    switch (type) {
    case GestureType::tap:
        return "Tap";
    case GestureType::swipeUp:
        return "SwipeUp";
    case GestureType::swipeDown:
        return "SwipeDown";
    case GestureType::swipeLeft:
        return "SwipeLeft";
    case GestureType::swipeRight:
        return "SwipeRight";
    case GestureType::shake:
        return {};
    }
    // Reached for a value outside the named cases, which a cast from int can produce.
    return {};
}

} // namespace vu
