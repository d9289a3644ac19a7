/*
 * Checks the tables that relate file extensions and MIME types, and the predicates that sort
 * extensions into groups such as video, text, certificate and archive. The two mappings are not
 * inverses: "txt" gives text/plain, yet text/plain gives no extension.
 */
#include "foundation/text/FileTypes.h"

#include <gtest/gtest.h>

namespace {

TEST(FileTypes, MapsExtensionsToMIMETypes)
{
    struct Case {
        std::string_view extension;
        std::string_view mimeType;
    };
    // Lookups ignore case, and an extension that is empty or not in the table falls back to
    // application/octet-stream instead of failing.
    const Case cases[] = {
        { "JPG", "image/jpeg" }, { "txt", "text/plain" }, { "css", "text/css" }, { "js", "text/javascript" },
        { "aac", "audio/aac" }, { "acc", "audio/aac" }, { "mov", "video/mov" }, { "m4v", "video/m4v" },
        { "gifv", "video/mp4" }, { "docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document" },
        { "m3u8", "application/mpegurl" }, { "pkpass", "application/vnd.apple.pkpass" },
        { "", "application/octet-stream" }, { "epub", "application/octet-stream" },
        { ".pdf", "application/octet-stream" }, // the extension comes without its dot
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(vu::mimeTypeForExtension(testCase.extension), testCase.mimeType) << testCase.extension;
}

TEST(FileTypes, MapsMIMETypesToExtensionsByMarkersInOrder)
{
    struct Case {
        std::string_view mimeType;
        std::optional<std::string> extension;
    };
    // Markers are searched anywhere in the type, so their order decides when several fit.
    // "audio/mpegurl" also contains "mpeg" and must be caught as m3u8 first;
    // "application/xhtml+xml" also contains "html" and "xml". The word processing type ends up as
    // "xml" because of "openxmlformats". Case and parameters after ";" do not matter.
    const Case cases[] = {
        { "Text/HTML; charset=utf-8", "html" },
        { "application/xhtml+xml", "xhtml" },
        { "image/svg+xml", "xml" },
        { "application/vnd.openxmlformats-officedocument.wordprocessingml.document", "xml" },
        { "audio/mpeg", "mpg" },
        { "audio/mpegurl", "m3u8" },
        { "audio/aac", "aac" },
        { "video/quicktime", std::nullopt },
        { "application/json", std::nullopt },
        { "text/plain", std::nullopt },
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(vu::fileKindForMIMEType(testCase.mimeType), testCase.extension) << testCase.mimeType;
}

TEST(FileTypes, GroupsExtensionsForIconsAndViewers)
{
    // The group is wider than its name: playlists and the HEIF image extensions belong to it too,
    // so it does not prove that a file is a movie.
    for (auto extension : { "mp4", "mov", "avi", "mpg", "gifv", "m3u", "m3u8", "heic", "HEIF" })
        EXPECT_TRUE(vu::isVideoFileExtension(extension)) << extension;
    for (auto extension : { "mp3", "jpg", "" })
        EXPECT_FALSE(vu::isVideoFileExtension(extension)) << extension;

    // PDF and EPUB count as textual here, so membership does not mean that the bytes are plain
    // text.
    for (auto extension : { "txt", "html", "pdf", "rtf", "gpx", "docx", "csv", "EPUB", "css", "js" })
        EXPECT_TRUE(vu::isTextualFileExtension(extension)) << extension;
    for (auto extension : { "png", "zip" })
        EXPECT_FALSE(vu::isTextualFileExtension(extension)) << extension;

    // "cer" and "pfx" are accepted, but "pem" is not, although it also commonly holds
    // certificates.
    EXPECT_TRUE(vu::isCertificateFileExtension("PFX"));
    EXPECT_TRUE(vu::isCertificateFileExtension("cer"));
    EXPECT_FALSE(vu::isCertificateFileExtension("pem"));

    EXPECT_TRUE(vu::isArchiveFileExtension("Z"));
    EXPECT_TRUE(vu::isArchiveFileExtension("torrent"));
    // A purely numeric extension can be an archive, while the common "bz2" is not in the group.
    EXPECT_TRUE(vu::isArchiveFileExtension("001"));
    EXPECT_FALSE(vu::isArchiveFileExtension("bz2"));
}

} // namespace
