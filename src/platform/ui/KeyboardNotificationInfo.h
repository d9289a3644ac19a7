#pragma once

#include "platform/foundation/Value.h"
#include "platform/ui/Geometry.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// What a window posts while its on-screen keyboard comes and goes (the window is the object).
inline constexpr std::string_view kKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr std::string_view kKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
inline constexpr std::string_view kKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr std::string_view kKeyboardDidHideNotification = "UIKeyboardDidHideNotification";
inline constexpr std::string_view kKeyboardWillChangeFrameNotification = "UIKeyboardWillChangeFrameNotification";
inline constexpr std::string_view kKeyboardDidChangeFrameNotification = "UIKeyboardDidChangeFrameNotification";

// Keys of their user info.
inline constexpr std::string_view kKeyboardFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
inline constexpr std::string_view kKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
inline constexpr std::string_view kKeyboardAnimationDurationUserInfoKey = "UIKeyboardAnimationDurationUserInfoKey";
inline constexpr std::string_view kKeyboardAnimationCurveUserInfoKey = "UIKeyboardAnimationCurveUserInfoKey";

// The user info of a keyboard notification, read and written. Frames are in window
// coordinates; a frame is stored as a dictionary of "x", "y", "width" and "height".
struct KeyboardNotificationInfo {
    // The curve the system slides its keyboard with.
    static constexpr std::uint64_t kKeyboardAnimationCurve = 7;
    static constexpr double kAnimationDuration = 0.25;

    std::optional<Rect> frameBegin;
    std::optional<Rect> frameEnd;
    std::optional<double> animationDuration;
    std::optional<std::uint64_t> animationCurve;

    // Entries that are missing or of the wrong type read as nothing.
    static KeyboardNotificationInfo from(const Dictionary& userInfo);
    Dictionary userInfo() const;

    bool operator==(const KeyboardNotificationInfo&) const = default;
};

} // namespace platform
