/*
 * Answers questions about type identifiers from one constant table: what a type conforms to, which
 * type a file name or MIME type stands for, and the reverse. Conformance climbs from parent to
 * parent up to kTypeItem, and the file name patterns are built on it. Types outside the table
 * still work: they count as children of kTypeData and travel under a private MIME type.
 */
#include "platform/ui/TypeIdentifier.h"

#include "platform/foundation/ASCIIText.h"

#include <algorithm>
#include <array>

namespace platform {

namespace {

// One row of the table. Each type has a single parent, so conformance is a chain, not a graph.
struct KnownType {
    std::string_view type;
    std::string_view parent;
    // Empty for a type that only groups others (text, image).
    std::string_view mimeType;
    // Lower-case, without the dot, separated by spaces.
    std::string_view extensions;
};

// Lookups take the first row that matches, so a MIME type or extension listed twice would find
// only the earlier one. Parents must lead up to kTypeItem without a circle, or typeConforms would
// not end.
constexpr std::array kKnownTypes {
    KnownType { kTypeData, kTypeItem, "application/octet-stream", "" },
    KnownType { kTypeFolder, kTypeItem, "inode/directory", "" },
    KnownType { kTypeText, kTypeData, "", "" },
    KnownType { kTypePlainText, kTypeText, "text/plain", "txt text" },
    KnownType { kTypeHTML, kTypeText, "text/html", "html htm" },
    KnownType { kTypeJSON, kTypeText, "application/json", "json" },
    KnownType { kTypeXML, kTypeText, "application/xml", "xml" },
    KnownType { kTypePropertyList, kTypeData, "application/x-plist", "plist" },
    KnownType { kTypeSourceCode, kTypePlainText, "", "" },
    KnownType { kTypeScript, kTypeSourceCode, "", "" },
    KnownType { kTypeJavaScript, kTypeScript, "text/javascript", "js mjs" },
    // Style sheets are source code, so the script rules' import takes them like scripts.
    KnownType { "public.css", kTypeSourceCode, "text/css", "css" },
    KnownType { kTypeURL, kTypeData, "text/x-uri", "" },
    KnownType { kTypeFileURL, kTypeURL, "text/uri-list", "" },
    KnownType { kTypeImage, kTypeData, "", "" },
    KnownType { kTypePNG, kTypeImage, "image/png", "png" },
    KnownType { kTypeJPEG, kTypeImage, "image/jpeg", "jpg jpeg" },
    KnownType { kTypeGIF, kTypeImage, "image/gif", "gif" },
    KnownType { kTypePDF, kTypeData, "application/pdf", "pdf" },
    KnownType { kTypeCertificate, kTypeData, "application/pkix-cert", "cer crt der pem" },
    KnownType { kTypePKCS12, kTypeData, "application/x-pkcs12", "p12 pfx" },
    KnownType { kTypeZip, kTypeData, "application/zip", "zip" },
    // The app's own types travel under private MIME types (see mimeTypeForType).
    KnownType { kTypeBookmark, kTypeData, "", "" },
    KnownType { kTypeInternetLocation, kTypeData, "", "" },
    KnownType { kTypeModuleFile, kTypePlainText, "", "vantumodule" },
};

constexpr std::string_view kPrivateMIMEPrefix = "application/x-vureduvaraz-";

const KnownType* known(std::string_view type)
{
    auto found = std::ranges::find(kKnownTypes, type, &KnownType::type);
    return found == kKnownTypes.end() ? nullptr : &*found;
}

std::string_view parentOf(std::string_view type)
{
    // The root has no row. Without this check it would count as a child of kTypeData, whose parent
    // is kTypeItem, and the climb would go round for ever.
    if (type == kTypeItem)
        return {};
    if (auto* entry = known(type))
        return entry->parent;
    return kTypeData;
}

template <typename Visit> void forEachExtension(const KnownType& entry, const Visit& visit)
{
    for (auto rest = entry.extensions; !rest.empty();) {
        auto space = rest.find(' ');
        // For "jpg jpeg" this visits "jpg", then "jpeg"; with no space left, find gives npos and
        // substr takes the whole rest.
        visit(rest.substr(0, space));
        rest = space == std::string_view::npos ? std::string_view {} : rest.substr(space + 1);
    }
}

bool hasExtension(const KnownType& entry, std::string_view extension)
{
    bool found = false;
    forEachExtension(entry, [&](std::string_view candidate) { found = found || candidate == extension; });
    return found;
}

} // namespace

bool typeConforms(std::string_view type, std::string_view parent)
{
    // kTypeHTML climbs through kTypeText and kTypeData to kTypeItem, then gets an empty parent and
    // stops. A type conforms to itself.
    for (auto current = type; !current.empty(); current = parentOf(current)) {
        if (current == parent)
            return true;
    }
    return false;
}

std::string_view typeForFile(const std::filesystem::path& path)
{
    auto extension = asciiLowercased(path.extension().string());
    // Covers names without an extension and names that end in a bare dot.
    if (extension.size() < 2)
        return kTypeData;
    // "Photo.PNG" has become ".png" by now and is looked up as "png".
    std::string_view bare = std::string_view(extension).substr(1);
    for (auto& entry : kKnownTypes) {
        if (hasExtension(entry, bare))
            return entry.type;
    }
    return kTypeData;
}

std::string mimeTypeForType(std::string_view type)
{
    if (auto* entry = known(type); entry && !entry->mimeType.empty())
        return std::string(entry->mimeType);
    // Also reached by known types without a MIME type of their own, such as kTypeBookmark;
    // typeForMIMEType cuts the prefix off again to get the type back.
    return std::string(kPrivateMIMEPrefix) + std::string(type);
}

std::optional<std::string> typeForMIMEType(std::string_view mimeType)
{
    if (mimeType.starts_with(kPrivateMIMEPrefix) && mimeType.size() > kPrivateMIMEPrefix.size())
        return std::string(mimeType.substr(kPrivateMIMEPrefix.size()));
    auto found = std::ranges::find(kKnownTypes, mimeType, &KnownType::mimeType);
    // An empty MIME type would match the first row that has none, kTypeText, so it is turned away
    // here.
    if (found == kKnownTypes.end() || mimeType.empty())
        return std::nullopt;
    return std::string(found->type);
}

std::vector<std::string> filenamePatternsForType(std::string_view type)
{
    std::vector<std::string> patterns;
    // Every row conforms to kTypeItem, so the loop would list all the extensions in the table.
    if (type == kTypeData || type == kTypeItem)
        return patterns;
    for (auto& entry : kKnownTypes) {
        if (!typeConforms(entry.type, type))
            continue;
        // For kTypeImage, whose own row has no extensions, the rows below it give *.png, *.jpg,
        // *.jpeg and *.gif.
        forEachExtension(entry, [&](std::string_view extension) { patterns.push_back("*." + std::string(extension)); });
    }
    return patterns;
}

} // namespace platform
