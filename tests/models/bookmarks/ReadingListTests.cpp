#include "BookmarksTestSupport.h"

#include "models/bookmarks/ReadingList.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/storage/PropertyList.h"
#include "platform/foundation/PropertyList.h"

namespace vu::test {

namespace {

    using platform::Value;
    using Folder = ReadingList::Folder;

    // Fixture for one user's list. Both accounts are members, so the lookup can hand out their
    // addresses for as long as the fixture lives.
    class ReadingListTest : public BookmarksTest {
    protected:
        ReadingListTest()
        {
            // The service chosen in the settings decides which recorder answers: pocket gets its
            // own, and any other value falls through to m_instapaper.
            ReadingListServiceAccount::setLookup(
                [this](User&, ReadingListServiceAccount::Service service) -> ReadingListServiceAccount* {
                    return service == ReadingListServiceAccount::Service::pocket ? &m_pocket : &m_instapaper;
                });
        }
        // The lookup captured this, so it must go before the fixture does, or a later test would
        // be handed accounts that no longer exist.
        ~ReadingListTest() override { ReadingListServiceAccount::setLookup(nullptr); }

        ReadingList& list() { return user().readingList(); }
        // Returns what addPage returns, which tells a new entry from a known one: true when the
        // page was inserted, false when an entry already held was updated or moved.
        bool add(std::string url, std::optional<std::string> title = std::nullopt, Folder folder = Folder::unread,
            std::optional<std::string> service = std::nullopt, std::optional<std::string> id = std::nullopt)
        {
            return list().addPage({ .url = std::move(url),
                .title = std::move(title),
                .folder = folder,
                .service = std::move(service),
                .id = std::move(id) });
        }
        // Reads the folder through itemAt in list order, so comparing the result checks membership
        // and order at once. Each entry must have a "url", since at() throws on a missing key.
        std::vector<std::string> urls(Folder folder)
        {
            std::vector<std::string> found;
            for (int index = 0; index < list().itemCount(folder); ++index)
                found.emplace_back(list().itemAt(index, folder)->at("url").stringValue());
            return found;
        }
        // In these tests 2 brings the calls to m_pocket and 1 to m_instapaper; with the setting
        // absent nothing is mirrored.
        void choose(int service) { user().settings().setValue(Value(service), "readingListService"); }

        RecordingServiceAccount m_pocket;
        RecordingServiceAccount m_instapaper;
    };

    TEST_F(ReadingListTest, AddsPagesAndUpdatesTheOnesItHolds)
    {
        EXPECT_TRUE(add("https://a.example/page", std::nullopt));
        // Without a title the host of the address stands in. "about:blank" has no host, so the
        // next page gets the localized "Unnamed" instead.
        EXPECT_EQ(list().itemAt(0, Folder::unread)->at("title").stringValue(), "a.example");
        EXPECT_TRUE(add("about:blank"));
        EXPECT_EQ(list().itemAt(1, Folder::unread)->at("title").stringValue(), localizedString("Unnamed"));
        // An address is required; this page is refused and leaves the two entries above as the
        // whole folder.
        EXPECT_FALSE(list().addPage({ .url = std::nullopt }));
        // Two entries make 0 and 1 the valid positions, so -1 and 2 test just outside both ends.
        for (int outside : { -1, 2 })
            EXPECT_FALSE(list().itemAt(outside, Folder::unread)) << outside;
        EXPECT_FALSE(list().itemAt(0, Folder::read)) << "nothing read yet";

        // Taken as a copy, so the update below cannot change what it is compared with.
        auto before = *list().itemAt(0, Folder::unread);
        // Moves the clock so that an update which wrongly dated the entry anew would show up as a
        // different date.
        advance(5);
        // The address is already in the unread folder, so only the title changes: position, date
        // and id stay.
        EXPECT_FALSE(add("https://a.example/page", "New title"));
        auto after = *list().itemAt(0, Folder::unread);
        EXPECT_EQ(after.at("title").stringValue(), "New title");
        EXPECT_EQ(after.at("date"), before.at("date"));
        EXPECT_EQ(after.at("id"), before.at("id"));
        EXPECT_FALSE(list().hasPendingChangeNotice()) << "no service, no notice";

        // Found in the read folder, it comes back to the end of the unread one, dated now.
        list().moveToFolder(0, Folder::unread, Folder::read);
        EXPECT_FALSE(add("https://a.example/page", std::nullopt, Folder::unread));
        EXPECT_EQ(urls(Folder::unread), (std::vector<std::string> { "about:blank", "https://a.example/page" }));
        EXPECT_EQ(list().itemAt(1, Folder::unread)->at("date"), Value(now()));

        // Without the lookup an id replaces the entry that holds it, inheriting what was not given.
        auto id = std::string(list().itemAt(1, Folder::unread)->at("id").stringValue());
        // Puts the entry into the read folder first, so the next call has to find the id in a
        // folder other than the one it adds to.
        list().moveToFolder(1, Folder::unread, Folder::read);
        // Counts as an insertion although the id was known: the old entry leaves the read folder
        // and the new one goes in at position 0, keeping the id and the title "New title" that the
        // call did not supply.
        EXPECT_TRUE(list().addPage(
            { .url = "https://a.example/other", .folder = Folder::unread, .id = id, .position = 0, .lookUp = false }));
        EXPECT_EQ(urls(Folder::read), std::vector<std::string> {});
        EXPECT_EQ(list().itemAt(0, Folder::unread)->at("title").stringValue(), "New title");
        EXPECT_EQ(list().itemAt(0, Folder::unread)->at("id").stringValue(), id);

        // The address belongs to the entry at 1 and the id to the entry at 0. Both are asked for
        // together, and the lower index is returned.
        auto found = list().findItem("about:blank", id);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->index, 0) << "either matches, the first entry wins";

        auto count = list().itemCount(Folder::unread);
        // The position equal to the count is the one to watch: an update there must not append an
        // entry.
        for (int position : { -1, count })
            list().updateItem(position, Folder::unread, platform::Dictionary { { "url", Value("https://no.example/") } });
        EXPECT_EQ(list().itemCount(Folder::unread), count) << "positions outside change nothing";
        EXPECT_FALSE(list().findItem("https://no.example/", std::nullopt));
    }

    TEST_F(ReadingListTest, TheCollectionEditorAddsDeletesAndReordersButNeverEditsAnEntry)
    {
        EXPECT_TRUE(list().allowsAdding());
        EXPECT_FALSE(list().allowsEditing());
        EXPECT_TRUE(list().allowsDeleting());
        EXPECT_TRUE(list().allowsReordering());
    }

    TEST_F(ReadingListTest, TheReadFolderKeepsItsLimitAndTheUnreadOneIsNeverTrimmed)
    {
        // With a limit of 2, marking pages 1, 2 and 3 as read pushes out page 1, the one that was
        // read first, and leaves 2 and 3.
        user().settings().setValue(Value(2), "readingListMaxNumberReadItems");
        for (auto page : { "https://1.example/", "https://2.example/", "https://3.example/", "https://4.example/" })
            add(page);
        // Each marked entry leaves the unread folder, so position 0 is the next page every time.
        for (int count = 0; count < 3; ++count)
            list().markAsRead(list().itemAt(0, Folder::unread)->at("id").stringValue());
        EXPECT_EQ(urls(Folder::read), (std::vector<std::string> { "https://2.example/", "https://3.example/" }));
        EXPECT_EQ(urls(Folder::unread), (std::vector<std::string> { "https://4.example/" }));

        // A moved entry joins the end of its new folder, which is why page 2 follows page 4.
        list().moveToFolder(0, Folder::read, Folder::unread);
        EXPECT_EQ(urls(Folder::unread), (std::vector<std::string> { "https://4.example/", "https://2.example/" }));

        // Zero and a null value both mean no limit. In the first round the read folder starts with
        // page 3 alone and gains 4 and 2, making 3 entries, where the earlier limit would have
        // left 2. The second round finds pages 5 and 6 already unread, updates them, and then
        // marks them as read.
        for (auto limit : { Value(0), Value() }) {
            user().settings().setValue(limit, "readingListMaxNumberReadItems");
            add("https://5.example/");
            add("https://6.example/");
            list().markAsRead(list().itemAt(0, Folder::unread)->at("id").stringValue());
            list().markAsRead(list().itemAt(0, Folder::unread)->at("id").stringValue());
            EXPECT_GE(list().itemCount(Folder::read), 3) << "no limit";
        }
    }

    TEST_F(ReadingListTest, MirrorsChangesToTheChosenService)
    {
        // One local entry and one for each service, added while no service is chosen, so that the
        // later calls show which of them the chosen service hears about.
        add("https://local.example/");
        add("https://pocket.example/", "P", Folder::unread, std::string(ReadingList::kPocketMarker), "p1");
        add("https://paper.example/", "I", Folder::unread, std::string(ReadingList::kInstapaperMarker), "i1");
        EXPECT_TRUE(m_pocket.calls.empty()) << "no service chosen";

        choose(2);
        // Cleared after the choice, so the expected calls start with the first change below.
        m_pocket.calls.clear();
        // Each of the six changes ends in one "sync". Marking p1 sends "read p1" before it, while
        // marking i1 sends nothing more because that entry belongs to the other service.
        list().markAsRead("p1");
        list().markAsRead("i1");
        // Names neither service nor id. The page is found in the read folder by its address, moves
        // back, and is reported as "unread p1" from what the entry itself holds.
        add("https://pocket.example/", std::nullopt, Folder::unread);
        list().removeItemWithId("p1", Folder::unread);
        // Position 0 is the local entry, since p1 came back at the end of the folder and has just
        // been removed.
        list().removeItem(0, Folder::unread, true);
        add("https://new.example/", "New");
        EXPECT_EQ(m_pocket.calls,
            (std::vector<std::string> { "read p1", "sync", "sync", "unread p1", "sync", "delete p1", "sync", "sync",
                "add https://new.example/ New", "sync" }))
            << "an entry of the other service and a deleted local entry send nothing, but the sync runs";
        EXPECT_TRUE(m_instapaper.calls.empty());

        choose(1);
        m_instapaper.calls.clear();
        // The login state is looked at when a change is sent, so switching it here affects the
        // very next call without choosing the service again.
        m_instapaper.loggedIn = false;
        list().markAsRead(list().itemAt(0, Folder::unread)->at("id").stringValue());
        EXPECT_TRUE(m_instapaper.calls.empty()) << "nothing for an account that is not logged in";
        m_instapaper.loggedIn = true;
        // With no entry and no operation to report, what remains is the sync itself.
        list().syncWithService(std::nullopt, Folder::unread, ReadingListSyncOperation::none);
        EXPECT_EQ(m_instapaper.calls, (std::vector<std::string> { "sync" }));
    }

    TEST_F(ReadingListTest, AnnouncesChangesOnceTwoSecondsAfterTheFirst)
    {
        // Starts listening before the first change, so a notice sent too early would be counted as
        // well.
        PostedNotices notices(ReadingList::kReadingListHasChanged);
        add("https://a.example/");
        // The three updates give the entry a service, which a change needs before it asks for a
        // notice. They fall at the same moment and share one notice.
        for (auto title : { "one", "two", "three" })
            add("https://a.example/", std::string(title), Folder::unread, "pkt");
        // 1.9 and then 0.2 seconds step across the two-second mark, first just short of it and
        // then to 2.1.
        advance(1.9);
        EXPECT_TRUE(notices.posted.empty());
        advance(0.2);
        EXPECT_EQ(notices.posted.size(), 1u);
    }

    TEST_F(ReadingListTest, ExportsAndImportsItsExchangeForm)
    {
        add("https://a.example/", "A");
        add("https://b.example/", "B", Folder::read);
        // Exported before anything else changes, this snapshot of A unread and B read serves every
        // import below.
        auto exported = *list().exportData();
        auto value = platform::parsePropertyList(exported);
        ASSERT_TRUE(value);
        // The exported form is an array of folders, the unread one first, each with its entries
        // under "childs". An entry's id travels as "bookmarkID", and "id" is absent.
        const auto& first = (*value)[0]["childs"][0];
        EXPECT_TRUE(first["id"].isNull());
        EXPECT_EQ(first["bookmarkID"], list().itemAt(0, Folder::unread)->at("id"));

        // Adding back the list's own export matches the entries it holds, so both folders keep one
        // entry instead of two.
        ASSERT_TRUE(list().importItems(&exported, "ReadingList.plist", true));
        EXPECT_EQ(list().itemCount(Folder::unread), 1) << "the entries update themselves";
        EXPECT_EQ(list().itemCount(Folder::read), 1);

        struct Case {
            std::string name;
            platform::Data data;
        };
        // A well-formed property list with one folder where two are needed.
        auto one = *platform::serializePropertyList(
            Value(platform::Array { Value(platform::Dictionary { { "childs", Value(platform::Array {}) } }) }));
        // Builds two folders with a sound, empty first one, so a refusal can only come from the
        // second folder passed in.
        auto folders = [](Value second) {
            return *platform::serializePropertyList(Value(platform::Array {
                Value(platform::Dictionary { { "childs", Value(platform::Array {}) } }), std::move(second) }));
        };
        // In order: a good export under another file's name, bytes that are no property list, a
        // single folder, a second folder without "childs", and a second folder that is a string.
        std::vector<Case> refused { { "Bookmarks.plist", exported }, { "reading.plist", { 1, 2, 3 } },
            { "reading.plist", one }, { "reading.plist", folders(Value(platform::Dictionary { { "title", Value("Read") } })) },
            { "reading.plist", folders(Value("Read")) } };
        for (auto& test : refused) {
            // Asks for replacement, the mode with most to lose: if a refused file were noticed
            // only after the old entries were dropped, the count below would not be 1.
            EXPECT_FALSE(list().importItems(&test.data, test.name, false)) << test.name;
            EXPECT_EQ(list().itemCount(Folder::unread), 1);
        }
        EXPECT_FALSE(list().importItems(nullptr, "ReadingList.plist", false));
        EXPECT_EQ(list().itemCount(Folder::unread), 1);

        // Page C is missing from the export, so its fate tells the two modes apart: kept by
        // adding, dropped by replacing.
        add("https://c.example/", "C");
        ASSERT_TRUE(list().importItems(&exported, "", true));
        EXPECT_EQ(urls(Folder::unread), (std::vector<std::string> { "https://a.example/", "https://c.example/" }))
            << "adding keeps the rest";
        ASSERT_TRUE(list().importItems(&exported, "", false));
        EXPECT_EQ(urls(Folder::unread), (std::vector<std::string> { "https://a.example/" }))
            << "replacing drops the rest";
    }

    TEST_F(ReadingListTest, SyncsWithICloudWhenTheUserAsksForIt)
    {
        EXPECT_EQ(list().iCloudSyncMode(), iCloudSyncModeType::off);
        // The wish is stored at once as 1, but the mode reported stays off until "iCloudEnabled"
        // is set too. Reading the stored setting alone would therefore give the wrong answer.
        list().setICloudSyncMode(iCloudSyncModeType::on);
        EXPECT_EQ(user().settings().valueForKey("iCloudSyncReadingList"), Value(1));
        EXPECT_EQ(list().iCloudSyncMode(), iCloudSyncModeType::off) << "not while iCloud is off";
        user().settings().setValue(Value(true), "iCloudEnabled");
        EXPECT_EQ(list().iCloudSyncMode(), iCloudSyncModeType::on);
        EXPECT_EQ(list().iCloudFileName(), "ReadingList.plist");
    }

    TEST_F(ReadingListTest, MigratesTheLegacyFileAndRepairsItsFolders)
    {
        // The unread folder has one entry with a "bookmarkID" and one with no id at all; the
        // second folder's "childs" is a string instead of an array.
        platform::Array legacy {
            Value(platform::Dictionary { { "childs",
                Value(platform::Array { Value(platform::Dictionary {
                                            { "url", Value("https://x.example/") }, { "bookmarkID", Value("old") } }),
                    Value(platform::Dictionary { { "url", Value("https://y.example/") } }) }) } }),
            Value(platform::Dictionary { { "childs", Value("broken") } })
        };
        // Must be written before the first call of list() in this test, because the migration has
        // already taken place when that call returns.
        ASSERT_TRUE(platform::writePropertyListFile(*user().folder() / ReadingList::kLegacyFileName, Value(legacy)));
        auto& store = list();
        EXPECT_FALSE(std::filesystem::exists(*user().folder() / ReadingList::kLegacyFileName));
        // The old "bookmarkID" becomes the id, so references to the entry survive. The entry
        // without one is given a new id of 36 characters.
        EXPECT_EQ(store.itemAt(0, Folder::unread)->at("id").stringValue(), "old");
        EXPECT_EQ(store.itemAt(1, Folder::unread)->at("id").stringValue().size(), 36u);
        // The broken folder reads as empty rather than failing, and ensureFolders() then puts a
        // real array in its place.
        EXPECT_EQ(store.itemCount(Folder::read), 0);
        store.ensureFolders();
        EXPECT_TRUE(store.items()[1]["childs"].array());
        // Neither migrated entry has a service, and that gives no value at all, not an empty list.
        EXPECT_EQ(store.itemsOfService("pkt", Folder::unread), std::nullopt);
    }

} // namespace

} // namespace vu::test

namespace vu::test {

namespace {

    using Folder = ReadingList::Folder;

    // Two users' lists given the same entries: one takes a service's list change by change, the
    // other as one merge.
    class ServiceMergeTest : public BookmarksTest {
    protected:
        ServiceMergeTest()
        {
            // Decides by owner and ignores the service, so each list's calls are recorded apart
            // and can be compared afterwards.
            ReadingListServiceAccount::setLookup([this](User& owner, ReadingListServiceAccount::Service) {
                return &owner == m_users.front().get() ? &m_oneByOne : &m_merged;
            });
            // The order matters: the lookup takes the first user as the one whose changes are made
            // singly.
            makeUser("one");
            makeUser("merged");
        }
        ~ServiceMergeTest() override { ReadingListServiceAccount::setLookup(nullptr); }

        // Title and date are fixed, so both lists start with equal entries. The "service" key is
        // left out for a local page, not stored empty.
        static platform::Dictionary entry(
            std::string id, std::string url, std::optional<std::string> service = std::nullopt)
        {
            platform::Dictionary record { { "id", platform::Value(std::move(id)) },
                { "url", platform::Value(std::move(url)) }, { "title", platform::Value("Local") },
                { "date", platform::Value(0.0) } };
            if (service)
                record.emplace("service", platform::Value(*service));
            return record;
        }

        RecordingServiceAccount m_oneByOne;
        RecordingServiceAccount m_merged;
    };

} // namespace

// Uses the single changes as the yardstick for the merge: entries, their order and the calls sent
// to the service must all agree.
TEST_F(ServiceMergeTest, AMergeEndsAsTheSameChangesOneByOneWouldAndMirrorsTheSame)
{
    using Change = ReadingList::ServiceChange;
    // The summary is built from id before id is moved into the page. Braced initializers run in
    // the order written, so the two must not change places.
    auto page = [](std::string id, std::string url, Folder folder, std::optional<std::string> title = std::nullopt) {
        return Change { .page = { .url = std::move(url),
                            .title = std::move(title),
                            .summary = "S " + id,
                            .folder = folder,
                            .service = std::string("pkt"),
                            .id = std::move(id),
                            .lookUp = true } };
    };
    auto removal = [](std::string id) { return Change { .page = { .id = std::move(id) }, .isRemoval = true }; };
    // The order is part of the test, as later changes rely on earlier ones: removal("9") works
    // only after the local page has taken on id 9, and page 32 is found by the address that page
    // 30 brought in.
    const std::vector<Change> changes {
        page("1", "https://one.example", Folder::read, "Read at the service"), // known by id, moves
        page("9", "https://local.example", Folder::unread), // a local page, stamped with the service id
        page("9", "https://local.example", Folder::read), // the same again: found by its service id now
        page("20", "https://both.example", Folder::unread), // the address in the read folder, the id nowhere
        removal("2"), // removed from the read folder
        removal("9"), // the local page by its service id
        removal("404"), removal(""), page("30", "https://new.example", Folder::unread, "New"),
        page("31", "https://new-read.example", Folder::read),
        page("32", "https://new.example", Folder::read), // the page just added, by its address
        Change { .page = { .folder = Folder::unread, .id = std::string("40"), .lookUp = true } }, // no address
    };
    for (auto& owner : m_users) {
        owner->settings().setValue(platform::Value(std::int64_t(2)), "readingListService");
        // The read folder starts with three entries, exactly at this limit, so pages moving into
        // it put the trimming to work.
        owner->settings().setValue(platform::Value(std::int64_t(3)), "readingListMaxNumberReadItems");
        auto& list = owner->readingList();
        list.insertItem(entry("1", "https://one.example", "pkt"), Folder::unread, 0, true);
        list.insertItem(entry("L", "https://local.example"), Folder::unread, 0, true);
        list.insertItem(entry("2", "https://two.example", "pkt"), Folder::read, 0, true);
        list.insertItem(entry("B", "https://both.example", "pkt"), Folder::read, 0, true);
        list.insertItem(entry("3", "https://three.example", "pkt"), Folder::read, 0, true);
    }
    // Both ways of applying the changes run at this one moment, so the dates they write can be
    // compared for equality.
    advance(10);
    auto& oneByOne = m_users[0]->readingList();
    for (auto change : changes) {
        // A removal carries just an id and goes through removeServiceItem; everything else goes
        // through addPage, even the page without an address.
        if (change.isRemoval)
            oneByOne.removeServiceItem(*change.page.id);
        else
            oneByOne.addPage(change.page);
    }
    auto& merged = m_users[1]->readingList();
    merged.mergeServiceChanges(changes);

    for (auto folder : { Folder::unread, Folder::read }) {
        // Stops the test on a difference, since the loop below dereferences the same index in both
        // lists.
        ASSERT_EQ(merged.itemCount(folder), oneByOne.itemCount(folder));
        for (int index = 0; index < merged.itemCount(folder); ++index)
            EXPECT_EQ(*merged.itemAt(index, folder), *oneByOne.itemAt(index, folder)) << index;
    }
    // Compares the calls in sequence, so a merge that sent the right ones in another order would
    // fail too.
    EXPECT_EQ(m_merged.calls, m_oneByOne.calls);
    EXPECT_EQ(merged.itemCount(Folder::read), 3) << "the read folder keeps its limit";
    EXPECT_TRUE(merged.hasPendingChangeNotice());
    EXPECT_NE(std::find(m_merged.calls.begin(), m_merged.calls.end(), "delete 9"), m_merged.calls.end())
        << "the local page's removal goes out by its service id";
}

} // namespace vu::test
