/*
 * Plain values for a screen's size classes, device kind and light or dark style, compared member
 * by member.
 */
#pragma once

namespace platform {

enum class UserInterfaceSizeClass { Unspecified, Compact, Regular };
enum class UserInterfaceIdiom { Phone, Pad, Mac };
enum class UserInterfaceStyle { Light, Dark };

// The environment a screen is shown in.
struct TraitCollection {
    // Left unset, the traits describe a light Pad with regular size in both directions.
    UserInterfaceSizeClass horizontalSizeClass { UserInterfaceSizeClass::Regular };
    UserInterfaceSizeClass verticalSizeClass { UserInterfaceSizeClass::Regular };
    UserInterfaceIdiom userInterfaceIdiom { UserInterfaceIdiom::Pad };
    UserInterfaceStyle userInterfaceStyle { UserInterfaceStyle::Light };
    bool operator==(const TraitCollection&) const = default;
};

} // namespace platform
