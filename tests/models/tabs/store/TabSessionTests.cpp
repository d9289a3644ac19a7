/*
 * Checks one user's tab store: the lists of panes and named groups, the state files beside them,
 * delayed saves, notices and the tidy-up of files. Tests fill the store with whole tabs through
 * saveTabs or with bare records through appendTab, then move the clock past the save delay and,
 * where files should go, past the tidy-up delay as well. The result is compared with the property
 * lists on disk or with a second store that reopen starts on the same folder. Several tests delete
 * a file behind the store's back, so that its return proves a write.
 */
#include "TabsTestSupport.h"

#include "platform/foundation/FileSystem.h"
#include "support/BusyWorkers.h"

#include <algorithm>
#include <fmt/format.h>
#include <functional>
#include <numeric>
#include <gmock/gmock.h>
#include <sys/stat.h>

namespace vu::test {

namespace {

    using ::testing::ElementsAre;
    using ::testing::IsEmpty;

    class TabSessionTest : public TabsTest {
    protected:
        TabSessionTest()
            : m_user(makeUser())
        {
        }

        TabSession& store() { return m_user.tabSession(); }
        std::filesystem::path file(std::string_view name) const { return sessionFolder(m_user) / name; }
        bool exists(std::string_view name) const { return std::filesystem::exists(file(name)); }
        // When the file yields no value, an empty Value stands in, so a comparison fails in the
        // test instead of an empty optional being dereferenced.
        platform::Value stored(std::string_view name) const
        {
            auto value = platform::readPropertyListFile(file(name));
            return value ? *value : platform::Value();
        }

        User& m_user;
    };

    // The flags are written only when set. A missing key means false, which is also the form the
    // store gives its own records.
    platform::Dictionary tabRecord(std::string_view id, bool active = false, bool pinned = false)
    {
        platform::Dictionary record { { "id", id }, { "url", fmt::format("https://{}.example/", id) }, { "title", id } };
        if (active)
            record.emplace("active", true);
        if (pinned)
            record.emplace("pinned", true);
        return record;
    }

    // "a" for a plain tab, "a*" for the active one, "a^" for a pinned one.
    platform::Dictionary recordFromText(std::string_view text)
    {
        // Only the last character is looked at, so a text carries one mark at most: "b*" gives the
        // active tab b, while "b*^" would give a pinned tab with the id "b*".
        bool pinned = text.ends_with('^');
        bool active = text.ends_with('*');
        if (pinned || active)
            text.remove_suffix(1);
        return tabRecord(text, active, pinned);
    }

    // A missing list and an empty one both come out as no texts, so a test that must tell them
    // apart has to compare the optional itself. A tab that is active and pinned reads "a*^".
    std::vector<std::string> textsOf(const std::optional<platform::Array>& list)
    {
        std::vector<std::string> texts;
        for (const auto& record : list.value_or(platform::Array {})) {
            auto text = std::string(record["id"].stringValue());
            if (record["active"].boolValue())
                text += "*";
            if (record["pinned"].boolValue())
                text += "^";
            texts.push_back(text);
        }
        return texts;
    }

} // namespace

TEST_F(TabSessionTest, APanesTabsComeBackWithTheirStatesAfterARestart)
{
    std::vector<FakeTab> tabs { FakeTab("A", "https://a.example/", "Page A"), FakeTab("B", "https://b.example/x", "B"),
        FakeTab("C") };
    tabs[0].state = bytes("back and forward of A");
    tabs[1].active = true;
    tabs[1].pinned = true;
    tabs[2].isPrivateTab = true;
    store().saveTabs("S1", "1", pointers(tabs));

    // The sessions file waits for the timer, so a store opened before this point would not find
    // the pane.
    advance(TabSession::kSaveDelay);
    auto restarted = reopen(m_user);
    // The last argument asks for the states too: each is read from the tab's file and put into the
    // record under "state".
    auto restored = restarted->tabs("S1", "1", "", false, true);

    // Array equality also proves which keys are absent: B has no "state" because none was saved
    // for it, and flags that are off are left out. C was built from an id alone and still gets a
    // url and an empty title.
    platform::Array expected {
        platform::Dictionary { { "id", "A" }, { "url", "https://a.example/" }, { "title", "Page A" },
            { "state", bytes("back and forward of A") } },
        platform::Dictionary { { "id", "B" }, { "url", "https://b.example/x" }, { "title", "B" }, { "active", true },
            { "pinned", true } },
        platform::Dictionary { { "id", "C" }, { "url", "about:blank?empty" }, { "title", "" }, { "private", true } },
    };
    EXPECT_EQ(restored, expected);
    // The state lives in its own file, never in the sessions file.
    EXPECT_EQ(stored("sessions.plist")["S1"]["1"]["tabs"][0]["state"], platform::Value());
}

TEST_F(TabSessionTest, ABurstOfChangesIsWrittenOnceASecondAfterTheFirst)
{
    store().appendTab("S1", "1", "", false, tabRecord("a"));
    advance(0.5);
    // The second change comes at 0.5 s and must not restart the timer. Nothing is on disk at 0.9
    // s, and at 1.0 s, one second after the first change, both tabs are.
    store().appendTab("S1", "1", "", false, tabRecord("b"));
    advance(0.4);
    EXPECT_FALSE(exists("sessions.plist"));

    advance(0.1);
    EXPECT_EQ(stored("sessions.plist")["S1"]["1"]["tabs"].size(), 2u);
    EXPECT_FALSE(store().hasPendingSave());
}

TEST_F(TabSessionTest, TabListEditsChangeTheListOfTheStandardAndOfANamedGroup)
{
    // One edit with its outcome. Every case starts from the list a, b*, c, d^ and is run on the
    // standard list and on a named group.
    struct Case {
        std::string name;
        std::function<void(TabSession&, std::string_view group)> edit;
        std::vector<std::string> expected;
        // Whether a save is scheduled, which is not the same as whether the list differs: moving
        // from a place outside the list leaves it alone but still counts, while removing past the
        // end does not.
        bool countsAsChange;
    };
    auto edit = [](auto operation) { return operation; };
    // The last two arguments of removeTabs are the one place to remove and the one place to keep;
    // with neither given, only pinned tabs stay. A move takes the tab out before it counts the
    // target: from 0 to 2, a leaves b, c, d and goes in before d. A target of 9 or -1 puts the tab
    // last. Activating a place past the end still clears the old active flag.
    const std::vector<Case> cases {
        { "append", edit([](TabSession& s, std::string_view g) { s.appendTab("S1", "1", g, false, tabRecord("e")); }),
            { "a", "b*", "c", "d^", "e" }, true },
        { "remove one", edit([](TabSession& s, std::string_view g) { s.removeTabs("S1", "1", g, false, 1, {}); }),
            { "a", "c", "d^" }, true },
        { "remove past the end",
            edit([](TabSession& s, std::string_view g) { s.removeTabs("S1", "1", g, false, 9, {}); }),
            { "a", "b*", "c", "d^" }, false },
        { "remove all but one and the pinned", edit([](TabSession& s, std::string_view g) { s.removeTabs("S1", "1", g, false, {}, 2); }),
            { "c", "d^" }, true },
        { "remove all unpinned", edit([](TabSession& s, std::string_view g) { s.removeTabs("S1", "1", g, false, {}, {}); }),
            { "d^" }, true },
        { "move forward", edit([](TabSession& s, std::string_view g) { s.moveTab("S1", "1", g, false, 0, 2); }),
            { "b*", "c", "a", "d^" }, true },
        { "move past the end", edit([](TabSession& s, std::string_view g) { s.moveTab("S1", "1", g, false, 1, 9); }),
            { "a", "c", "d^", "b*" }, true },
        { "move to a negative place",
            edit([](TabSession& s, std::string_view g) { s.moveTab("S1", "1", g, false, 1, -1); }),
            { "a", "c", "d^", "b*" }, true },
        { "move from outside", edit([](TabSession& s, std::string_view g) { s.moveTab("S1", "1", g, false, 9, 0); }),
            { "a", "b*", "c", "d^" }, true },
        { "activate", edit([](TabSession& s, std::string_view g) { s.setActiveTab("S1", "1", g, false, 2); }),
            { "a", "b", "c*", "d^" }, true },
        { "activate past the end",
            edit([](TabSession& s, std::string_view g) { s.setActiveTab("S1", "1", g, false, 9); }),
            { "a", "b", "c", "d^" }, true },
        { "pin", edit([](TabSession& s, std::string_view g) { s.setTabPinned("S1", "1", g, false, 0, true); }),
            { "a^", "b*", "c", "d^" }, true },
        { "unpin", edit([](TabSession& s, std::string_view g) { s.setTabPinned("S1", "1", g, false, 3, false); }),
            { "a", "b*", "c", "d" }, true },
        { "pin past the end",
            edit([](TabSession& s, std::string_view g) { s.setTabPinned("S1", "1", g, false, 9, true); }),
            { "a", "b*", "c", "d^" }, false },
        { "remove by id", edit([](TabSession& s, std::string_view g) { s.removeTabWithId("S1", "1", g, false, "c"); }),
            { "a", "b*", "d^" }, true },
        { "remove an unknown id",
            edit([](TabSession& s, std::string_view g) { s.removeTabWithId("S1", "1", g, false, "x"); }),
            { "a", "b*", "c", "d^" }, false },
    };

    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // The new store reads what the previous case left on disk, so tabs and groups are emptied
        // before the list is built.
        auto session = reopen(m_user);
        session->closeAllTabs();
        // Closing all tabs leaves the groups themselves standing, so they are cleared separately.
        session->mutableTabGroups().clear();
        auto group = session->addGroup("G");
        for (auto name : { "a", "b*", "c", "d^" }) {
            session->appendTab("S1", "1", "", true, recordFromText(name));
            session->appendTab("S1", "1", group, true, recordFromText(name));
        }
        advance(TabSession::kSaveDelay);
        // The filling has been saved by now. With the file gone, only a write caused by the edit
        // under test can bring it back, and notices are likewise counted from here on.
        std::filesystem::remove(file("groups.plist"));
        Notices notices(TabSession::kTabGroupHasChangedNotification);

        // The pane has no group set, so an empty group id reaches its standard list, the same one
        // the next line reads by passing true.
        test.edit(*session, "");
        EXPECT_EQ(textsOf(session->tabs("S1", "1", "", true, false)), test.expected);
        // Checked before the group is edited, so the answer belongs to the edit of the standard
        // list alone.
        EXPECT_EQ(session->hasPendingSave(), test.countsAsChange);

        test.edit(*session, group);
        // The same edit on the group's list must end in the same order and flags.
        EXPECT_EQ(textsOf(session->tabs("S1", "1", group, false, false)), test.expected);
        // A named group's file is written with the next save, as the sessions' is, and its pane
        // hears of it a second later.
        EXPECT_FALSE(exists("groups.plist"));
        advance(TabSession::kSaveDelay);
        EXPECT_EQ(exists("groups.plist"), test.countsAsChange);
        advance(TabSession::kGroupChangeDelay);
        EXPECT_EQ(notices.posted.size(), test.countsAsChange ? 1u : 0u);
    }
}

TEST_F(TabSessionTest, AWritingCallWithoutBrowserIdStoresUnderTheMainPaneAndSaysSo)
{
    ::testing::internal::CaptureStdout();
    store().appendTab("S1", std::nullopt, "", false, tabRecord("a"));
    store().setSessionGroup("S1", std::nullopt, "");
    // Reading without a browser id also falls back to the main pane but prints nothing, so the
    // output below holds two lines for the two writing calls.
    auto read = store().tabs("S1", std::nullopt, "", false, false);
    auto output = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(output, "browserId == nil!!!!!!!!!!\nbrowserId == nil!!!!!!!!!!\n");
    EXPECT_EQ(idsOf(read), std::vector<std::string> { "a" });
    // The main pane is the one with browser id "1": the tab stored without an id is found there.
    EXPECT_EQ(idsOf(store().tabs("S1", "1", "", false, false)), std::vector<std::string> { "a" });
    // A window without id is kept under "unknown".
    store().appendTab(std::nullopt, "2", "", false, tabRecord("b"));
    EXPECT_TRUE(store().sessions().contains("unknown"));
}

TEST_F(TabSessionTest, AWindowKeepsTwoBrowserIdsAndRemovingAPaneAlwaysSaves)
{
    for (auto browser : { "1", "2", "3" })
        store().setSessionGroup("S1", browser, "");
    advance(TabSession::kSaveDelay);

    // The third browser id finds the window full and is not kept, neither in the list of ids nor
    // in the stored window.
    EXPECT_THAT(store().browserIds("S1").value_or(std::vector<std::string> {}), ElementsAre("1", "2"));
    EXPECT_EQ(store().sessions().at("S1").size(), 2u);
    EXPECT_FALSE(store().browserIds("S2"));

    // Without a window id there is nothing to remove and no save is scheduled, whereas an unknown
    // pane of a known window schedules one.
    store().removeSession(std::nullopt, "1");
    EXPECT_FALSE(store().hasPendingSave());
    store().removeSession("S1", "9");
    EXPECT_TRUE(store().hasPendingSave());
    store().removeSession("S1", "2");
    EXPECT_THAT(store().browserIds("S1").value_or(std::vector<std::string> {}), ElementsAre("1"));
    // Leaving out the browser id removes the whole window, with the pane that was still in it.
    store().removeSession("S1", std::nullopt);
    EXPECT_FALSE(store().sessions().contains("S1"));
}

TEST_F(TabSessionTest, ClosingPrivateTabsTakesThemFromEveryPaneAndGroup)
{
    auto privateRecord = [](std::string_view id) {
        auto record = tabRecord(id);
        // The flag is a text here, not the boolean that a saved tab writes; closing must recognise
        // this form as well.
        record.emplace("private", "true");
        return record;
    };
    auto group = store().addGroup("G");
    store().appendTab("S1", "1", "", false, tabRecord("a"));
    store().appendTab("S1", "1", "", false, privateRecord("p1"));
    store().appendTab("S2", "2", "", false, privateRecord("p2"));
    store().appendTab("S1", "1", group, false, privateRecord("p3"));
    store().appendTab("S1", "1", group, false, tabRecord("g"));
    Notices closed(TabSession::kTabsWereClosedNotification);

    store().closePrivateTabs();
    // The second call finds nothing private and still posts its notice, with an empty list of ids.
    store().closePrivateTabs();

    ASSERT_EQ(closed.posted.size(), 2u);
    // The ids of all windows and groups come in one notice, those from the panes' own lists ahead
    // of those from groups.
    EXPECT_THAT(closedIds(closed.posted[0]), ElementsAre("p1", "p2", "p3"));
    EXPECT_THAT(closedIds(closed.posted[1]), IsEmpty());
    EXPECT_THAT(idsOf(store().tabs("S1", "1", "", true, false)), ElementsAre("a"));
    EXPECT_THAT(idsOf(store().tabs("S2", "2", "", true, false)), IsEmpty());
    EXPECT_THAT(idsOf(store().tabs("S1", "1", group, false, false)), ElementsAre("g"));
    // The clock has not been moved since the close, so the group's list must have reached the disk
    // without the save timer.
    EXPECT_THAT(idsOf(reopen(m_user)->tabs("S1", "1", group, false, false)), ElementsAre("g"));
}

TEST_F(TabSessionTest, ClosingAllTabsReachesTheDiskAndTheTidyUpRemovesTheirFiles)
{
    std::vector<FakeTab> tabs { FakeTab("A", "https://a.example/"), FakeTab("B", "https://b.example/") };
    for (auto& tab : tabs)
        tab.state = bytes("state");
    store().saveTabs("S1", "1", pointers(tabs));
    auto group = store().addGroup("G");
    // One full round of save and tidy-up runs while the records exist, which shows that the states
    // survive it and that their later loss comes from closing the tabs.
    advance(TabSession::kSaveDelay + TabSession::kTidyUpDelay);
    ASSERT_TRUE(exists("A.state"));
    Notices closed(TabSession::kTabsWereClosedNotification);

    store().closeAllTabs();

    ASSERT_EQ(closed.posted.size(), 1u);
    EXPECT_THAT(closedIds(closed.posted[0]), ElementsAre("A", "B"));
    EXPECT_EQ(store().tabGroups().size(), 1u);
    advance(TabSession::kSaveDelay);
    // The file stays and holds an empty dictionary, so the next start reads it as having no
    // windows.
    EXPECT_EQ(stored("sessions.plist"), platform::Value(platform::Dictionary {}));
    advance(TabSession::kTidyUpDelay);
    EXPECT_THAT(fileNames(sessionFolder(m_user)), ElementsAre("groups.plist", "sessions.plist"));
    // The group outlives the close and answers with an empty list, not a missing one.
    EXPECT_EQ(store().tabs("S1", "1", group, false, false), platform::Array {});
}

TEST_F(TabSessionTest, AStoreThatStartsWithoutRecordsKeepsTheTabFiles)
{
    std::filesystem::create_directories(sessionFolder(m_user));
    ASSERT_TRUE(writeFile(file("A.state"), "state"));
    ASSERT_TRUE(writeFile(file("A.jpg"), "picture"));

    // Removing an unknown window changes no record but starts a save, and with it the tidy-up.
    // This store has had no records at all, so it must not take the files for those of closed
    // tabs. After closeAllTabs, in the test above, an equally empty list does let them go.
    store().removeSession("S1", std::nullopt);
    advance(TabSession::kSaveDelay + TabSession::kTidyUpDelay);

    EXPECT_TRUE(exists("A.state"));
    EXPECT_TRUE(exists("A.jpg"));
}

TEST_F(TabSessionTest, TheTidyUpRemovesTheFilesOfTabsNoRecordNames)
{
    std::vector<FakeTab> tabs { FakeTab("A"), FakeTab("B") };
    for (auto& tab : tabs)
        tab.state = bytes("state");
    store().saveTabs("S1", "1", pointers(tabs));
    auto group = store().addGroup("G");
    // B is now named by two lists, the pane's own and the group's, and has one state file for
    // both.
    store().appendTab("S1", "1", group, false, tabRecord("B"));
    ASSERT_TRUE(writeFile(file("notes.txt"), "kept"));
    advance(TabSession::kSaveDelay + TabSession::kTidyUpDelay);
    // A first tidy-up with both records in place takes nothing.
    EXPECT_TRUE(exists("A.state"));

    store().removeTabWithId("S1", "1", "", false, "A");
    store().removeTabWithId("S1", "1", "", false, "B");
    advance(TabSession::kSaveDelay + TabSession::kTidyUpDelay);

    // A is named nowhere any more and loses its file. B is gone from the pane but still in the
    // group, so its file stays, as does a file that does not belong to a tab.
    EXPECT_THAT(fileNames(sessionFolder(m_user)), ElementsAre("B.state", "groups.plist", "notes.txt", "sessions.plist"));
}

TEST_F(TabSessionTest, APaneWhoseGroupWasDeletedShowsAndSavesItsOwnTabs)
{
    auto group = store().addGroup("G");
    store().appendTab("S1", "1", "", false, tabRecord("own"));
    store().setSessionGroup("S1", "1", group);
    // The group goes without the pane being told, so the pane's record still holds the id of a
    // group that no longer exists.
    store().mutableTabGroups().clear();
    store().saveGroups();

    // An id that matches no group is treated as no group: the pane falls back to its own list, and
    // there is no group title to show.
    EXPECT_THAT(idsOf(store().tabs("S1", "1", "", false, false)), ElementsAre("own"));
    EXPECT_FALSE(store().currentGroupTitle("S1", "1", ""));

    std::vector<FakeTab> shown { FakeTab("own"), FakeTab("new") };
    // Writing must fall back in the same way as reading, or the tabs would go to a list that
    // nothing shows.
    store().saveTabs("S1", "1", pointers(shown));
    FakeTab added("added");
    store().addTab("S1", "1", added, false);
    EXPECT_THAT(idsOf(store().tabs("S1", "1", "", true, false)), ElementsAre("own", "new", "added"));
}

TEST_F(TabSessionTest, AFileThatDoesNotReadIsKeptAsideAndTheStoreStartsWithoutIt)
{
    struct Case {
        std::string name;
        std::string file;
        // Empty stands for a file that parses but holds a text where a dictionary or an array
        // belongs; any other content is written as it is and does not parse.
        std::string content;
    };
    const std::vector<Case> cases {
        { "broken sessions", "sessions.plist", "bplist00 broken" },
        { "sessions that are no dictionary", "sessions.plist", "" },
        { "broken groups", "groups.plist", "<plist><dict>" },
        { "groups that are no array", "groups.plist", "" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case needs a folder with just its own broken file, since the numbering of files set
        // aside depends on what is already there.
        std::filesystem::remove_all(sessionFolder(m_user));
        std::filesystem::create_directories(sessionFolder(m_user));
        if (test.content.empty())
            ASSERT_TRUE(platform::writePropertyListFile(file(test.file), platform::Value("text")));
        else
            ASSERT_TRUE(writeFile(file(test.file), test.content));
        auto original = readFile(file(test.file));
        // The plain name is taken, so the new file has to move on to ".unreadable.2" and must not
        // replace the older one.
        ASSERT_TRUE(writeFile(file(test.file + ".unreadable"), "kept from an earlier start"));

        auto session = reopen(m_user);
        EXPECT_TRUE(session->sessions().empty());
        EXPECT_TRUE(session->tabGroups().empty());
        // New records make the store write both lists again under their usual names; the copies
        // set aside must come through that unchanged.
        session->addGroup("G");
        session->appendTab("S1", "1", "", false, tabRecord("a"));
        advance(TabSession::kSaveDelay);

        EXPECT_EQ(readFile(file(test.file + ".unreadable")), "kept from an earlier start");
        EXPECT_EQ(readFile(file(test.file + ".unreadable.2")), original);
    }
}

// The tabs of a list kept aside as unreadable may still be recovered from it: the tidy-up leaves
// their files, and takes only those that no list names.
TEST_F(TabSessionTest, TheTidyUpKeepsTheFilesOfTheTabsOfAListKeptAside)
{
    std::vector<FakeTab> tabs { FakeTab("tab-A"), FakeTab("tab-B") };
    for (auto& tab : tabs)
        tab.state = bytes("state");
    store().saveTabs("S1", "1", pointers(tabs));
    store().appendTab("S1", "1", store().addGroup("G"), false, tabRecord("tab-C"));
    advance(TabSession::kSaveDelay + TabSession::kTidyUpDelay);
    ASSERT_TRUE(exists("tab-A.state"));
    ASSERT_TRUE(writeFile(file("tab-Z.state"), "of a tab long closed"));
    // The end of the file, where its offsets are, is lost.
    auto sessions = readFile(file("sessions.plist"));
    // Only the last eight bytes go. The file no longer parses, but the ids of tab-A and tab-B
    // still stand in what is left.
    ASSERT_TRUE(writeFile(file("sessions.plist"), sessions.substr(0, sessions.size() - 8)));

    auto session = reopen(m_user);
    ASSERT_TRUE(session->sessions().empty());
    // The new store needs a record of its own, because one that has had none removes no files and
    // tab-Z would stay for that reason alone.
    session->appendTab("S1", "1", "", false, tabRecord("tab-D"));
    advance(TabSession::kSaveDelay + TabSession::kTidyUpDelay);

    EXPECT_TRUE(exists("sessions.plist.unreadable"));
    // Neither tab is in the new store's lists; the file set aside is what still names them. No
    // list names tab-Z, so its state goes.
    EXPECT_TRUE(exists("tab-A.state"));
    EXPECT_TRUE(exists("tab-B.state"));
    EXPECT_FALSE(exists("tab-Z.state"));
}

TEST_F(TabSessionTest, TheTemporaryOfAKilledSaveIsGoneAtTheNextStart)
{
    std::filesystem::create_directories(sessionFolder(m_user));
    // The name is that of the target with a dot before it and a random ending after it, as a save
    // cut off before its rename leaves it.
    ASSERT_TRUE(writeFile(file(".sessions.plist.tmp-Ab12Cd"), "half a save"));

    // The clock is not moved, so opening the store has to clear the file by itself, without
    // waiting for a tidy-up.
    reopen(m_user);

    EXPECT_THAT(fileNames(sessionFolder(m_user)), IsEmpty());
}

TEST_F(TabSessionTest, WronglyTypedValuesCountAsMissing)
{
    std::filesystem::create_directories(sessionFolder(m_user));
    // Each level holds one value of the wrong type. The damage must stay where it is: a bad group
    // id costs pane 1 only its group, a bad tab list leaves pane 2 empty, and pane 3 and window S2
    // drop out because they are not dictionaries.
    platform::Dictionary sessions {
        { "S1",
            platform::Dictionary {
                { "1", platform::Dictionary { { "group", 7 }, { "tabs", platform::Array { tabRecord("a") } } } },
                { "2", platform::Dictionary { { "tabs", "not a list" } } },
                { "3", "not a record" },
            } },
        { "S2", 42 },
    };
    ASSERT_TRUE(platform::writePropertyListFile(file("sessions.plist"), platform::Value(sessions)));
    platform::Array groups { platform::Dictionary { { "id", "1.5" }, { "title", 3 } }, "not a group" };
    ASSERT_TRUE(platform::writePropertyListFile(file("groups.plist"), platform::Value(groups)));

    auto session = reopen(m_user);

    EXPECT_THAT(idsOf(session->tabs("S1", "1", "", false, false)), ElementsAre("a"));
    EXPECT_EQ(session->tabs("S1", "2", "", false, false), platform::Array {});
    EXPECT_EQ(session->browserIds("S1"), (std::vector<std::string> { "1", "2" }));
    EXPECT_FALSE(session->browserIds("S2"));
    // The text between the groups is dropped, and the group with a number for a title stays but
    // has no title.
    ASSERT_EQ(session->tabGroups().size(), 1u);
    EXPECT_FALSE(session->groupTitle(0));
    // The file as a whole is a dictionary, so it is used and not set aside.
    EXPECT_FALSE(std::filesystem::exists(file("sessions.plist.unreadable")));
}

TEST_F(TabSessionTest, HostileIdsTouchNoFileOutsideTheSessionFolder)
{
    std::vector<FakeTab> tabs { FakeTab("../outside"), FakeTab(".."), FakeTab(""), FakeTab("a/b"), FakeTab("ok") };
    for (auto& tab : tabs)
        tab.state = bytes("state");
    store().saveTabs("S1", "1", pointers(tabs));
    // Renewing ids moves a tab's files to new names, so the old ids are used for paths once more
    // and must be checked here too.
    store().renewTabIds("S1", "1");
    advance(TabSession::kSaveDelay + TabSession::kTidyUpDelay);

    // The odd ids cost the tabs their files, not their records: all five stay in the list.
    EXPECT_EQ(store().tabs("S1", "1", "", true, false)->size(), 5u);
    // Joined to the session folder, the first id would lead one level up, to this place.
    EXPECT_FALSE(std::filesystem::exists(*m_user.folder() / "outside.state"));
    auto names = fileNames(sessionFolder(m_user));
    // "ok" under its renewed id, the records, and nothing else.
    ASSERT_EQ(names.size(), 2u);
    EXPECT_TRUE(names[0].ends_with(".state"));
    EXPECT_EQ(names[1], "sessions.plist");
}

TEST_F(TabSessionTest, SavingAPaneRewritesOnlyTheStatesThatChanged)
{
    std::vector<FakeTab> tabs;
    for (int index = 0; index < 50; ++index) {
        tabs.emplace_back(fmt::format("T{}", index), "https://example.org/");
        tabs.back().state = bytes(fmt::format("state {}", index));
    }
    store().saveTabs("S1", "1", pointers(tabs));
    // With the files gone but the store unaware of it, the next save brings back only the states
    // it takes for changed.
    for (auto& tab : tabs)
        std::filesystem::remove(file(tab.identifier + ".state"));

    tabs[10].state = bytes("a new page");
    // A tab with no state to give writes nothing and must not leave an empty file either.
    tabs[11].state.reset();
    store().saveTabs("S1", "1", pointers(tabs));

    // The sessions file is not there yet because the save timer has not run, so the folder shows
    // state files alone.
    EXPECT_THAT(fileNames(sessionFolder(m_user)), ElementsAre("T10.state"));
    EXPECT_EQ(readFile(file("T10.state")), "a new page");

    // After a restart the store finds the file as it would write it.
    auto inode = [this] {
        struct stat status {};
        return ::stat(file("T10.state").c_str(), &status) == 0 ? status.st_ino : 0;
    };
    // Replacing a file by a rename gives it a new inode, so the same number before and after means
    // that the file was not written again.
    auto before = inode();
    reopen(m_user)->saveTabs("S1", "1", pointers(tabs));
    EXPECT_EQ(inode(), before);
}

// A switch stores the two records it changed and asks no other tab for anything; a stored list
// out of step with the pane's tabs is matched up by the tabs' ids.
TEST_F(TabSessionTest, SavingChangedTabsStoresTheirRecordsOnlyEvenWhenTheListIsOutOfStep)
{
    std::vector<FakeTab> tabs;
    for (int index = 0; index < 6; ++index)
        tabs.emplace_back(fmt::format("T{}", index), fmt::format("https://t{}.example/", index), fmt::format("P{}", index));
    tabs[0].active = true;
    store().saveTabs("S1", "1", pointers(tabs));
    advance(TabSession::kSaveDelay);
    for (auto& tab : tabs)
        tab.stateReads = 0;

    tabs[0].active = false;
    tabs[4].active = true;
    tabs[4].pageTitle = "Shown";
    // This change is left out of the indexes below, so the store must keep the old title "P2" for
    // now.
    tabs[2].pageTitle = "Not saved yet";
    const std::size_t switched[] { 0, 4 };
    store().saveTabs("S1", "1", pointers(tabs), switched);
    auto stored = *store().tabs("S1", "1", "", true, false);
    ASSERT_EQ(stored.size(), 6u);
    EXPECT_FALSE(stored[0].dictionary()->contains("active"));
    EXPECT_TRUE(stored[4]["active"].boolValue());
    EXPECT_EQ(stored[4]["title"].stringValue(), "Shown");
    EXPECT_EQ(stored[2]["title"].stringValue(), "P2");
    // Reading a state is the costly part of a save; the four tabs that were not reported must not
    // be asked for theirs.
    for (int index : { 1, 2, 3, 5 })
        EXPECT_EQ(tabs[index].stateReads, 0) << index;
    // The switch reaches the file with the next save.
    advance(TabSession::kSaveDelay);
    // The local variable above hides the fixture's method of the same name, hence the explicit
    // this.
    platform::Value onDisk = this->stored("sessions.plist")["S1"]["1"]["tabs"];
    ASSERT_TRUE(onDisk.array());
    EXPECT_THAT(textsOf(*onDisk.array()), ElementsAre("T0", "T1", "T2", "T3", "T4*", "T5"));

    // A tab opened beside the others puts the list out of step: it takes its place, and every
    // other tab keeps its stored record and is asked for nothing.
    for (auto& tab : tabs)
        tab.stateReads = 0;
    // The pane now has seven tabs and the stored list six, so places no longer match: T2 stands at
    // 3 and T4 at 5. Only the ids can pair tabs with their records.
    tabs.emplace(tabs.begin() + 1, "N", "https://new.example/", "New");
    const std::size_t opened[] { 1 };
    store().saveTabs("S1", "1", pointers(tabs), opened);
    stored = *store().tabs("S1", "1", "", true, false);
    EXPECT_THAT(textsOf(stored), ElementsAre("T0", "N", "T1", "T2", "T3", "T4*", "T5"));
    EXPECT_EQ(stored[3]["title"].stringValue(), "P2");
    for (int index : { 0, 2, 3, 4, 5, 6 })
        EXPECT_EQ(tabs[index].stateReads, 0) << index;

    // A tab the store never had is asked for its record wherever it stands, changed or not; a
    // closed one leaves.
    tabs.erase(tabs.begin());
    tabs[4] = FakeTab("R", "https://replaced.example/", "Replaced");
    tabs[5] = FakeTab("Q", "https://unreported.example/", "Unreported");
    // The pane is now N, T1, T2, T3, R, Q, and only R is reported. Q has no stored record to keep,
    // so its own is taken although the call does not mention it.
    const std::size_t replaced[] { 4 };
    store().saveTabs("S1", "1", pointers(tabs), replaced);
    stored = *store().tabs("S1", "1", "", true, false);
    EXPECT_THAT(textsOf(stored), ElementsAre("N", "T1", "T2", "T3", "R", "Q"));
    EXPECT_EQ(stored[5]["title"].stringValue(), "Unreported");
}

// The file is written off the main loop, a switch handing the writer its two records only: after
// each save it holds exactly the window sessions in memory, whatever came before the switch.
TEST_F(TabSessionTest, TheSessionsFileFollowsSwitchesAndEveryOtherChange)
{
    std::vector<FakeTab> tabs;
    for (int index = 0; index < 5; ++index)
        tabs.emplace_back(fmt::format("T{}", index), fmt::format("https://t{}.example/", index), fmt::format("P{}", index));
    std::vector<FakeTab> twin { FakeTab("W0", "https://w.example/", "W") };
    // A switch reports just the tab that is hidden and the one that is shown. The longer title
    // makes every switch a real change, so a write that got lost shows up in the comparison below.
    auto switchTo = [&](int from, int to) {
        tabs[from].active = false;
        tabs[to].active = true;
        tabs[to].pageTitle += "+";
        const std::size_t changed[] { static_cast<std::size_t>(from), static_cast<std::size_t>(to) };
        store().saveTabs("S1", "1", pointers(tabs), changed);
    };
    struct Step {
        const char* name;
        std::function<void()> change;
    };
    // The steps build on each other: each starts from the tabs and the stored list that the one
    // before left, so their order and indexes belong together.
    const Step steps[] {
        { "the whole pane", [&] { store().saveTabs("S1", "1", pointers(tabs)); } },
        { "a switch", [&] { switchTo(0, 3); } },
        { "a second switch", [&] { switchTo(3, 1); } },
        { "a move, then a switch", [&] {
             // The last tab goes to the front in the store, and the rotation does the same to the
             // pane: T4, T0, T1, T2, T3. The active T1 now stands at 2, which is why the switch
             // starts from there.
             store().moveTab("S1", "1", "", true, 4, 0);
             std::rotate(tabs.rbegin(), tabs.rbegin() + 1, tabs.rend());
             switchTo(2, 0);
         } },
        { "a switch, then a move", [&] {
             // T3, at place 4, becomes active first; then T4 goes from the front back to the end.
             // Both changes fall into one save, so the records of the switch must end up at their
             // places after the move.
             switchTo(0, 4);
             store().moveTab("S1", "1", "", true, 0, 4);
             std::rotate(tabs.begin(), tabs.begin() + 1, tabs.end());
         } },
        { "a switch beside another pane's save", [&] {
             // The other pane is saved whole within the same delay, so the write must carry more
             // than the two records of the switch.
             store().saveTabs("S1", "2", pointers(twin));
             switchTo(3, 2);
         } },
        { "a change in place, then a switch", [&] {
             (*store().mutableSessions()["S1"].dictionary())["2"] = platform::Dictionary { { "group", "" } };
             // Pane 2 was just replaced directly in memory, with no call that names the change.
             // The save that the switch starts has to include it all the same.
             switchTo(2, 1);
         } },
        { "a switch, then a pane forgotten", [&] {
             switchTo(1, 0);
             // The pane disappears after the switch but before the write, so the file must not
             // bring it back.
             store().removeSession("S1", "2");
         } },
        { "the active flag set, then a switch", [&] {
             store().setActiveTab("S1", "1", "", true, 2);
             switchTo(0, 3);
         } },
        { "a tab opened, the pane saved whole", [&] {
             tabs.emplace(tabs.begin() + 1, "N", "https://n.example/", "N");
             store().saveTabs("S1", "1", pointers(tabs));
         } },
        { "a tab closed, the pane saved whole", [&] {
             tabs.erase(tabs.begin() + 3);
             store().saveTabs("S1", "1", pointers(tabs));
         } },
        { "a tab shown that moved without a save", [&] {
             // The pane's order is not the stored one: the other tab's record is found by its id.
             std::swap(tabs[0], tabs[1]);
             tabs[0].pageTitle += "+";
             // N is now first in the pane, while the stored list still starts with T0. After the
             // save the list follows the pane: N, T0, T1, T3, T4.
             const std::size_t shown[] { 0 };
             store().saveTabs("S1", "1", pointers(tabs), shown);
         } },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        advance(TabSession::kSaveDelay);
        std::vector<std::string> ids;
        for (const auto& tab : tabs)
            ids.push_back(tab.id());
        EXPECT_EQ(idsOf(store().tabs("S1", "1", "", true, false)), ids);
        // The whole file is compared with all windows in memory, so a record written to the wrong
        // place or a change left out fails the step that caused it.
        EXPECT_EQ(stored("sessions.plist"), platform::Value(store().sessions()));
    }
}

// Tabs that answer a record revision are passed over by a whole save while it holds; whatever
// changes the stored records without them (flags, moves, closes, edits in place, a stale record put
// back, a tidy-up of their files) still ends with each tab's own record and state file.
TEST_F(TabSessionTest, AWholeSaveOfTabsThatAnswerARecordRevisionStoresWhatEveryOtherChangeLeft)
{
    std::vector<FakeTab> tabs;
    for (int index = 0; index < 5; ++index) {
        tabs.emplace_back(fmt::format("T{}", index), fmt::format("https://t{}.example/", index), fmt::format("P{}", index));
        tabs.back().recordRevisionNumber = SessionTab::newRecordRevision();
        tabs.back().state = bytes(fmt::format("history {}", index));
        tabs.back().revision = 1;
        tabs.back().purged = index != 0;
    }
    // A new title needs a new revision, because a whole save passes over a tab whose number it has
    // already stored. The active flag is set further down without a new number and must be noticed
    // even so.
    auto retitle = [&](FakeTab& tab, std::string title) {
        tab.pageTitle = std::move(title);
        tab.recordRevisionNumber = SessionTab::newRecordRevision();
    };
    auto editFirstTitle = [](platform::Array& list) {
        (*list[0].dictionary())["title"] = "edited";
        return true;
    };
    struct Step {
        const char* name;
        std::function<void()> change;
    };
    // The tabs are the truth in every step: the whole save that follows must undo what the store
    // alone was told, such as an active or pinned flag, and take over what the tabs themselves
    // changed.
    const Step steps[] {
        { "the first save", [] { } },
        { "the active flag set in the store", [&] { store().setActiveTab("S1", "1", "", true, 2); } },
        { "the pinned flag set in the store", [&] { store().setTabPinned("S1", "1", "", true, 1, true); } },
        { "the tab made active", [&] { tabs[4].active = true; } },
        { "a record moved in the store", [&] { store().moveTab("S1", "1", "", true, 0, 3); } },
        { "a record closed in the store", [&] { store().removeTabs("S1", "1", "", true, 1, std::nullopt); } },
        { "a record changed in place", [&] {
             auto& pane = *(*store().mutableSessions()["S1"].dictionary())["1"].dictionary();
             (*pane["tabs"].array())[2] = tabRecord("T2");
         } },
        { "a title edited", [&] { store().editTabs("S1", "1", "", true, editFirstTitle); } },
        { "a tab retitled", [&] { retitle(tabs[3], "P3 again"); } },
        { "a stale record put back where it was", [&] {
             // The old record is kept, the tab is saved with its new title, and then the old
             // record takes its place again at the end of the list. Id and place match afterwards,
             // so only the content shows that the list is out of date.
             auto stale = tabs[4].sessionDictionary();
             retitle(tabs[4], "P4 new");
             store().saveTabs("S1", "1", pointers(tabs));
             store().removeTabs("S1", "1", "", true, 4, std::nullopt);
             store().appendTab("S1", "1", "", true, stale);
         } },
        { "a tab's history changed", [&] {
             // The title and the record revision stay as they are; the state has a revision of its
             // own, and that alone must bring about the new file.
             tabs[2].state = bytes("a later history");
             tabs[2].revision = 2;
         } },
        { "a record closed in the store long enough for the tidy-up, then shown", [&] {
             // The record is gone long enough for the tidy-up to delete the state file. The tab
             // comes back with the same revisions as before, so the store must have forgotten that
             // it once wrote this state.
             store().removeTabs("S1", "1", "", true, 3, std::nullopt);
             advance(TabSession::kSaveDelay + TabSession::kTidyUpDelay);
             ASSERT_FALSE(exists(tabs[3].identifier + ".state"));
             const std::size_t shown[] { 3 };
             store().saveTabs("S1", "1", pointers(tabs), shown);
         } },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        store().saveTabs("S1", "1", pointers(tabs));
        // The expected list is built from the tabs, not from the steps, so one comparison covers
        // order, flags, titles and tabs that came back.
        platform::Array expected;
        for (const auto& tab : tabs)
            expected.emplace_back(tab.sessionDictionary());
        EXPECT_EQ(store().tabs("S1", "1", "", true, false), expected);
        for (const auto& tab : tabs)
            EXPECT_EQ(readFile(file(tab.identifier + ".state")), std::string(tab.state->begin(), tab.state->end()));
        // Saved again as they are, no tab is asked for its record.
        auto titleReads = [&] {
            int reads = 0;
            for (const auto& tab : tabs)
                reads += tab.titleReads;
            return reads;
        };
        // The count starts after the tabs were asked for their records above, so only reads made
        // by the second save can raise it.
        auto before = titleReads();
        store().saveTabs("S1", "1", pointers(tabs));
        EXPECT_EQ(titleReads(), before);
    }
}

// The tidy-up that follows every burst of saves keeps what the last whole save stored unless it
// removed the files of a tab that had been saved: thousands of unchanged tabs are not asked again.
TEST_F(TabSessionTest, ATidyUpThatRemovesNoSavedTabsFilesKeepsWhatTheLastWholeSaveStored)
{
    std::vector<FakeTab> tabs;
    for (int index = 0; index < 3; ++index) {
        tabs.emplace_back(fmt::format("T{}", index), fmt::format("https://t{}.example/", index));
        tabs.back().recordRevisionNumber = SessionTab::newRecordRevision();
        tabs.back().state = bytes("history");
        tabs.back().revision = 1;
        tabs.back().purged = true;
    }
    store().saveTabs("S1", "1", pointers(tabs));
    // A file no record names: the tidy-up removes it, and nothing the store had written.
    ASSERT_TRUE(platform::writeFileAtomically(file("gone.state"), bytes("old")));
    auto titleReads = [&] {
        return std::accumulate(
            tabs.begin(), tabs.end(), 0, [](int sum, const FakeTab& tab) { return sum + tab.titleReads; });
    };

    // This tidy-up deletes only the stray file, and what the store remembers of its three tabs
    // stays valid.
    advance(TabSession::kSaveDelay + TabSession::kTidyUpDelay);
    ASSERT_FALSE(exists("gone.state"));
    auto before = titleReads();
    store().saveTabs("S1", "1", pointers(tabs));
    EXPECT_EQ(titleReads(), before);

    // A closed tab's files go with the next tidy-up: then every tab is asked again, and each keeps
    // its record and state file.
    store().removeTabs("S1", "1", "", true, 2, std::nullopt);
    // The pane drops the tab as well, or the next save would put T2 back.
    tabs.pop_back();
    advance(TabSession::kSaveDelay + TabSession::kTidyUpDelay);
    ASSERT_FALSE(exists("T2.state"));
    before = titleReads();
    store().saveTabs("S1", "1", pointers(tabs));
    // Files of a saved tab were deleted this time, so the remembered revisions no longer count and
    // the remaining tabs are read once more.
    EXPECT_GT(titleReads(), before);
    EXPECT_EQ(idsOf(store().tabs("S1", "1", "", true, false)), (std::vector<std::string> { "T0", "T1" }));
    EXPECT_TRUE(exists("T0.state"));
}

// Quitting while the worker writes, and while a save waits for its timer: the flush returns with
// the last state on disk.
TEST_F(TabSessionTest, AFlushLeavesTheLastStateOnDiskWhileTheWorkerWrites)
{
    std::vector<FakeTab> tabs { FakeTab("A", "https://a.example/", "A"), FakeTab("B", "https://b.example/", "B") };
    store().saveTabs("S1", "1", pointers(tabs));
    advance(TabSession::kSaveDelay);

    // In the first round only the write started by the timer may be under way; in the second a
    // later change is also waiting for a timer that has not run out.
    for (bool laterChange : { false, true }) {
        SCOPED_TRACE(laterChange);
        tabs[0].pageTitle += "!";
        const std::size_t changed[] { 0 };
        store().saveTabs("S1", "1", pointers(tabs), changed);
        // The timer hands the write to the worker; nothing waits for it here.
        m_clock.advance(std::chrono::duration<double>(TabSession::kSaveDelay));
        if (laterChange) {
            tabs[1].pageTitle += "?";
            const std::size_t next[] { 1 };
            store().saveTabs("S1", "1", pointers(tabs), next);
        }
        store().flushStore();
        // The flush must cover both the write in progress and the change still waiting, in that
        // order, or the older content would end up on disk last.
        EXPECT_EQ(stored("sessions.plist"), platform::Value(store().sessions()));
        // A new store reads the same windows back, so the file is complete and not merely present.
        EXPECT_EQ(reopen(m_user)->sessions(), store().sessions());
    }
    // A window minimised while every worker is busy: the write queued behind their work is made
    // by the flush itself, which returns while they are still held.
    {
        // The workers stay held until the end of this block, so a flush that waited for its place
        // in their queue would not return.
        BusyWorkers workers;
        tabs[0].pageTitle += "#";
        const std::size_t changed[] { 0 };
        store().saveTabs("S1", "1", pointers(tabs), changed);
        m_clock.advance(std::chrono::duration<double>(TabSession::kSaveDelay));
        store().flushStore();
        EXPECT_EQ(stored("sessions.plist"), platform::Value(store().sessions()));
    }
}

TEST_F(TabSessionTest, ASaveOfTabsWhoseRecordsAreStoredAlreadyWritesNothing)
{
    std::vector<FakeTab> tabs { FakeTab("A", "https://a.example/", "A"), FakeTab("B", "https://b.example/", "B") };
    store().saveTabs("S1", "1", pointers(tabs));
    advance(TabSession::kSaveDelay);

    // Both tabs are reported as changed, but their records equal the stored ones, so no timer is
    // started.
    const std::size_t changed[] { 0, 1 };
    store().saveTabs("S1", "1", pointers(tabs), changed);
    EXPECT_FALSE(store().hasPendingSave());

    tabs[1].pageTitle += "!";
    store().saveTabs("S1", "1", pointers(tabs), changed);
    EXPECT_TRUE(store().hasPendingSave());
    advance(TabSession::kSaveDelay);
    EXPECT_EQ(stored("sessions.plist")["S1"]["1"]["tabs"][1]["title"], platform::Value("B!"));
}

// Filling a named group writes its file once for the burst, and at once when the store is flushed.
TEST_F(TabSessionTest, AGroupsTabEditsWriteItsFileOnceABurstOrAtAFlush)
{
    auto group = store().addGroup("G");
    // Creating the group wrote the file at once; it is removed so that the next one seen comes
    // from the tab edits.
    std::filesystem::remove(file("groups.plist"));
    for (int index = 0; index < 50; ++index)
        store().appendTab("S1", "1", group, true, recordFromText(fmt::format("t{}", index)));
    EXPECT_FALSE(exists("groups.plist"));
    advance(TabSession::kSaveDelay);
    ASSERT_TRUE(exists("groups.plist"));
    auto written = platform::readPropertyListFile(file("groups.plist"));
    ASSERT_TRUE(written && written->array());
    // The single write carries the whole burst, not just the tab that started the timer.
    EXPECT_EQ((*written->array())[0]["tabs"].array()->size(), 50u);

    std::filesystem::remove(file("groups.plist"));
    store().appendTab("S1", "1", group, true, recordFromText("last"));
    // The clock has not moved since the edit, so it is the flush that writes the file. The
    // reopened store then counts the 50 tabs and this last one.
    store().flushStore();
    EXPECT_TRUE(exists("groups.plist"));
    EXPECT_EQ(reopen(m_user)->tabs("S1", "1", group, false, false)->size(), 51u);
}

TEST_F(TabSessionTest, SwitchesTouchOnlyTheTabsTheyChangeAndComeBackFromDisk)
{
    std::vector<FakeTab> tabs;
    for (int index = 0; index < 4; ++index) {
        tabs.emplace_back(fmt::format("T{}", index), fmt::format("https://t{}.example/", index));
        tabs.back().state = bytes(fmt::format("history {}", index));
        tabs.back().revision = index + 1;
    }
    tabs[0].active = true;
    store().saveTabs("S1", "1", pointers(tabs));
    advance(TabSession::kSaveDelay);
    // The first save read every state and took its pictures; the counters start again so that they
    // show the switches alone.
    for (auto& tab : tabs) {
        tab.stateReads = 0;
        tab.snapshotRequests.clear();
    }

    // A burst of switches, 0 to 1 to 2, within the second of the save timer.
    auto switchTo = [&](int index) {
        // The whole pane is saved without naming what changed, so the store has to find the hidden
        // and the shown tab itself.
        for (auto& tab : tabs)
            tab.active = false;
        tabs[index].active = true;
        store().saveTabs("S1", "1", pointers(tabs));
    };
    switchTo(1);
    advance(0.5);
    switchTo(2);
    // Half a second after the first switch the file still holds the old active tab; the second
    // switch has only joined the waiting save.
    platform::Value onDisk = stored("sessions.plist")["S1"]["1"]["tabs"];
    ASSERT_TRUE(onDisk.array());
    EXPECT_THAT(textsOf(*onDisk.array()), ElementsAre("T0*", "T1", "T2", "T3"));
    for (auto& tab : tabs)
        EXPECT_EQ(tab.stateReads, 0) << tab.identifier;
    // Each tab that was shown or hidden gets a new picture; the one that stayed hidden does not.
    EXPECT_EQ(tabs[0].snapshotRequests.size(), 1u);
    // Tab 1 was shown by the first switch and hidden by the second, which makes two pictures. Tab
    // 0 was only hidden and tab 2 only shown, one each.
    EXPECT_EQ(tabs[1].snapshotRequests.size(), 2u);
    EXPECT_EQ(tabs[2].snapshotRequests.size(), 1u);
    EXPECT_THAT(tabs[3].snapshotRequests, IsEmpty());

    // A hidden tab whose history moved on has its state written at the next save.
    tabs[3].state = bytes("history 3, then a second page");
    tabs[3].revision = 10;
    // Tab 2 is active already, so the new revision of tab 3 is the only difference: its state is
    // read once and it gets a picture although it stays hidden.
    switchTo(2);
    EXPECT_EQ(tabs[3].stateReads, 1);
    EXPECT_EQ(tabs[3].snapshotRequests.size(), 1u);

    // A full second has now passed since the first switch, so the timer runs out and the one write
    // holds the last active tab.
    advance(0.5);
    auto restored = reopen(m_user)->tabs("S1", "1", "", false, true);
    EXPECT_THAT(textsOf(restored), ElementsAre("T0", "T1", "T2*", "T3"));
    ASSERT_EQ(restored->size(), 4u);
    EXPECT_EQ((*restored)[0]["state"], platform::Value(bytes("history 0")));
    EXPECT_EQ((*restored)[3]["state"], platform::Value(bytes("history 3, then a second page")));
}

TEST_F(TabSessionTest, AStateThatWasNotWrittenOrWasTidiedAwayIsWrittenAgain)
{
    std::vector<FakeTab> tabs { FakeTab("A", "https://a.example/"), FakeTab("B", "https://b.example/") };
    tabs[0].state = bytes("state of A");
    tabs[0].revision = 1;
    tabs[1].state = bytes("state of B");
    tabs[1].revision = 2;
    // A folder where the file goes: the write fails and the store tries again next time.
    std::filesystem::create_directories(file("A.state") / "blocker");
    store().saveTabs("S1", "1", pointers(tabs));
    std::filesystem::remove_all(file("A.state"));
    // A's revision is the same as in the failed save. It is written only because the store did not
    // count that state as stored.
    store().saveTabs("S1", "1", pointers(tabs));
    EXPECT_EQ(readFile(file("A.state")), "state of A");

    // B leaves the pane, the tidy-up takes its files, and B comes back unchanged.
    std::vector<FakeTab> onlyA { tabs[0] };
    // Saving the pane without B drops its record, which leaves the state file to the tidy-up.
    store().saveTabs("S1", "1", pointers(onlyA));
    advance(TabSession::kSaveDelay + TabSession::kTidyUpDelay);
    ASSERT_FALSE(exists("B.state"));
    // B still answers revision 2, the one written earlier. The store must not skip it on that
    // ground, since the file has been deleted in between.
    store().saveTabs("S1", "1", pointers(tabs));
    EXPECT_EQ(readFile(file("B.state")), "state of B");
}

TEST_F(TabSessionTest, ATabWithoutStateKeepsItsOlderFileAndAPurgedTabTakesNoSnapshot)
{
    FakeTab tab("A", "https://a.example/");
    tab.state = bytes("older");
    store().saveTabState(tab);
    tab.state.reset();
    // The tab now has no state and is purged, so the second call may neither touch the older file
    // nor ask for a picture.
    tab.purged = true;
    store().saveTabState(tab);

    EXPECT_EQ(readFile(file("A.state")), "older");
    // The one request comes from the first call, before the tab was purged.
    ASSERT_EQ(tab.snapshotRequests.size(), 1u);
    // A square from the top left corner, half the shorter side of the tab.
    EXPECT_EQ(tab.snapshotRequests[0], (platform::Rect { { 0, 0 }, { 300, 300 } }));
}

TEST_F(TabSessionTest, AStoreWithoutFolderKeepsEverythingInMemory)
{
    TabSession session(&m_user, std::nullopt);
    FakeTab tab("A");
    tab.state = bytes("state");
    session.saveTabs("S1", "1", std::vector<SessionTab*> { &tab });
    session.addGroup("G");
    // Both timers run out, so a save and a tidy-up without a folder have to pass without effect.
    advance(TabSession::kSaveDelay + TabSession::kTidyUpDelay);

    EXPECT_FALSE(session.sessionFolder());
    EXPECT_THAT(idsOf(session.tabs("S1", "1", "", false, true)), ElementsAre("A"));
    // The states were asked for, but with no file to read them from the record comes back without
    // one.
    EXPECT_EQ(session.tabs("S1", "1", "", false, true)->front()["state"], platform::Value());
    EXPECT_FALSE(session.tabSnapshot("A"));
    EXPECT_FALSE(std::filesystem::exists(sessionFolder(m_user)));
}

} // namespace vu::test
