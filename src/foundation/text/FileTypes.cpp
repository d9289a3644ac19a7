/*
 * Classifies files by extension and by MIME type with fixed tables that are scanned from top to
 * bottom. Extensions are looked up by equality, MIME types by searching for marker substrings. The
 * video and text tests first translate the extension to its MIME type and look for words in that,
 * so changing a type in the first table can change their answers too. The certificate and archive
 * tests use lists of their own and do not depend on it.
 */
#include "foundation/text/FileTypes.h"

#include "platform/foundation/ASCIIText.h"

#include <algorithm>
#include <array>

namespace vu {

namespace {

// One extension and the MIME type it maps to. The extension must be written in lower case and
// without a dot, because the lookup lowers only its argument; a row with a capital letter would
// never match. Several extensions may share a type, but the first row with a given extension wins.
struct ExtensionRow {
    std::string_view extension;
    std::string_view mimeType;
};

// One row per extension. Style sheets and scripts carry their own types
// because the engine refuses them under any other; AAC audio is "aac" ("acc" stays readable
// for files named after the old misspelling).
constexpr std::array kExtensionRows = {
    ExtensionRow { "txt", "text/plain" },
    ExtensionRow { "text", "text/plain" },
    ExtensionRow { "c", "text/plain" },
    ExtensionRow { "h", "text/plain" },
    ExtensionRow { "cc", "text/plain" },
    ExtensionRow { "m", "text/plain" },
    ExtensionRow { "swift", "text/plain" },
    ExtensionRow { "php", "text/plain" },
    ExtensionRow { "css", "text/css" },
    ExtensionRow { "js", "text/javascript" },
    ExtensionRow { "htm", "text/html" },
    ExtensionRow { "html", "text/html" },
    ExtensionRow { "xhtm", "application/xhtml+xml" },
    ExtensionRow { "xhtml", "application/xhtml+xml" },
    ExtensionRow { "rss", "application/xml" },
    ExtensionRow { "rdf", "application/xml" },
    ExtensionRow { "atom", "application/xml" },
    ExtensionRow { "xml", "application/xml" },
    ExtensionRow { "rtf", "application/rtf" },
    ExtensionRow { "pdf", "application/pdf" },
    ExtensionRow { "doc", "application/msword" },
    ExtensionRow { "dot", "application/msword" },
    ExtensionRow { "docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document" },
    ExtensionRow { "xls", "application/vnd.ms-excel" },
    ExtensionRow { "xlt", "application/vnd.ms-excel" },
    ExtensionRow { "xla", "application/vnd.ms-excel" },
    ExtensionRow { "xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet" },
    ExtensionRow { "ppt", "application/vnd.ms-powerpoint" },
    ExtensionRow { "pot", "application/vnd.ms-powerpoint" },
    ExtensionRow { "pps", "application/vnd.ms-powerpoint" },
    ExtensionRow { "ppa", "application/vnd.ms-powerpoint" },
    ExtensionRow { "pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation" },
    ExtensionRow { "ppsx", "application/vnd.openxmlformats-officedocument.presentationml.slideshow" },
    ExtensionRow { "m3u", "audio/mpegurl" },
    ExtensionRow { "m3u8", "application/mpegurl" },
    ExtensionRow { "aac", "audio/aac" },
    ExtensionRow { "acc", "audio/aac" },
    ExtensionRow { "aif", "audio/aiff" },
    ExtensionRow { "aiff", "audio/aiff" },
    ExtensionRow { "wav", "audio/wav" },
    ExtensionRow { "m4a", "audio/m4a" },
    ExtensionRow { "mp4", "video/mp4" },
    ExtensionRow { "mp3", "audio/mp3" },
    ExtensionRow { "m4v", "video/m4v" },
    ExtensionRow { "mov", "video/mov" },
    ExtensionRow { "avi", "video/x-msvideo" },
    ExtensionRow { "mpeg", "video/mpeg" },
    ExtensionRow { "mpg", "video/mpeg" },
    ExtensionRow { "ogv", "video/ogg" },
    ExtensionRow { "jpg", "image/jpeg" },
    ExtensionRow { "jpeg", "image/jpeg" },
    ExtensionRow { "tif", "image/tiff" },
    ExtensionRow { "tiff", "image/tiff" },
    ExtensionRow { "png", "image/png" },
    ExtensionRow { "gif", "image/gif" },
    ExtensionRow { "gifv", "video/mp4" },
    ExtensionRow { "heic", "image/heic" },
    ExtensionRow { "heif", "image/heif" },
    ExtensionRow { "zip", "application/zip" },
    ExtensionRow { "gpx", "application/gpx+xml" },
    ExtensionRow { "kml", "application/vnd.google-earth.kml+xml" },
    ExtensionRow { "tcx", "application/vnd.garmin.tcx+xml" },
    ExtensionRow { "csv", "text/csv" },
    ExtensionRow { "pkpass", "application/vnd.apple.pkpass" },
};

// A piece of text to look for in a MIME type, and the extension that follows from it. Markers must
// be in lower case, since the type is lowered before the search. A leading "/" ties the marker to
// the start of the subtype: "/html" is found in "text/html" but not in "application/xhtml+xml",
// which the "xhtml" row catches.
struct MarkerRow {
    std::string_view marker;
    std::string_view extension;
};

// Searched in order: "/mpegurl" must come before "/mpeg", and "xml" last so that the types
// caught earlier keep their own extension.
constexpr std::array kMarkerRows = {
    MarkerRow { "/html", "html" },
    MarkerRow { "xhtml", "xhtml" },
    MarkerRow { "/rtf", "rtf" },
    MarkerRow { "/pdf", "pdf" },
    MarkerRow { "/mpegurl", "m3u8" },
    MarkerRow { "/aiff", "aiff" },
    MarkerRow { "/aac", "aac" },
    MarkerRow { "/acc", "aac" },
    MarkerRow { "/wav", "wav" },
    MarkerRow { "/m4a", "m4a" },
    MarkerRow { "/mp4", "mp4" },
    MarkerRow { "/m4v", "m4v" },
    MarkerRow { "/mov", "mov" },
    MarkerRow { "/mp3", "mp3" },
    MarkerRow { "/x-msvideo", "avi" },
    MarkerRow { "/mpeg", "mpg" },
    MarkerRow { "/jpeg", "jpg" },
    MarkerRow { "/tiff", "tiff" },
    MarkerRow { "/png", "png" },
    MarkerRow { "/heic", "heic" },
    MarkerRow { "/heif", "heif" },
    MarkerRow { "/gif", "gif" },
    MarkerRow { "/zip", "zip" },
    MarkerRow { "/gpx", "gpx" },
    MarkerRow { "kml", "kml" },
    MarkerRow { "tcx", "tcx" },
    MarkerRow { "/csv", "csv" },
    MarkerRow { "pkpass", "pkpass" },
    MarkerRow { "xml", "xml" },
};

// Entries of this list and the next must be in lower case and without a dot, as isOneOf lowers
// only the extension it is given.
constexpr std::array<std::string_view, 4> kCertificateExtensions = { "p12", "cer", "der", "pfx" };

constexpr std::array<std::string_view, 24> kArchiveExtensions
    = { "zip", "sit", "tar", "gz", "gzip", "dmg", "lzh", "lha", "cbz", "7z", "arc", "arj", "bzip", "bzip2", "chm",
          "exe", "cvs", "lrc", "bin", "cbr", "torrent", "001", "rar", "z" };

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The list's length is deduced from the argument, so the same function serves lists of different
// sizes. An entry must equal the whole extension: "gz" is found in the archive list, but "tar.gz"
// is not, so callers should pass only the last part of a name.
template <std::size_t size> bool isOneOf(const std::array<std::string_view, size>& list, std::string_view fileExtension)
{
    return std::ranges::find(list, platform::asciiLowercased(fileExtension)) != list.end();
}

} // namespace

// Looks the lowered extension up row by row, so "PDF" gives "application/pdf". The fallback type
// contains none of the words the video and text tests search for, which is why an extension
// without a row does not count as either through its type.
std::string mimeTypeForExtension(std::string_view fileExtension)
{
    std::string extension = platform::asciiLowercased(fileExtension);
    for (const auto& row : kExtensionRows) {
        if (row.extension == extension)
            return std::string(row.mimeType);
    }
    return "application/octet-stream";
}

std::optional<std::string> fileKindForMIMEType(std::string_view mimeType)
{
    std::string type = platform::asciiLowercased(mimeType);
    // The first marker found decides, so a new row must stand before any row whose marker also
    // occurs in its types. "application/gpx+xml" contains both "/gpx" and "xml" and gives "gpx"
    // because that row comes earlier, while "image/svg+xml" reaches the last row and gives "xml".
    for (const auto& row : kMarkerRows) {
        if (contains(type, row.marker))
            return std::string(row.extension);
    }
    // This is not the reverse of mimeTypeForExtension. "jpeg" leads to "image/jpeg" and back to
    // "jpg", "gifv" to "video/mp4" and back to "mp4", and "txt" to "text/plain", which has no
    // marker and gives nothing.
    return std::nullopt;
}

// Decides by the MIME type, so "gifv" counts through "video/mp4". The playlists "m3u" and "m3u8"
// are accepted by the "mpegurl" test although neither type contains "video", and "heic" and "heif"
// are accepted by name although their types are image types.
bool isVideoFileExtension(std::string_view fileExtension)
{
    std::string type = mimeTypeForExtension(fileExtension);
    return contains(type, "video") || contains(type, "mpegurl") || contains(type, "heif") || contains(type, "heic");
}

bool isTextualFileExtension(std::string_view fileExtension)
{
    std::string type = mimeTypeForExtension(fileExtension);
    // The words are searched anywhere in the type. Style sheets and scripts pass through "text",
    // and "gpx" passes through the "+xml" ending of its type.
    if (contains(type, "html") || contains(type, "xml") || contains(type, "text") || contains(type, "pdf")
        || contains(type, "rtf"))
        return true;
    std::string extension = platform::asciiLowercased(fileExtension);
    // "epub" has no row in the extension table and resolves to the fallback type, so only this
    // comparison lets it through.
    return extension == "csv" || extension == "epub";
}

bool isCertificateFileExtension(std::string_view fileExtension)
{
    return isOneOf(kCertificateExtensions, fileExtension);
}

// Compares the extension with the list alone, so archives need no row in the MIME table: "rar" is
// accepted here although mimeTypeForExtension knows only the fallback for it.
bool isArchiveFileExtension(std::string_view fileExtension) { return isOneOf(kArchiveExtensions, fileExtension); }

} // namespace vu
