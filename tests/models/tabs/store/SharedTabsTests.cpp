/*
 * Checks how a user's open tabs are shared with their other devices as one document per device. A
 * session collects its tabs, waits for a quiet moment and hands the document to the user's iCloud
 * manager; documents of other devices come back through `importSharedTabs` into a table keyed by
 * device. The file name carries the routing: a user prefix, the device's name and a fixed ending
 * decide whose document it is. Most tests replace the manager with a `FakeCloudWriter` that
 * records writes and deletions, while the last one lets three users exchange real files.
 */
#include "TabsTestSupport.h"

#include "platform/foundation/Device.h"

#include <gmock/gmock.h>

namespace vu::test {

namespace {

    using ::testing::ElementsAre;
    using ::testing::IsEmpty;

    constexpr std::string_view kEnding = ".VuredUvarazTabs";

    // Has only "url" and "title", the form in which tabs are exported and imported; the ids of the
    // stored records are not shared.
    platform::Array sharedList(std::initializer_list<std::pair<std::string_view, std::string_view>> tabs)
    {
        platform::Array list;
        for (auto [url, title] : tabs)
            list.emplace_back(platform::Dictionary { { "url", url }, { "title", title } });
        return list;
    }

    // Serializes just as the expected export is built, so tests can compare whole documents byte
    // by byte.
    platform::Data document(const platform::Value& value) { return *platform::serializePropertyList(value); }

    platform::Dictionary tabRecord(std::string_view id, std::string_view url, std::string_view title = "")
    {
        return { { "id", id }, { "url", url }, { "title", title } };
    }

    class SharedTabsTest : public TabsTest {
    protected:
        // A user who shares tabs, with a stand-in for its iCloud manager.
        User& sharingUser(std::string id, std::string name, UserType type, std::string prefix)
        {
            auto& user = makeUser(std::move(id), std::move(name), type);
            auto writer = std::make_unique<FakeCloudWriter>(std::move(prefix));
            // The plain pointer is taken before the next line moves the writer into the user, who
            // owns it from then on.
            m_writers.push_back(writer.get());
            user.setICloudManager(std::move(writer));
            enableSharing(user);
            return user;
        }
        // The tests turn only "iCloudSyncTabs" off again. The device name "Office" becomes part of
        // the user's own document name.
        static void enableSharing(User& user)
        {
            auto& settings = user.settings();
            settings.setValue(true, "userHasICloudOption");
            settings.setValue(true, "iCloudEnabled");
            settings.setValue(true, "iCloudSyncTabs");
            settings.setValue("Office", "deviceName");
        }

        // Not owned, and in the order the users were made: `back()` belongs to the latest one.
        std::vector<FakeCloudWriter*> m_writers;
    };

} // namespace

TEST_F(SharedTabsTest, TheDocumentIsNamedByDeviceUserAndModel)
{
    struct Case {
        std::string name;
        UserType type;
        std::string userName;
        std::optional<std::string> deviceName;
        std::string expected;
    };
    // An empty device name falls back to that of the machine. Slashes are dropped and a leading
    // dot becomes an underscore, so "../x" turns into "_.x". A device name that starts like a user
    // prefix gets one more underscore, so that "_$_Bob_Office" cannot pass for a document of
    // Bob's.
    const std::vector<Case> cases {
        { "administrator", UserType::admin, "Admin", "Office", "Office (Linux)" },
        { "another user", UserType::custom, "Work", "Office", "Office, Work (Linux)" },
        { "no device name", UserType::admin, "Admin", "", platform::Device::name() + " (Linux)" },
        { "names that are no file names", UserType::custom, "../x", "Tom/Office", "TomOffice, _.x (Linux)" },
        { "a device name like another user's prefix", UserType::admin, "Admin", "_$_Bob_Office",
            "__$_Bob_Office (Linux)" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // The row's name serves as the user id, which gives every row a user of its own.
        auto& user = makeUser(test.name, test.userName, test.type);
        if (test.deviceName)
            user.settings().setValue(*test.deviceName, "deviceName");
        EXPECT_EQ(user.tabSession().sharedTabsFileName(), test.expected + std::string(kEnding));
    }
}

TEST_F(SharedTabsTest, TheDocumentHoldsTheOwnTabsOfOpenPanesOfLoggedInWindows)
{
    // Panes "1" and "2" count as open, pane "3" does not.
    FakeOpenPanes panes({ "1", "2" });
    auto& user = sharingUser("ann", "Ann", UserType::custom, "_$_Ann_");
    user.loginExclusively("W1");
    auto& store = user.tabSession();
    auto privateTab = tabRecord("p", "https://private.example/");
    privateTab.emplace("private", 1);
    // Of these four only "a" and "c" are exported: "p" is private, and "b" repeats the address of
    // "a", whose title "X" is kept.
    for (auto& record : { tabRecord("a", "https://x.example/", "X"), privateTab,
             tabRecord("b", "https://x.example/", "Y"), tabRecord("c", "https://z.example/", "Z") })
        store.appendTab("W1", "1", "", true, record);
    auto group = store.addGroup("G");
    store.appendTab("W1", "2", "", true, tabRecord("g", "https://shows-a-group.example/"));
    // From here on pane "2" shows a group, so its own tab "g" stays out of the document.
    store.setSessionGroup("W1", "2", group);
    store.appendTab("W1", "3", "", true, tabRecord("closed", "https://no-open-pane.example/"));
    // The user is logged in to "W1" only, so this tab is left out although pane "1" is open.
    store.appendTab("W2", "1", "", true, tabRecord("other", "https://other-window.example/"));

    auto data = store.sharedTabsData();

    ASSERT_TRUE(data);
    EXPECT_EQ(platform::parsePropertyList(*data).value_or(platform::Value()),
        platform::Value(sharedList({ { "https://x.example/", "X" }, { "https://z.example/", "Z" } })));
}

TEST_F(SharedTabsTest, TheExportWaitsForFourQuietSecondsAndFollowsTheSetting)
{
    FakeOpenPanes panes({ "1" });
    auto& user = sharingUser("ann", "Ann", UserType::custom, "_$_Ann_");
    user.loginExclusively("W");
    auto& writer = *m_writers.back();
    std::vector<FakeTab> tabs { FakeTab("a", "https://a.example/", "A") };
    user.tabSession().saveTabs("W", "1", pointers(tabs));
    advance(3);
    user.tabSession().saveTabs("W", "1", pointers(tabs));
    // The second save at 3 s restarted the wait. The clock now stands at 6.5 s, and the export is
    // due at 3 + 4 = 7 s; counted from the first save it would have come at 4 s.
    advance(3.5);
    EXPECT_THAT(writer.writes, IsEmpty());

    advance(0.5);

    ASSERT_EQ(writer.writes.size(), 1u);
    EXPECT_EQ(writer.writes[0].fileName, "_$_Ann_Office, Ann (Linux).VuredUvarazTabs");
    EXPECT_EQ(writer.writes[0].data, document(sharedList({ { "https://a.example/", "A" } })));

    user.settings().setValue(false, "iCloudSyncTabs");
    EXPECT_FALSE(user.tabSession().syncsTabs());
    EXPECT_EQ(user.tabSession().iCloudSyncMode(), iCloudSyncModeType::off);
    // Would start another export if sharing were still on; ten seconds are well beyond the wait.
    user.tabSession().saveTabs("W", "1", pointers(tabs));
    advance(10);
    EXPECT_EQ(writer.writes.size(), 1u);
}

TEST_F(SharedTabsTest, AnExportDroppedForBeingTooCloseToTheLastOneComesAgainOnce)
{
    FakeOpenPanes panes({ "1" });
    auto& user = sharingUser("admin", "Admin", UserType::admin, "");
    user.loginExclusively("W");
    auto& writer = *m_writers.back();
    // Stands for an export that was dropped; the write is still recorded, so attempts can be
    // counted.
    writer.answer = std::nullopt;
    user.tabSession().scheduleSharedTabsExport();
    advance(TabSession::kExportDelay);
    ASSERT_EQ(writer.writes.size(), 1u);

    // The repeat comes 16 s after the dropped attempt: not yet at 15.5 s, but with the next half
    // second.
    advance(15.5);
    EXPECT_EQ(writer.writes.size(), 1u);
    advance(0.5);
    EXPECT_EQ(writer.writes.size(), 2u);
    EXPECT_EQ(writer.writes[1].fileName, "Office (Linux).VuredUvarazTabs");
    // The test never sets an answer again, yet no third attempt follows within a minute.
    advance(60);
    EXPECT_EQ(writer.writes.size(), 2u);
}

TEST_F(SharedTabsTest, ImportsKeepTheOtherDevicesOfTheSameUserOnly)
{
    auto& user = sharingUser("ann", "Ann", UserType::custom, "_$_Ann_");
    auto& store = user.tabSession();
    Notices notices(TabSession::kSharedTabsHaveChangedNotification);
    auto laptop = sharedList({ { "https://a.example/", "A" } });

    store.importSharedTabs("_$_Ann_Laptop (Linux).VuredUvarazTabs", document(laptop), 0);
    // The same content again, which must not lead to a second entry or notice.
    store.importSharedTabs("_$_Ann_Laptop (Linux).VuredUvarazTabs", document(laptop), 0);
    // Without a prefix the document belongs to the administrator. The next two are another user's
    // and this device's own, and the one after that has the wrong ending.
    store.importSharedTabs("Laptop (Linux).VuredUvarazTabs", document(laptop), 0);
    store.importSharedTabs("_$_Bob_Laptop (Linux).VuredUvarazTabs", document(laptop), 0);
    store.importSharedTabs("_$_Ann_Office, Ann (Linux).VuredUvarazTabs", document(laptop), 0);
    store.importSharedTabs("_$_Ann_Phone (Linux).plist", document(laptop), 0);
    // The name is right but the content is not: a number, a record whose address is a number, and
    // bytes that are no property list. None of them may create an entry for the tablet.
    store.importSharedTabs("_$_Ann_Tablet (Linux).VuredUvarazTabs", document(platform::Value(7)), 0);
    store.importSharedTabs("_$_Ann_Tablet (Linux).VuredUvarazTabs",
        document(platform::Array { platform::Dictionary { { "url", 7 } } }), 0);
    store.importSharedTabs("_$_Ann_Tablet (Linux).VuredUvarazTabs", bytes("not a list"), 0);
    advance(TabSession::kSharedTabsChangeDelay);

    ASSERT_EQ(store.sharedTabs().size(), 1u);
    // The key is the file name without the user prefix and the ending.
    EXPECT_EQ(store.sharedTabs().at("Laptop (Linux)"), laptop);
    EXPECT_EQ(notices.posted.size(), 1u);

    // An empty list takes the device out of the table, and that counts as a change with its own
    // notice.
    store.importSharedTabs("_$_Ann_Laptop (Linux).VuredUvarazTabs", document(platform::Array {}), 0);
    advance(TabSession::kSharedTabsChangeDelay);
    EXPECT_TRUE(store.sharedTabs().empty());
    EXPECT_EQ(notices.posted.size(), 2u);
}

TEST_F(SharedTabsTest, TheFilesToImportAreTheOtherDevicesAndVanishedOnesAreDropped)
{
    auto& user = sharingUser("admin", "Admin", UserType::admin, "");
    auto& store = user.tabSession();
    store.setSharedTabs(sharedList({ { "https://a.example/", "A" } }), "Laptop (Linux)");
    store.setSharedTabs(sharedList({ { "https://b.example/", "B" } }), "Phone (Linux)");
    Notices notices(TabSession::kSharedTabsHaveChangedNotification);

    // The administrator has no prefix, so "_$_Ann_Desk" is another user's. "Office" is this device
    // and "Bookmarks.plist" has the wrong ending. "Phone" is in the table but not among the files,
    // so it counts as vanished.
    auto files = store.filesToImport({ "Laptop (Linux).VuredUvarazTabs", "Office (Linux).VuredUvarazTabs",
        "_$_Ann_Desk (Linux).VuredUvarazTabs", "Bookmarks.plist" });

    EXPECT_THAT(files.value_or(std::vector<std::string> {}), ElementsAre("Laptop (Linux).VuredUvarazTabs"));
    // The answer leaves the table alone; the vanished device goes from the main loop.
    EXPECT_EQ(store.sharedTabs().size(), 2u);
    settle();
    EXPECT_EQ(store.sharedTabs().size(), 1u);
    // With nothing to import there is no list at all, rather than an empty one. The laptop is
    // missing now and goes with the next turn of the main loop.
    EXPECT_FALSE(store.filesToImport({ "Office (Linux).VuredUvarazTabs" }));
    settle();
    EXPECT_TRUE(store.sharedTabs().empty());
    advance(TabSession::kSharedTabsChangeDelay);
    // Both removals happened before the delay was waited out and are reported together.
    EXPECT_EQ(notices.posted.size(), 1u);
}

TEST_F(SharedTabsTest, RemovingADeviceWithItsFileDeletesTheNamedDocument)
{
    auto& user = sharingUser("ann", "Ann", UserType::custom, "_$_Ann_");
    auto& writer = *m_writers.back();
    auto& store = user.tabSession();
    store.setSharedTabs(sharedList({ { "https://a.example/", "A" } }), "Laptop (Linux)");

    // Given a device name, the deletion adds prefix and ending. The call with this device's full
    // file name adds the prefix only, so the ending is not doubled.
    store.removeSharedTabs("Laptop (Linux)", true);
    store.removeSharedTabs("Phone (Linux)", false);
    store.removeSharedTabs(store.sharedTabsFileName(), true);
    // A name with path separators must not reach the writer; the exact list of deletions below
    // would show it.
    store.removeSharedTabs("../../Documents/x", true);

    EXPECT_TRUE(store.sharedTabs().empty());
    EXPECT_THAT(writer.deletions,
        ElementsAre("_$_Ann_Laptop (Linux).VuredUvarazTabs", "_$_Ann_Office, Ann (Linux).VuredUvarazTabs"));
}

// Two devices of one user share a sync folder, each with its own data; a second user of the
// first device shares the folder too.
TEST_F(SharedTabsTest, TabsOpenedOnOneDeviceAppearOnTheUsersOtherDevice)
{
    FakeOpenPanes panes({ "1" });
    // The id keeps each device's data apart, while the name, shared by both of Ann's devices,
    // decides whose documents they exchange. No fake writer is set here, so the documents really
    // arrive in the shared folder.
    auto device = [this](std::string id, std::string name, std::string deviceName) -> User& {
        auto& user = makeUser(std::move(id), std::move(name), UserType::custom);
        enableSharing(user);
        user.settings().setValue(std::move(deviceName), "deviceName");
        // Creates the session now, since it takes part in the user's sync passes only once it
        // exists.
        user.tabSession();
        user.loginExclusively("W");
        return user;
    };
    auto& office = device("office", "Ann", "Office");
    auto& laptop = device("laptop", "Ann", "Laptop");
    // Has the same device name as Ann's office; only the user prefix and the name keep their
    // documents apart.
    auto& bob = device("bob", "Bob", "Office");
    std::vector<FakeTab> officeTabs { FakeTab("o", "https://office.example/", "At the office") };
    std::vector<FakeTab> laptopTabs { FakeTab("l", "https://laptop.example/", "On the road") };
    std::vector<FakeTab> bobTabs { FakeTab("b", "https://bob.example/", "Bob's") };
    office.tabSession().saveTabs("W", "1", pointers(officeTabs));
    laptop.tabSession().saveTabs("W", "1", pointers(laptopTabs));
    bob.tabSession().saveTabs("W", "1", pointers(bobTabs));

    // Leaves time for the four quiet seconds before the export and for the devices to pick up each
    // other's documents.
    advance(60);

    EXPECT_THAT(fileNames(m_cloudDocuments),
        ElementsAre("_$_Ann_Laptop, Ann (Linux).VuredUvarazTabs", "_$_Ann_Office, Ann (Linux).VuredUvarazTabs",
            "_$_Bob_Office, Bob (Linux).VuredUvarazTabs"));
    // The office sees the laptop but not its own document, and Bob's is left out too.
    EXPECT_EQ(office.tabSession().sharedTabs(),
        (TabSession::SharedTabs { { "Laptop, Ann (Linux)", sharedList({ { "https://laptop.example/", "On the road" } }) } }));
    EXPECT_EQ(laptop.tabSession().sharedTabs(),
        (TabSession::SharedTabs { { "Office, Ann (Linux)", sharedList({ { "https://office.example/", "At the office" } }) } }));
    EXPECT_TRUE(bob.tabSession().sharedTabs().empty());

    // The laptop's user goes: its document goes with it, and the office forgets the laptop.
    laptop.tabSession().removeSharedTabs(laptop.tabSession().sharedTabsFileName(), true);
    // Gives the office time to notice that the laptop's document is missing from the folder.
    advance(60);
    EXPECT_TRUE(office.tabSession().sharedTabs().empty());
}

} // namespace vu::test
