#pragma once

namespace vu {

// The kind of a user; the raw values are stored.
enum class UserType : int {
    admin = 0,
    custom = 1,
    guest = 2,
    kiosk = 3,
};

// How a user proves who they are; the raw values are stored in "user.plist".
enum class AuthenticationMethod : int {
    none = 0,
    appPassword = 1,
    biometricOrSystemPassword = 2,
    biometricOrAppPassword = 3,
};

// The gesture that leaves kiosk mode; the raw values are stored.
enum class ExitGesture : int {
    tapTopBottom = 0,
    tapLeftRight = 1,
    tap4Corners = 2,
    tap3Fingers = 3,
    tap4Fingers = 4,
    tap5Fingers = 5,
};

// What a guarded action learns of the check before it.
enum class AuthenticationResult : int {
    authenticated = 0,
    wrongPassword = 1,
    cancelled = 2,
};

} // namespace vu
