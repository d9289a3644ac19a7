/*
 * Calls the file provider extension's entry points as the system would and checks both their
 * answers and the files on disk. Each helper of the fixture makes one call, lets an Outcome record
 * the completion and returns it. New files start in a staging folder, so an import shows whether
 * its source was taken. Failures are compared as errno codes, and most refusals are followed by a
 * look at the files, because a correct code alone would not show that nothing was touched.
 */
#include "FileProviderTestSupport.h"

#include "extensions/fileprovider/FileProviderExtension.h"

#include <cerrno>

namespace vu::test {

namespace {


// What a completion was called with; every entry point completes before it returns.
struct Outcome {
    bool isCompleted { false };
    std::unique_ptr<platform::FileProviderItem> item;
    std::optional<platform::Error> error;

    // The callback holds a pointer to this Outcome, so it must run before the Outcome is returned
    // or destroyed. A completion that came later would write to an object that is gone.
    platform::FileProviderExtension::ItemCompletion itemCompletion()
    {
        return [this](std::unique_ptr<platform::FileProviderItem> result, std::optional<platform::Error> failure) {
            isCompleted = true;
            item = std::move(result);
            error = std::move(failure);
        };
    }
    // For entry points that answer with an error or nothing; the item stays null.
    platform::FileProviderExtension::Completion completion()
    {
        return [this](std::optional<platform::Error> failure) {
            isCompleted = true;
            error = std::move(failure);
        };
    }
    // Gives -1 when there is no error, a value that is not an errno code. A check for EEXIST
    // therefore also fails when the call wrongly succeeds.
    int code() const { return error ? error->code : -1; }
};

class FileProviderEntryPoints : public FileProviderTest {
protected:
    // The folder a new file is written in before it is imported.
    std::filesystem::path staging() const { return m_staging.path(); }

    Outcome import(const std::string& name, std::string_view contents, const std::string& parent)
    {
        // EXPECT is used because an ASSERT returns without a value, which does not compile in a
        // function that returns an Outcome.
        EXPECT_TRUE(writeFile(staging() / name, contents));
        Outcome outcome;
        extension.importDocumentAtURL(
            platform::URL::fileURLWithPath((staging() / name).string()), parent, outcome.itemCompletion());
        return outcome;
    }
    Outcome createFolder(const std::string& name, const std::string& parent = kRoot)
    {
        Outcome outcome;
        extension.createDirectoryWithName(name, parent, outcome.itemCompletion());
        return outcome;
    }
    Outcome rename(const std::string& identifier, const std::string& name)
    {
        Outcome outcome;
        extension.renameItemWithIdentifier(identifier, name, outcome.itemCompletion());
        return outcome;
    }
    // No name keeps the item's present one. An empty string is not the same: it counts as a name
    // and is refused.
    Outcome reparent(const std::string& identifier, const std::string& parent, std::optional<std::string> name)
    {
        Outcome outcome;
        extension.reparentItemWithIdentifier(identifier, parent, name, outcome.itemCompletion());
        return outcome;
    }
    Outcome trash(const std::string& identifier)
    {
        Outcome outcome;
        extension.trashItemWithIdentifier(identifier, outcome.itemCompletion());
        return outcome;
    }
    // Unlike trash(), this gives back no item, so tests look at isCompleted, the error and the
    // disk.
    Outcome remove(const std::string& identifier)
    {
        Outcome outcome;
        extension.deleteItemWithIdentifier(identifier, outcome.completion());
        return outcome;
    }

    FileProviderExtension extension;

private:
    TemporaryFolder m_staging { "vu-fileprovider-staging" };
};

TEST_F(FileProviderEntryPoints, AnswerForItemsByIdentifierAndURL)
{
    // The test writes no such file: the address is put together from the storage folder and the
    // identifier, and the next check turns it back into the same identifier.
    auto url = *extension.urlForItemWithPersistentIdentifier("Docs/Report 31.pdf");
    EXPECT_EQ(url.path(), (storage() / "Docs" / "Report 31.pdf").string());
    EXPECT_EQ(extension.persistentIdentifierForItemAtURL(url), "Docs/Report 31.pdf");
    // Items are made without looking at the disk.
    EXPECT_EQ(extension.itemForIdentifier("Missing/x.txt")->filename(), "x.txt");
    EXPECT_EQ(extension.enumeratorForContainerItemIdentifier("Missing/x.txt") != nullptr, true);

    Outcome providing;
    // Providing succeeds without any download step, and even though this test has not created the
    // file.
    extension.startProvidingItemAtURL(url, providing.completion());
    EXPECT_TRUE(providing.isCompleted);
    EXPECT_FALSE(providing.error);
}

TEST_F(FileProviderEntryPoints, ImportMovesTheFileIntoItsFolderUnderItsOwnName)
{
    std::filesystem::create_directories(storage() / "Docs");
    auto imported = import("Guide 2.pdf", "contents", "Docs");
    ASSERT_TRUE(imported.isCompleted);
    EXPECT_FALSE(imported.error);
    EXPECT_EQ(imported.item->itemIdentifier(), "Docs/Guide 2.pdf");
    EXPECT_EQ(readFile(storage() / "Docs" / "Guide 2.pdf"), "contents");
    // The file is moved, not copied, so nothing may remain in the staging folder.
    EXPECT_FALSE(std::filesystem::exists(staging() / "Guide 2.pdf"));
}

TEST_F(FileProviderEntryPoints, ImportOntoAnExistingNameFailsAndKeepsBothFiles)
{
    ASSERT_TRUE(writeFile(storage() / "a.txt", "the app's"));
    auto imported = import("a.txt", "the person's", kRoot);
    // The two contents differ on purpose of the check: they show that the app's file was not
    // replaced and that the source was not lost when the import failed.
    EXPECT_EQ(imported.code(), EEXIST);
    EXPECT_FALSE(imported.item);
    EXPECT_EQ(readFile(storage() / "a.txt"), "the app's");
    EXPECT_EQ(readFile(staging() / "a.txt"), "the person's");
}

TEST_F(FileProviderEntryPoints, CreateFoldersAndRefuseOneWhereSomethingIs)
{
    auto made = createFolder("New", kRoot);
    EXPECT_FALSE(made.error);
    EXPECT_EQ(made.item->itemIdentifier(), "New");
    EXPECT_TRUE(std::filesystem::is_directory(storage() / "New"));
    // Inside a folder that is not there yet: it is made too.
    EXPECT_FALSE(createFolder("Inner", "Later").error);
    EXPECT_TRUE(std::filesystem::is_directory(storage() / "Later" / "Inner"));

    // A plain file blocks a folder of the same name just as an existing folder does, and it must
    // keep its contents.
    ASSERT_TRUE(writeFile(storage() / "taken", "a file"));
    auto refused = createFolder("taken");
    EXPECT_EQ(refused.code(), EEXIST);
    EXPECT_EQ(readFile(storage() / "taken"), "a file");
    EXPECT_EQ(createFolder("New").code(), EEXIST);
}

TEST_F(FileProviderEntryPoints, RenameAndMoveWithoutReplacingAnything)
{
    // One file holds "a" and the other "b", so a later read shows which of them is behind a name.
    // The first goes from Docs/a.txt to Docs/c.txt, then to Other/c.txt and at last to d.txt in
    // the root.
    ASSERT_TRUE(writeFile(storage() / "Docs" / "a.txt", "a"));
    ASSERT_TRUE(writeFile(storage() / "Docs" / "b.txt", "b"));
    std::filesystem::create_directories(storage() / "Other");

    auto renamed = rename("Docs/a.txt", "c.txt");
    EXPECT_FALSE(renamed.error);
    EXPECT_EQ(renamed.item->itemIdentifier(), "Docs/c.txt");
    EXPECT_EQ(readFile(storage() / "Docs" / "c.txt"), "a");

    // A plain rename() call would replace the target silently, so the clash has to be found and
    // both files left as they were.
    auto clash = rename("Docs/c.txt", "b.txt");
    EXPECT_EQ(clash.code(), EEXIST);
    EXPECT_EQ(readFile(storage() / "Docs" / "c.txt"), "a");
    EXPECT_EQ(readFile(storage() / "Docs" / "b.txt"), "b");

    // To another folder: without a new name the item keeps its own.
    auto moved = reparent("Docs/c.txt", "Other", std::nullopt);
    EXPECT_EQ(moved.item->itemIdentifier(), "Other/c.txt");
    // Moves and renames in one call; the new identifier is just the name, as the root adds no
    // folder in front.
    auto movedAndRenamed = reparent("Other/c.txt", kRoot, "d.txt");
    EXPECT_EQ(movedAndRenamed.item->itemIdentifier(), "d.txt");
    EXPECT_EQ(readFile(storage() / "d.txt"), "a");
    // The name that counts for a clash is the new one in the new folder, and Docs already has a
    // b.txt.
    EXPECT_EQ(reparent("d.txt", "Docs", "b.txt").code(), EEXIST);

    // A folder moves with what it holds.
    EXPECT_EQ(reparent("Docs", "Other", std::nullopt).item->itemIdentifier(), "Other/Docs");
    EXPECT_EQ(readFile(storage() / "Other" / "Docs" / "b.txt"), "b");
    // A missing source gives ENOENT, which keeps it apart from the clashes above.
    EXPECT_EQ(rename("Missing.txt", "x.txt").code(), ENOENT);
}

TEST_F(FileProviderEntryPoints, TrashAndDeleteRemoveForGood)
{
    ASSERT_TRUE(writeFile(storage() / "Docs" / "a.txt", "a"));
    ASSERT_TRUE(writeFile(storage() / "Docs" / "._files_.", "index"));
    ASSERT_TRUE(writeFile(storage() / "b.pdf", "b"));

    // Trashing deletes the file at once. The returned item still has its old identifier and is
    // marked as trashed, although there is nothing left on disk to restore.
    auto trashed = trash("b.pdf");
    EXPECT_FALSE(trashed.error);
    EXPECT_EQ(trashed.item->itemIdentifier(), "b.pdf");
    EXPECT_TRUE(trashed.item->isTrashed());
    EXPECT_FALSE(std::filesystem::exists(storage() / "b.pdf"));

    // The folder goes with its contents, including the hidden index file that a listing does not
    // show.
    auto deleted = remove("Docs");
    EXPECT_TRUE(deleted.isCompleted);
    EXPECT_FALSE(deleted.error);
    EXPECT_FALSE(std::filesystem::exists(storage() / "Docs"));
    // Already gone is gone.
    EXPECT_FALSE(remove("Docs").error);
    // Deleting something that is gone still has to complete, so that the caller is not left
    // waiting.
    EXPECT_TRUE(remove("Docs").isCompleted);
}

TEST_F(FileProviderEntryPoints, RefuseBadNamesAndPlacesOutsideTheStorageBeforeTouchingAFile)
{
    ASSERT_TRUE(writeFile(storage() / "a.txt", "a"));
    ASSERT_TRUE(writeFile(storage() / "._files_.", "index"));
    // The parent of the storage folder, where a path that climbed out would end up.
    auto outside = storage().parent_path();

    struct Case {
        std::string name;
        int code;
    };
    // EINVAL is for names that can't be a single path component. EPERM is for names that are well
    // formed but hidden. The explicit length of 3 keeps the zero byte inside the name; without it
    // the string would be just "a".
    const Case names[] = {
        { "", EINVAL },
        { ".", EINVAL },
        { "..", EINVAL },
        { "a/b", EINVAL },
        { std::string("a\0b", 3), EINVAL },
        { ".hidden", EPERM },
        { "._files_.", EPERM },
    };
    // Each name goes through creating, renaming and moving, so the three must apply the same
    // rules.
    for (const auto& [name, code] : names) {
        EXPECT_EQ(createFolder(name).code(), code) << name;
        EXPECT_EQ(rename("a.txt", name).code(), code) << name;
        EXPECT_EQ(reparent("a.txt", kRoot, name).code(), code) << name;
    }
    // The helper first writes the source under this name, so the import is tried with one that the
    // file system accepts.
    EXPECT_EQ(import(".hidden", "x", kRoot).code(), EPERM);
    EXPECT_EQ(readFile(storage() / "a.txt"), "a");
    EXPECT_EQ(readFile(storage() / "._files_."), "index");

    // Identifiers that lead out of the storage folder, or to its hidden files or to itself.
    for (std::string identifier : { "../escaped", "Docs/../../escaped", "._files_.", "a/./b", "" }) {
        // Each identifier is tried both as a target folder and as the item itself. EPERM, not
        // ENOENT, is expected even where nothing exists, which shows that the place is refused
        // before the disk is asked. An empty identifier gives EPERM too, whereas an empty name
        // gives EINVAL.
        EXPECT_EQ(createFolder("x", identifier).code(), EPERM) << identifier;
        EXPECT_EQ(reparent("a.txt", identifier, std::nullopt).code(), EPERM) << identifier;
        EXPECT_EQ(remove(identifier).code(), EPERM) << identifier;
        EXPECT_EQ(trash(identifier).code(), EPERM) << identifier;
    }
    // The root is a valid parent for new items, but it can't itself be deleted or renamed.
    EXPECT_EQ(remove(kRoot).code(), EPERM);
    EXPECT_EQ(rename(kRoot, "x").code(), EPERM);
    EXPECT_FALSE(std::filesystem::exists(outside / "escaped"));
    EXPECT_FALSE(std::filesystem::exists(outside / "x"));
    EXPECT_TRUE(std::filesystem::exists(storage() / "._files_."));
    EXPECT_TRUE(std::filesystem::exists(storage()));

    // A folder that is a link to elsewhere takes nothing in and gives nothing up.
    ASSERT_TRUE(writeFile(outside / "Elsewhere" / "kept.txt", "kept"));
    // The text of "Link" looks like any other folder in the storage, so checking the identifier is
    // not enough: the link has to be noticed on disk.
    std::filesystem::create_directory_symlink(outside / "Elsewhere", storage() / "Link");
    EXPECT_EQ(createFolder("x", "Link").code(), EPERM);
    EXPECT_EQ(reparent("a.txt", "Link", std::nullopt).code(), EPERM);
    EXPECT_EQ(remove("Link/kept.txt").code(), EPERM);
    EXPECT_EQ(readFile(outside / "Elsewhere" / "kept.txt"), "kept");
    // This is where a.txt would have landed if the move had followed the link.
    EXPECT_FALSE(std::filesystem::exists(outside / "Elsewhere" / "a.txt"));
}

TEST_F(FileProviderEntryPoints, WithoutTheAppGroupContainerEndBeforeAnyFileStep)
{
    ASSERT_TRUE(writeFile(storage() / "a.txt", "a"));
    FileProviderItem::setAppGroupIdentifier("group.org.example.other");
    // A default error without details. Comparing with it also fails when there is no error, so the
    // checks below show that one was given.
    const platform::Error empty {};

    EXPECT_FALSE(extension.urlForItemWithPersistentIdentifier("a.txt"));
    auto imported = import("b.txt", "b", kRoot);
    EXPECT_EQ(imported.error, empty);
    // The import ended before the move, so the source is still in place.
    EXPECT_TRUE(std::filesystem::exists(staging() / "b.txt"));
    EXPECT_EQ(createFolder("New").error, empty);
    EXPECT_EQ(rename("a.txt", "c.txt").error, empty);
    EXPECT_EQ(reparent("a.txt", kRoot, "c.txt").error, empty);
    EXPECT_EQ(trash("a.txt").error, empty);
    // Deleting differs from the other calls: without a container it completes with no error, as it
    // does for an item that is already gone.
    auto deleted = remove("a.txt");
    EXPECT_TRUE(deleted.isCompleted);
    EXPECT_FALSE(deleted.error);

    // The group identifier is static and outlives the test, so it is put back. The last read
    // confirms that none of the calls reached the file.
    FileProviderItem::setAppGroupIdentifier(std::nullopt);
    EXPECT_EQ(readFile(storage() / "a.txt"), "a");
}

} // namespace

} // namespace vu::test
