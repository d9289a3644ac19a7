/*
 * Checks how the file provider lists a storage folder and how it reports changes. Listing plays
 * both observers and records what it is told, and list() runs one enumeration and returns that
 * record. The listing tests work on real files in the fixture's storage folder, while the change
 * test needs no storage, because its answers depend on the identifier and the anchor alone.
 */
#include "FileProviderTestSupport.h"

#include "extensions/fileprovider/FileProviderEnumerator.h"

#include <algorithm>

namespace vu::test {

namespace {

const std::string kWorkingSet(platform::kFileProviderWorkingSetContainerItemIdentifier);

// The start values are the opposite of what a good run leaves: finished is false and moreComing is
// true. A callback that never comes therefore fails the checks instead of passing unnoticed.
struct Listing final : platform::FileProviderEnumerationObserver, platform::FileProviderChangeObserver {
    void didEnumerateItems(platform::FileProviderItems items) override
    {
        ++batches;
        for (auto& item : items)
            identifiers.push_back(item->itemIdentifier());
    }
    void finishEnumeratingUpToPage(std::optional<platform::FileProviderPage> page) override
    {
        finished = true;
        nextPage = std::move(page);
    }
    void didUpdateItems(platform::FileProviderItems items) override
    {
        for (auto& item : items)
            updated.push_back(item->itemIdentifier());
    }
    void finishEnumeratingChangesUpToSyncAnchor(const platform::FileProviderSyncAnchor& anchor, bool more) override
    {
        finalAnchor = anchor;
        moreComing = more;
    }

    // A directory is read in no fixed order, so listings with several entries are compared through
    // a sorted copy. The recorded order stays as it was.
    std::vector<std::string> sorted() const
    {
        auto copy = identifiers;
        std::ranges::sort(copy);
        return copy;
    }

    int batches { 0 };
    bool finished { false };
    std::optional<platform::FileProviderPage> nextPage;
    std::vector<std::string> identifiers;
    std::vector<std::string> updated;
    platform::FileProviderSyncAnchor finalAnchor;
    bool moreComing { true };
};

Listing list(const std::string& identifier)
{
    Listing listing;
    // The enumerator is a temporary and the record is returned at once, so all callbacks have to
    // arrive before enumerateItems() returns. The page passed in is arbitrary, and the tests still
    // expect the whole folder.
    FileProviderEnumerator(identifier).enumerateItems(listing, { 1, 2, 3 });
    return listing;
}

using FileProviderEnumeration = FileProviderTest;

TEST_F(FileProviderEnumeration, ListsAFolderInOneBatchWithoutItsHiddenNames)
{
    ASSERT_TRUE(writeFile(storage() / "Report 31.pdf", "x"));
    ASSERT_TRUE(writeFile(storage() / "._files_.", "index"));
    ASSERT_TRUE(writeFile(storage() / ".--Report 31.pdf", "thumbnail"));
    // The percent sequence is a literal part of the file name. The identifier must keep it as it
    // is; decoding it would give "100% sure.txt", a file that does not exist.
    ASSERT_TRUE(writeFile(storage() / "Docs" / "100%25 sure.txt", "x"));
    ASSERT_TRUE(writeFile(storage() / "Docs" / "._files_.", "index"));

    auto root = list(kRoot);
    EXPECT_EQ(root.batches, 1);
    EXPECT_TRUE(root.finished);
    EXPECT_FALSE(root.nextPage);
    EXPECT_EQ(root.sorted(), (std::vector<std::string> { "Docs", "Report 31.pdf" }));
    // The working set has no content of its own here: it lists the same items as the root.
    EXPECT_EQ(list(kWorkingSet).sorted(), root.sorted());
    EXPECT_EQ(list("Docs").identifiers, std::vector<std::string> { "Docs/100%25 sure.txt" });
    // The same folder twice, nothing changed: the same identifiers.
    EXPECT_EQ(list(kRoot).sorted(), root.sorted());
}

TEST_F(FileProviderEnumeration, ListsNothingForAFileAMissingFolderOrNoContainer)
{
    ASSERT_TRUE(writeFile(storage() / "a.txt", "x"));
    EXPECT_TRUE(list("a.txt").identifiers.empty());
    EXPECT_TRUE(list("Missing").identifiers.empty());

    // With another group there is no container. The enumeration must still finish, with nothing in
    // it, or the observer would wait for an end.
    FileProviderItem::setAppGroupIdentifier("group.org.example.other");
    auto none = list(kRoot);
    EXPECT_TRUE(none.identifiers.empty());
    EXPECT_TRUE(none.finished);

    // The other group is taken back first, so this last case is about a storage folder that is
    // missing.
    FileProviderItem::setAppGroupIdentifier(std::nullopt);
    std::filesystem::remove_all(storage());
    EXPECT_TRUE(list(kRoot).identifiers.empty());
}

TEST(FileProviderChanges, ReportTheContainerItselfAtTheOneConstantAnchor)
{
    const platform::FileProviderSyncAnchor constant { 'a', 'n', ' ', 'a', 'n', 'c', 'h', 'o', 'r' };
    FileProviderEnumerator enumerator("Docs");
    EXPECT_EQ(enumerator.anchor(), constant);
    EXPECT_EQ(FileProviderEnumerator(kRoot).anchor(), constant);

    platform::FileProviderSyncAnchor current;
    // The result is read right after the call, so the callback has to run before
    // currentSyncAnchor() returns.
    enumerator.currentSyncAnchor([&](platform::FileProviderSyncAnchor anchor) { current = std::move(anchor); });
    EXPECT_EQ(current, constant);

    Listing changes;
    const platform::FileProviderSyncAnchor other { 1, 2, 3 };
    // Whatever the anchor, the container is reported as its own single update. The final anchor is
    // the one passed in, not the constant, and nothing more is announced.
    enumerator.enumerateChanges(changes, other);
    EXPECT_EQ(changes.updated, std::vector<std::string> { "Docs" });
    EXPECT_EQ(changes.finalAnchor, other);
    EXPECT_FALSE(changes.moreComing);
}

} // namespace

} // namespace vu::test
