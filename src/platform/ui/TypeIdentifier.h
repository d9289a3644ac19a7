#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Uniform type identifiers of the kinds of data that pasteboards, drags and file pickers carry.
inline constexpr std::string_view kTypeItem = "public.item";
inline constexpr std::string_view kTypeData = "public.data";
inline constexpr std::string_view kTypeFolder = "public.folder";
inline constexpr std::string_view kTypeText = "public.text";
inline constexpr std::string_view kTypePlainText = "public.plain-text";
inline constexpr std::string_view kTypeHTML = "public.html";
inline constexpr std::string_view kTypeJSON = "public.json";
inline constexpr std::string_view kTypeXML = "public.xml";
inline constexpr std::string_view kTypePropertyList = "com.apple.property-list";
inline constexpr std::string_view kTypeSourceCode = "public.source-code";
inline constexpr std::string_view kTypeScript = "public.script";
inline constexpr std::string_view kTypeJavaScript = "com.netscape.javascript-source";
inline constexpr std::string_view kTypeURL = "public.url";
inline constexpr std::string_view kTypeFileURL = "public.file-url";
inline constexpr std::string_view kTypeImage = "public.image";
inline constexpr std::string_view kTypePNG = "public.png";
inline constexpr std::string_view kTypeJPEG = "public.jpeg";
inline constexpr std::string_view kTypeGIF = "com.compuserve.gif";
inline constexpr std::string_view kTypePDF = "com.adobe.pdf";
inline constexpr std::string_view kTypeCertificate = "public.x509-certificate";
inline constexpr std::string_view kTypePKCS12 = "com.rsa.pkcs-12";
inline constexpr std::string_view kTypeZip = "public.zip-archive";
inline constexpr std::string_view kTypeBookmark = "com.apple.safari.bookmark";
inline constexpr std::string_view kTypeInternetLocation = "com.apple.internet-location";
// The app's module files (".vantumodule"), under the app's default reverse-domain prefix.
inline constexpr std::string_view kTypeModuleFile = "org.vureduvaraz.vantumodule";

// Whether `type` is `parent` or a kind of it (a file URL is a URL; every type but a folder is
// data; everything is an item). Unknown types conform only to themselves, data and item.
bool typeConforms(std::string_view type, std::string_view parent);

// The type of a file by its name's extension (case-insensitive); data when none is known.
std::string_view typeForFile(const std::filesystem::path&);
// What a file of that type is on the desktop: its MIME type. Types of the app's own (such as
// the bookmark type) get a private MIME type, so that they travel between the app's windows
// without another program taking them for something it knows.
std::string mimeTypeForType(std::string_view type);
// The type of a MIME type; nothing for a MIME type that no type here stands for.
std::optional<std::string> typeForMIMEType(std::string_view mimeType);
// File name patterns ("*.png") of the type and of the known types that conform to it; empty
// when any file will do.
std::vector<std::string> filenamePatternsForType(std::string_view type);

} // namespace platform
