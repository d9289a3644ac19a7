// Where the downloads live when users share the device: the private, shared and app-group
// folders, their owners, and the files that follow the modes, logins and logouts.

#include "DownloadEngineTest.h"

#include "users/KioskUser.h"

using namespace vu;

namespace {

// User defaults keys that hold the id of the user who owns the shared folder and the app group's
// folder. A missing value means that nobody owns it.
constexpr std::string_view kSharedOwner = "downloadsUserID";
constexpr std::string_view kGroupOwner = "downloadsGroupsUserID";

// Two ordinary users, Ann from the base fixture and Bob added here, compete for two common folders
// while each has a private one. Three things have to agree after each step: the mode in a user's
// settings, the owner recorded in the user defaults, and the files on disk. The tests change one
// of them and check the others.
class DownloadLocationTest : public vu::test::DownloadEngineTest {
protected:
    void SetUp() override
    {
        // The base comes first because it provides m_root and the first user. The storage is then
        // set anew with an app-group container, since group() dereferences what the storage
        // answers. The owner keys are removed because the standard defaults outlive a single test.
        DownloadEngineTest::SetUp();
        StorageManager::resetShared({ .documents = m_root / "Documents",
            .caches = m_root / "Caches",
            .temporary = m_root / "tmp",
            .appGroupContainer = m_root / "Group" });
        platform::UserDefaults::standard().removeObjectForKey(kSharedOwner);
        platform::UserDefaults::standard().removeObjectForKey(kGroupOwner);
        m_bob = &UserManager::shared().addUser(
            std::make_unique<User>(User::makeIdentifier(), true, UserType::custom, "Bob"));
    }

    User& ann() { return user(); }
    User& bob() { return *m_bob; }
    static std::filesystem::path shared() { return *StorageManager::shared().sharedDownloadsFolder(); }
    static std::filesystem::path group() { return *StorageManager::shared().appGroupDownloadsFolder(); }
    static std::filesystem::path privateFolder(User& user)
    {
        return *StorageManager::shared().privateDownloadsFolder(user.id());
    }
    static std::optional<std::string> owner(std::string_view key)
    {
        return platform::UserDefaults::standard().stringForKey(key);
    }
    // Mode 0 is private, 1 the shared folder and 2 the app group's. For a logged-in user the
    // change moves files at once. Without a login it is just a wish, which takes effect at the
    // next login if the folder is free.
    static void setMode(User& user, int mode) { user.settings().setValue(platform::Value(mode), "downloadsSharing"); }

    // The downloads' own items of a folder, sorted: what the contents rule moves.
    static std::vector<std::string> items(const std::filesystem::path& folder)
    {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
            auto name = item.path().filename().string();
            if (!name.starts_with('.') && name != "Inbox")
                names.push_back(name);
        }
        std::ranges::sort(names);
        return names;
    }
    // A file with its index record and thumbnail, as the downloads keep one.
    void putDownload(const std::filesystem::path& folder, const std::string& name, std::string contents = "data")
    {
        writeFile(folder / name, contents);
        writeFile(folder / (".--" + name), "thumbnail of " + contents);
        auto records = indexRecords(folder);
        platform::Array index;
        for (auto& record : records)
            index.emplace_back(std::move(record));
        index.emplace_back(platform::Dictionary { { "name", name }, { "finished", true }, { "label", 2 } });
        ASSERT_TRUE(platform::writePropertyListFile(
            folder / DownloadFolder::kIndexFileName, platform::Value(std::move(index))));
    }
    // Names from the index, not from the disk: comparing them with items() shows whether the
    // records followed their files.
    static std::vector<std::string> recordNames(const std::filesystem::path& folder)
    {
        std::vector<std::string> names;
        for (const auto& record : indexRecords(folder))
            names.emplace_back(record.at("name").stringValue());
        std::ranges::sort(names);
        return names;
    }

    // Not owned: the user manager holds the user and this points into it.
    User* m_bob { nullptr };
};

TEST_F(DownloadLocationTest, MovingKeepsWhatIsThereAndTakesOnlyTheDownloadsOwnItems)
{
    putDownload(shared(), "report.pdf", "shared report");
    putDownload(privateFolder(ann()), "report.pdf", "ann's report");
    putDownload(privateFolder(ann()), "notes.txt", "notes");
    std::filesystem::create_directories(privateFolder(ann()) / "Inbox");
    writeFile(privateFolder(ann()) / ".hidden", "not the downloads'");
    std::filesystem::create_directories(privateFolder(ann()) / "Folder");
    writeFile(privateFolder(ann()) / "Folder" / "inner.txt");

    // Both folders hold a report.pdf. The one that arrives gives way and becomes report.2.pdf, and
    // its thumbnail and index record must take the same new name, or the entry would point at the
    // other user's file.
    EXPECT_TRUE(DownloadManager::moveFolderContents(privateFolder(ann()), shared()));
    EXPECT_EQ(items(shared()), (std::vector<std::string> { "Folder", "notes.txt", "report.2.pdf", "report.pdf" }));
    EXPECT_EQ(readText(shared() / "report.pdf"), "shared report") << "nothing is replaced";
    EXPECT_EQ(readText(shared() / "report.2.pdf"), "ann's report");
    EXPECT_EQ(readText(shared() / ".--report.2.pdf"), "thumbnail of ann's report") << "the thumbnail follows its file";
    EXPECT_EQ(readText(shared() / "Folder" / "inner.txt"), "data");
    EXPECT_EQ(recordNames(shared()), (std::vector<std::string> { "notes.txt", "report.2.pdf", "report.pdf" }))
        << "the two indexes merge";
    EXPECT_TRUE(items(privateFolder(ann())).empty());
    EXPECT_TRUE(std::filesystem::exists(privateFolder(ann()) / "Inbox"));
    EXPECT_TRUE(std::filesystem::exists(privateFolder(ann()) / ".hidden"));
    // Once its records are merged into the target's index, the source index has to go, as it would
    // name files that are no longer there.
    EXPECT_FALSE(std::filesystem::exists(privateFolder(ann()) / DownloadFolder::kIndexFileName));
    EXPECT_TRUE(std::filesystem::exists(shared() / ".Users")) << "the app's own folder stays where it is";

    // Emptying spares the app's own folder just as moving does, but takes the thumbnails and the
    // index along with the visible files.
    EXPECT_TRUE(DownloadManager::emptyFolder(shared()));
    EXPECT_TRUE(items(shared()).empty());
    EXPECT_FALSE(std::filesystem::exists(shared() / ".--report.pdf"));
    EXPECT_FALSE(std::filesystem::exists(shared() / DownloadFolder::kIndexFileName));
    EXPECT_TRUE(std::filesystem::exists(shared() / ".Users"));
}

TEST_F(DownloadLocationTest, ModesMoveTheFilesAndTheFreedFolderGoesToWhoWantsIt)
{
    // Both want the shared folder before either has logged in, so the order of the logins decides
    // who gets it.
    setMode(ann(), 1);
    setMode(bob(), 1);
    putDownload(privateFolder(ann()), "ann.txt");
    putDownload(privateFolder(bob()), "bob.txt");
    // The login claims the free folder: Ann is recorded as owner and ann.txt travels from her
    // private folder, while Bob's file stays where it is.
    ann().loginExclusively("A");
    EXPECT_EQ(owner(kSharedOwner), ann().id());
    EXPECT_EQ(items(shared()), (std::vector<std::string> { "ann.txt" }));
    EXPECT_EQ(names(*manager().rootFolder()), (std::vector<std::string> { "ann.txt" }))
        << "the root folder is read from the index that travelled";

    // Bob logs in too: the shared folder is Ann's, so Bob stays in his private folder.
    bob().loginExclusively("B");
    // The setting still says 1, but the mode in effect is 0 as long as someone else owns the
    // folder. Code that needs the real place must ask for the effective mode and not read the
    // setting.
    EXPECT_EQ(bob().downloadsSharingMode(), 0);
    EXPECT_EQ(items(privateFolder(bob())), (std::vector<std::string> { "bob.txt" }));

    // Ann moves to the app group: her files follow, and the shared folder goes to Bob.
    setMode(ann(), 2);
    EXPECT_EQ(owner(kGroupOwner), ann().id());
    EXPECT_EQ(owner(kSharedOwner), bob().id());
    EXPECT_EQ(items(group()), (std::vector<std::string> { "ann.txt" }));
    EXPECT_EQ(items(shared()), (std::vector<std::string> { "bob.txt" }));
    EXPECT_EQ(manager().rootFolder()->folderURL(), DownloadFolder::normalizedFolderURL(group()));

    // At logout each takes its files home, and the freed folder waits for the next who wants it.
    bob().logout("B");
    // The logout finishes part of its work later, so the checks wait until things have settled.
    test::settle();
    EXPECT_EQ(owner(kSharedOwner), std::nullopt);
    EXPECT_EQ(items(privateFolder(bob())), (std::vector<std::string> { "bob.txt" }));
    // For a logged-in user, going back to mode 0 has the same effect as the logout had for Bob:
    // the files go home and the owner record is removed.
    setMode(ann(), 0);
    EXPECT_EQ(owner(kGroupOwner), std::nullopt);
    EXPECT_EQ(items(privateFolder(ann())), (std::vector<std::string> { "ann.txt" }));
    EXPECT_TRUE(items(group()).empty());
}

TEST_F(DownloadLocationTest, APreviousOwnerWithoutALoginGetsItsFilesBackFirst)
{
    putDownload(shared(), "bob.txt");
    // Written by hand to build a state in which Bob is on record as owner but has no login.
    platform::UserDefaults::standard().setObject(kSharedOwner, bob().id());
    putDownload(privateFolder(ann()), "ann.txt");
    ann().loginExclusively("A");
    // Bob's files must be out before Ann's move in and her id replaces his. Otherwise bob.txt
    // would end up among the files of the new owner.
    setMode(ann(), 1);
    EXPECT_EQ(items(privateFolder(bob())), (std::vector<std::string> { "bob.txt" }));
    EXPECT_EQ(items(shared()), (std::vector<std::string> { "ann.txt" }));
    EXPECT_EQ(owner(kSharedOwner), ann().id());

    // At activation, folders still owned by users without a login go back to them.
    platform::UserDefaults::standard().setObject(kGroupOwner, bob().id());
    putDownload(group(), "left.txt");
    // Nobody asks for the app group's folder here. The call looks for owners without a login by
    // itself, brings left.txt to Bob's private folder next to bob.txt, and clears the record.
    manager().reclaimSharedFolders();
    EXPECT_EQ(owner(kGroupOwner), std::nullopt);
    EXPECT_EQ(items(privateFolder(bob())), (std::vector<std::string> { "bob.txt", "left.txt" }));
}

TEST_F(DownloadLocationTest, ARecordChangesOnlyOnceItsFilesHaveMoved)
{
    // The app group's folder cannot take files: it is a file.
    writeFile(m_root / "Group" / "File Provider Storage", "in the way");
    putDownload(privateFolder(ann()), "ann.txt");
    ann().loginExclusively("A");
    // The move fails, so Ann's claim is not recorded and her file stays private. Recording the
    // owner first would point her downloads at a folder that does not hold them.
    setMode(ann(), 2);
    EXPECT_EQ(owner(kGroupOwner), std::nullopt);
    EXPECT_EQ(items(privateFolder(ann())), (std::vector<std::string> { "ann.txt" }));

    // Nor is a folder given up that could not be emptied: what is left in it would pass to the next user.
    platform::UserDefaults::standard().setObject(kGroupOwner, ann().id());
    manager().releaseSharedFolders(false);
    EXPECT_EQ(owner(kGroupOwner), ann().id());
}

TEST_F(DownloadLocationTest, WhoCannotShareMovesNothingButItsPrivateFolderIsEmptied)
{
    auto& guest = UserManager::shared().guestUser();
    // The guest may ask for sharing, but the wish has no effect, neither at the login nor in the
    // three calls below, each of which could otherwise move files or change an owner.
    setMode(guest, 1);
    guest.loginExclusively("G");
    putDownload(privateFolder(guest), "guest.txt");
    putDownload(shared(), "left.txt");
    guest.downloadManager().migrateDownloadsFolder();
    guest.downloadManager().adoptUnownedDocuments();
    guest.downloadManager().returnSharedFolders();
    EXPECT_EQ(owner(kSharedOwner), std::nullopt);
    EXPECT_EQ(items(shared()), (std::vector<std::string> { "left.txt" }));
    // With true the user's private folder is emptied too. The shared folder is not the guest's, so
    // left.txt survives.
    guest.downloadManager().releaseSharedFolders(true);
    EXPECT_TRUE(items(privateFolder(guest)).empty());
    EXPECT_EQ(items(shared()), (std::vector<std::string> { "left.txt" }));

    // A user without a login changes nothing either.
    setMode(ann(), 1);
    putDownload(privateFolder(ann()), "ann.txt");
    // The mode alone is not enough: without a login the migration claims no folder and leaves the
    // file private.
    manager().migrateDownloadsFolder();
    EXPECT_EQ(owner(kSharedOwner), std::nullopt);
    EXPECT_EQ(items(privateFolder(ann())), (std::vector<std::string> { "ann.txt" }));
}

TEST_F(DownloadLocationTest, UnownedSharedFilesComeToTheUserAboutToSeeTheDownloads)
{
    putDownload(shared(), "left.txt");
    std::filesystem::create_directories(shared() / "Inbox");
    ann().loginExclusively("A");
    bob().loginExclusively("B");
    // Bob is logged in, so this makes him the owner. Removing the record afterwards gives the
    // state under test, a folder that is wanted by a logged-in user but held by nobody.
    setMode(bob(), 1);
    platform::UserDefaults::standard().removeObjectForKey(kSharedOwner);
    // Bob wants the shared folder, and nobody holds it: it stays his to take.
    manager().adoptUnownedDocuments();
    EXPECT_EQ(items(shared()), (std::vector<std::string> { "left.txt" }));

    // Bob is no longer on record as owner, so giving up the mode takes no files home with him.
    // With nobody wanting the folder, Ann's next call may fetch left.txt.
    setMode(bob(), 0);
    manager().adoptUnownedDocuments();
    EXPECT_EQ(items(privateFolder(ann())), (std::vector<std::string> { "left.txt" }));
    EXPECT_TRUE(std::filesystem::exists(shared() / "Inbox"));
    // Adopting files is not a claim: they move to Ann's private folder and the shared one stays
    // without an owner.
    EXPECT_EQ(owner(kSharedOwner), std::nullopt);

    // Deleting Ann's data empties what she owns and gives it up, offering it to nobody.
    setMode(ann(), 1);
    EXPECT_EQ(owner(kSharedOwner), ann().id());
    manager().releaseSharedFolders(false);
    EXPECT_EQ(owner(kSharedOwner), std::nullopt);
    EXPECT_TRUE(items(shared()).empty());
}

} // namespace
