/*
 * Checks that an item's identifier, a path below the storage root, yields its parent, name, URL
 * and content type, and that size, dates and child count come from the disk. Tests of pure string
 * rules stand alone, while those that resolve URLs or touch files use the shared fixture with its
 * temporary storage folder. Two tests switch the app group identifier, which is static state, so
 * they need the fixture, whose TearDown resets it.
 */
#include "FileProviderTestSupport.h"

#include "extensions/fileprovider/FileProviderItem.h"

#include <fstream>

namespace vu::test {

namespace {


using FileProviderIdentifiers = FileProviderTest;
using FileProviderItemProperties = FileProviderTest;

// The parent is what stands before the last "/" and the name what follows it: "a/b/c.txt" gives
// "a/b" and "c.txt". Without a "/" the parent is the root, which is also its own parent. "a/"
// leaves an empty name, replaced by "Unnamed".
TEST(FileProviderIdentifierRules, GiveEachIdentifierItsParentAndName)
{
    struct Case {
        std::string identifier;
        std::string parent;
        std::string name;
    };
    const Case cases[] = {
        { kRoot, kRoot, "Downloads" },
        { "Manuals", kRoot, "Manuals" },
        { "Manuals/Guide 2.pdf", "Manuals", "Guide 2.pdf" },
        { "a/b/c.txt", "a/b", "c.txt" },
        { "a/", "a", "Unnamed" },
    };
    for (const auto& [identifier, parent, name] : cases) {
        FileProviderItem item(identifier);
        EXPECT_EQ(item.itemIdentifier(), identifier);
        EXPECT_EQ(item.parentItemIdentifier(), parent) << identifier;
        EXPECT_EQ(item.filename(), name) << identifier;
    }
}

TEST_F(FileProviderIdentifiers, TurnURLsIntoDecodedPathsBelowTheStorageRootAndBack)
{
    auto root = *FileProviderItem::rootURL();
    ASSERT_TRUE(root.absoluteString().ends_with("/File%20Provider%20Storage/"));
    // Cuts the final "/", which the assertion above has shown to be there. Appending "2/a.txt" to
    // the result gives a sibling folder that a bare prefix comparison with this string would
    // wrongly accept.
    auto rootWithoutSlash = root.absoluteString().substr(0, root.absoluteString().size() - 1);

    struct Case {
        std::string url;
        std::optional<std::string> identifier;
    };
    // URLs are decoded exactly once: "100%2525%20sure.txt" becomes "100%25 sure.txt", where a
    // second pass would give "100% sure.txt", the name of another file.
    const Case cases[] = {
        { root.absoluteString(), kRoot },
        { rootWithoutSlash, kRoot },
        // A blank, not its escape.
        { root.absoluteString() + "Docs/Report%2031.pdf", "Docs/Report 31.pdf" },
        // A folder's URL with or without its trailing "/".
        { root.absoluteString() + "Docs/", "Docs" },
        { root.absoluteString() + "Docs", "Docs" },
        // A name that itself holds an escape keeps it: its "%" is encoded in the URL.
        { root.absoluteString() + "100%2525%20sure.txt", "100%25 sure.txt" },
        // Not below the storage root: a sibling whose name begins like it, the folder that holds
        // it, and another folder.
        { rootWithoutSlash + "2/a.txt", std::nullopt },
        { root.deletingLastPathComponent().absoluteString(), std::nullopt },
        { "file:///etc/passwd", std::nullopt },
    };
    for (const auto& [text, identifier] : cases) {
        auto url = platform::URL::create(text);
        ASSERT_TRUE(url) << text;
        EXPECT_EQ(FileProviderItem::identifier(*url), identifier) << text;
    }

    for (std::string identifier : { "Docs/Report 31.pdf", "100%25 sure.txt", "a/b/c.txt" }) {
        auto url = FileProviderItem::url(identifier);
        ASSERT_TRUE(url);
        EXPECT_EQ(FileProviderItem::identifier(*url), identifier);
        EXPECT_EQ(url->path(), (storage() / identifier).string());
    }
    EXPECT_EQ(FileProviderItem::url(kRoot), root);
}

TEST_F(FileProviderIdentifiers, AreAbsentWithoutTheAppGroupContainer)
{
    // Taken while the container still resolves, since url() gives nothing after the switch. The
    // last check needs it to show that a formerly valid URL is refused too.
    auto inside = *FileProviderItem::url("Docs/a.txt");
    FileProviderItem::setAppGroupIdentifier("group.org.example.other");

    EXPECT_FALSE(FileProviderItem::rootURL());
    EXPECT_FALSE(FileProviderItem::url(kRoot));
    EXPECT_FALSE(FileProviderItem::url("Docs/a.txt"));
    EXPECT_FALSE(FileProviderItem::identifier(inside));
}

// Case does not matter, so "PDF" equals "pdf"; "php" and an empty extension both end at the
// generic data type.
TEST(FileProviderContentTypes, FollowTheExtensionTable)
{
    struct Case {
        std::string_view extension;
        std::string_view identifier;
        std::string_view mimeType;
    };
    const Case cases[] = {
        { "pdf", "com.adobe.pdf", "application/pdf" },
        { "PDF", "com.adobe.pdf", "application/pdf" },
        { "jpeg", "public.jpeg", "image/jpeg" },
        { "m4v", "public.mpeg-4", "video/mp4" },
        { "m4a", "public.mpeg-4-audio", "audio/mp4" },
        { "gz", "org.gnu.gnu-zip-archive", "application/gzip" },
        { "webarchive", "com.apple.webarchive", "application/x-webarchive" },
        { "cp", "public.c-plus-plus-source", "text/x-c++src" },
        { "java", "public.source-code", "text/plain" },
        { "webloc", "public.url", "text/x-uri" },
        { "php", "public.data", "application/octet-stream" },
        { "", "public.data", "application/octet-stream" },
    };
    for (const auto& [extension, identifier, mimeType] : cases) {
        auto type = FileProviderItem::contentTypeForPathExtension(extension);
        EXPECT_EQ(type.identifier, identifier) << extension;
        EXPECT_EQ(type.mimeType, mimeType) << extension;
    }
}

TEST_F(FileProviderItemProperties, DescribeTheRootFoldersAndFilesFromTheDisk)
{
    std::filesystem::create_directories(storage() / "Archive.zip");
    ASSERT_TRUE(writeFile(storage() / "Docs" / "Report 31.pdf", "twelve bytes"));
    ASSERT_TRUE(writeFile(storage() / "Docs" / "._files_.", "index"));
    ASSERT_TRUE(writeFile(storage() / "Docs" / ".--Report 31.pdf", "thumbnail"));
    ASSERT_TRUE(writeFile(storage() / "Docs" / "notes.tar.gz", ""));

    FileProviderItem root(kRoot);
    // The root and folders report 63 and files 61, so files lack one bit, the one of value 2.
    EXPECT_EQ(root.capabilities(), 63u);
    EXPECT_EQ(root.contentType(), platform::kContentTypeDirectory);
    // Only direct children count: "Archive.zip" and "Docs", not the files inside "Docs".
    EXPECT_EQ(root.childItemCount(), 2);

    // A folder named like an archive is a folder.
    FileProviderItem archive("Archive.zip");
    EXPECT_EQ(archive.contentType(), platform::kContentTypeDirectory);
    EXPECT_EQ(archive.capabilities(), 63u);

    // The bookkeeping files are not counted.
    EXPECT_EQ(FileProviderItem("Docs").childItemCount(), 2);

    FileProviderItem report("Docs/Report 31.pdf");
    EXPECT_EQ(report.capabilities(), 61u);
    EXPECT_EQ(report.contentType().identifier, "com.adobe.pdf");
    EXPECT_EQ(report.documentSize(), 12);
    EXPECT_TRUE(report.contentModificationDate());
    EXPECT_EQ(report.childItemCount(), 0);
    EXPECT_FALSE(report.isTrashed());
    // The last extension alone decides: "notes.tar.gz" is looked up as "gz".
    EXPECT_EQ(FileProviderItem("Docs/notes.tar.gz").contentType().identifier, "org.gnu.gnu-zip-archive");

    // The same object is asked again once its file is gone, so its answers must come from the disk
    // at each call, not from construction. The type still follows from the name, but size and
    // dates are absent.
    std::filesystem::remove(storage() / "Docs" / "Report 31.pdf");
    EXPECT_TRUE(report.isTrashed());
    EXPECT_EQ(report.capabilities(), 61u);
    EXPECT_FALSE(report.documentSize());
    EXPECT_FALSE(report.creationDate());
    EXPECT_FALSE(report.contentModificationDate());
    EXPECT_EQ(report.contentType().identifier, "com.adobe.pdf");
}

// This differs from a deleted file: with no container to look in, the item is not trashed, and its
// type is the generic one despite the ".pdf" name and the file existing on disk.
TEST_F(FileProviderItemProperties, AreThoseOfNothingWithoutTheAppGroupContainer)
{
    ASSERT_TRUE(writeFile(storage() / "a.pdf", "x"));
    FileProviderItem::setAppGroupIdentifier("group.org.example.other");

    FileProviderItem item("a.pdf");
    EXPECT_EQ(item.capabilities(), 61u);
    EXPECT_EQ(item.contentType(), platform::kContentTypeData);
    EXPECT_FALSE(item.isTrashed());
    EXPECT_FALSE(item.documentSize());
    EXPECT_FALSE(item.contentModificationDate());
    EXPECT_EQ(FileProviderItem(kRoot).childItemCount(), 0);
}

} // namespace

} // namespace vu::test
