/*
 * Turns a keyboard notification's loosely typed dictionary into optional typed fields and back
 * again. Reading looks up each key and checks its type, so a bad entry costs its own field and
 * leaves the others alone. Writing adds a key for each field that holds a value.
 */
#include "platform/ui/KeyboardNotificationInfo.h"

namespace platform {

namespace {

Value rectValue(Rect rect)
{
    return Dictionary {
        { "x", rect.minX() },
        { "y", rect.minY() },
        { "width", rect.width() },
        { "height", rect.height() },
    };
}

std::optional<Rect> rectFrom(const Value& value)
{
    if (!value.isDictionary())
        return std::nullopt;
    // One missing or non-numeric part rejects the whole rectangle, so no half-filled frame comes
    // out.
    for (auto key : { "x", "y", "width", "height" }) {
        if (!value[key].isNumber())
            return std::nullopt;
    }
    return Rect { { value["x"].realValue(), value["y"].realValue() },
        { value["width"].realValue(), value["height"].realValue() } };
}

const Value& entry(const Dictionary& dictionary, std::string_view key)
{
    // Static because a reference to it is returned; a missing key then fails the callers' type
    // checks as a wrong type does.
    static const Value kNull;
    auto found = dictionary.find(key);
    return found == dictionary.end() ? kNull : found->second;
}

} // namespace

KeyboardNotificationInfo KeyboardNotificationInfo::from(const Dictionary& userInfo)
{
    KeyboardNotificationInfo info;
    info.frameBegin = rectFrom(entry(userInfo, kKeyboardFrameBeginUserInfoKey));
    info.frameEnd = rectFrom(entry(userInfo, kKeyboardFrameEndUserInfoKey));
    if (auto& duration = entry(userInfo, kKeyboardAnimationDurationUserInfoKey); duration.isNumber())
        info.animationDuration = duration.realValue();
    // A negative curve is dropped before the cast, which would turn -1 into 18446744073709551615.
    if (auto& curve = entry(userInfo, kKeyboardAnimationCurveUserInfoKey);
        curve.isInteger() && curve.integerValue() >= 0)
        info.animationCurve = static_cast<std::uint64_t>(curve.integerValue());
    return info;
}

Dictionary KeyboardNotificationInfo::userInfo() const
{
    Dictionary userInfo;
    if (frameBegin)
        userInfo.emplace(kKeyboardFrameBeginUserInfoKey, rectValue(*frameBegin));
    if (frameEnd)
        userInfo.emplace(kKeyboardFrameEndUserInfoKey, rectValue(*frameEnd));
    if (animationDuration)
        userInfo.emplace(kKeyboardAnimationDurationUserInfoKey, *animationDuration);
    if (animationCurve)
        userInfo.emplace(kKeyboardAnimationCurveUserInfoKey, static_cast<long long>(*animationCurve));
    return userInfo;
}

} // namespace platform
