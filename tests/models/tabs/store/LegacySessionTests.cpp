/*
 * Checks how the older "session.plist" lists, one in the main session folder and one in
 * "session2", become window sessions. The conversion runs when a tab session is created and files
 * both lists under window "0", as panes "1" and "2". The first panes to ask for their tabs then
 * adopt these records. Tests therefore write the old files and the twin mode before they create or
 * reopen the session.
 */
#include "TabsTestSupport.h"

#include <gmock/gmock.h>

namespace vu::test {

namespace {

    using ::testing::ElementsAre;

    platform::Array records(std::initializer_list<std::string_view> ids)
    {
        platform::Array list;
        for (auto id : ids)
            list.emplace_back(platform::Dictionary { { "id", id }, { "url", "https://example.org/" }, { "title", id } });
        return list;
    }

    class LegacySessionTest : public TabsTest {
    protected:
        LegacySessionTest()
            : m_user(makeUser())
            , m_session(sessionFolder(m_user))
            , m_twin(*m_user.folder() / "session2")
        {
            // Only the folders are made here. Calling `tabSession()` already would run the
            // conversion before a test has written its lists.
            std::filesystem::create_directories(m_session);
            std::filesystem::create_directories(m_twin);
        }

        void writeList(const std::filesystem::path& folder, const platform::Value& value)
        {
            // A failed ASSERT leaves only this helper, so the calling test would carry on after
            // it.
            ASSERT_TRUE(platform::writePropertyListFile(folder / "session.plist", value, platform::PropertyListFormat::XML));
        }
        void setTwinMode(platform::Value value) { m_user.settings().setValue(std::move(value), "twinMode2"); }

        User& m_user;
        std::filesystem::path m_session;
        std::filesystem::path m_twin;
    };

} // namespace

TEST_F(LegacySessionTest, TheFirstTwoPanesToRestoreAdoptTheMainAndTheTwinTabs)
{
    setTwinMode(2);
    writeList(m_session, records({ "m1", "m2" }));
    writeList(m_twin, records({ "t1" }));
    ASSERT_TRUE(writeFile(m_twin / "t1.state", "twin state"));
    ASSERT_TRUE(writeFile(m_twin / "t1.jpg", "twin picture"));

    auto& store = m_user.tabSession();

    // The window lists two panes before either has asked for its tabs. Adoption goes by order and
    // not by name: "A" gets the main list and "B" the twin list.
    EXPECT_THAT(store.browserIds("W").value_or(std::vector<std::string> {}), ElementsAre("1", "2"));
    EXPECT_THAT(idsOf(store.tabs("W", "A", "", false, true)), ElementsAre("m1", "m2"));
    auto twin = store.tabs("W", "B", "", false, true);
    EXPECT_THAT(idsOf(twin), ElementsAre("t1"));
    // The state file of the twin folder has ended up inside the record, while the picture was
    // moved as a file into the main session folder.
    EXPECT_EQ(twin->front()["state"], platform::Value(bytes("twin state")));
    // Once both panes are adopted, nothing remains of window "0".
    EXPECT_FALSE(store.sessions().contains("0"));
    EXPECT_EQ(readFile(m_session / "t1.jpg"), "twin picture");
    EXPECT_FALSE(std::filesystem::exists(m_twin));
    EXPECT_FALSE(std::filesystem::exists(m_session / "session.plist"));
    // A third pane finds nothing left to adopt.
    EXPECT_EQ(store.tabs("W", "C", "", false, true), platform::Array {});
}

TEST_F(LegacySessionTest, TheConversionTakesWhatItCanAndLeavesNothingBehind)
{
    struct Case {
        std::string name;
        platform::Value twinMode;
        std::optional<platform::Value> mainList;
        std::vector<std::string> mainIds;
        std::vector<std::string> twinIds;
        bool mainKeptAside;
    };
    // The twin list is written in every row, so an empty `twinIds` means it was dropped because of
    // the mode; the text "2" counts as off. A main list of the wrong type is kept aside as
    // unreadable and does not stop the twin list from being converted.
    const std::vector<Case> cases {
        { "twin mode off", 0, records({ "m" }), { "m" }, {}, false },
        { "twin mode missing", platform::Value(), records({ "m" }), { "m" }, {}, false },
        { "twin mode as text", "2", records({ "m" }), { "m" }, {}, false },
        { "twin mode on", 1, records({ "m" }), { "m" }, { "t" }, false },
        { "a dictionary instead of a list", 1, platform::Value(platform::Dictionary { { "id", "m" } }), {}, { "t" },
            true },
        { "no main list", 1, std::nullopt, {}, { "t" }, false },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Clears what the previous row left, such as its ".unreadable" file, which would spoil the
        // check for files kept aside.
        std::filesystem::remove_all(*m_user.folder());
        std::filesystem::create_directories(m_session);
        std::filesystem::create_directories(m_twin);
        setTwinMode(test.twinMode);
        if (test.mainList)
            writeList(m_session, *test.mainList);
        writeList(m_twin, records({ "t" }));

        auto store = reopen(m_user);

        auto* legacy = platform::find(store->sessions(), "0");
        auto listOf = [&](std::string_view browser) {
            // A missing window or pane gives an empty list, so rows that expect no tabs need no
            // special case.
            auto* pane = legacy ? platform::find(*legacy->dictionary(), browser) : nullptr;
            return pane ? idsOf(*(*pane)["tabs"].array()) : std::vector<std::string> {};
        };
        EXPECT_EQ(listOf("1"), test.mainIds);
        EXPECT_EQ(listOf("2"), test.twinIds);
        EXPECT_FALSE(std::filesystem::exists(m_twin));
        EXPECT_FALSE(std::filesystem::exists(m_session / "session.plist"));
        EXPECT_EQ(std::filesystem::exists(m_session / "session.plist.unreadable"), test.mainKeptAside);
        // The converted records reach "sessions.plist" with the first save.
        EXPECT_TRUE(store->hasPendingSave());
    }
}

TEST_F(LegacySessionTest, AConvertedRecordNotYetAdoptedIsKept)
{
    auto store = reopen(m_user);
    // Puts a record where the main list would go, before that list exists. The second conversion
    // must not overwrite it, but still deletes the file it found.
    store->insertLegacySession("0", "1", records({ "earlier" }));
    writeList(m_session, records({ "later" }));

    store->migrateLegacySession();

    EXPECT_THAT(idsOf(store->tabs("W", "1", "", false, false)), ElementsAre("earlier"));
    EXPECT_FALSE(std::filesystem::exists(m_session / "session.plist"));
}

TEST_F(LegacySessionTest, StoredWindowSessionsMeanNoConversion)
{
    platform::Dictionary sessions { { "W", platform::Dictionary { { "1", platform::Dictionary {} } } } };
    // A stored "sessions.plist" is enough to skip the conversion, and the old list then stays on
    // disk untouched.
    ASSERT_TRUE(platform::writePropertyListFile(m_session / "sessions.plist", platform::Value(sessions)));
    writeList(m_session, records({ "m" }));

    auto store = reopen(m_user);

    EXPECT_FALSE(store->sessions().contains("0"));
    EXPECT_TRUE(std::filesystem::exists(m_session / "session.plist"));
}

} // namespace vu::test
