#pragma once

#include <string_view>

namespace platform {

// Uniform type identifiers of the kinds of data that pasteboards and drags carry.
inline constexpr std::string_view kTypeData = "public.data";
inline constexpr std::string_view kTypeText = "public.text";
inline constexpr std::string_view kTypePlainText = "public.plain-text";
inline constexpr std::string_view kTypeURL = "public.url";
inline constexpr std::string_view kTypeFileURL = "public.file-url";
inline constexpr std::string_view kTypeImage = "public.image";
inline constexpr std::string_view kTypePNG = "public.png";
inline constexpr std::string_view kTypeJPEG = "public.jpeg";
inline constexpr std::string_view kTypeBookmark = "com.apple.safari.bookmark";
inline constexpr std::string_view kTypeInternetLocation = "com.apple.internet-location";

// Whether `type` is `parent` or a kind of it (a file URL is a URL; every type is data).
// Unknown types conform only to themselves and to data.
bool typeConforms(std::string_view type, std::string_view parent);

} // namespace platform
