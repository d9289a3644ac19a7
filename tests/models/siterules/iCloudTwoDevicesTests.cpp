/*
 * Puts two devices of one user on a shared cloud folder and checks what each sync mode moves
 * between them. The fixture sets the modes, lets the first saves settle and starts both queries. A
 * test then edits one device, advances the clock and reads the stores of the other. Bookmarks,
 * text sizes and settings are changed side by side, so one run covers three kinds of store. Where
 * a test changes a mode later, it calls startQuery() again before it lets the sync run.
 */
#include "users/icloud/iCloudTestSupport.h"

#include "models/siterules/TextSizeManager.h"
#include "platform/foundation/URL.h"

#include <fmt/format.h>

namespace vu::test {

namespace {

    // A bookmark-like list: records {"title", "url"}, one per address, synced as "Bookmarks.plist"
    // in the mode of "iCloudSyncBookmarks" while the user's iCloud is on.
    class BookmarkList final : public ItemsCollection {
    public:
        using ItemsCollection::ItemsCollection;

        std::optional<std::string> storageFileName() const override { return "bookmarks.plist"; }
        std::optional<std::string> iCloudFileName() const override { return "Bookmarks.plist"; }
        iCloudSyncModeType iCloudSyncMode() const override
        {
            // The user's iCloud switch wins over the stored mode: while it is off the list reports
            // off, whatever "iCloudSyncBookmarks" holds.
            auto& settings = user()->settings();
            return settings.iCloudEnabled() ? settings.iCloudSyncBookmarks() : iCloudSyncModeType::off;
        }
        void setICloudSyncMode(iCloudSyncModeType mode) override
        {
            // The mode lives in the user's settings and not in the list. Device::setMode() writes
            // the same key, so a mode set there and one set through this method replace each
            // other.
            user()->settings().setValue(platform::Value(static_cast<int>(mode)), "iCloudSyncBookmarks");
        }
        bool containsItem(const platform::Dictionary& record) const override
        {
            // The address alone decides whether two records are the same, so a record with a known
            // address and another title counts as contained. The record must have a "url", as at()
            // reads it without a check.
            return indexOfItem(record.at("url"), "url").has_value();
        }

        void add(std::string_view title, std::string_view url)
        {
            // No containsItem() check is made here, so the caller has to pass an address that is
            // new to the list.
            appendItem(platform::Dictionary {
                { "title", platform::Value(std::string(title)) }, { "url", platform::Value(std::string(url)) } });
        }
        std::vector<std::string> titles() const { return valuesOf(*this, "title"); }
    };

    constexpr std::string_view kSettingKey = "homePage";
    // One mode key for each store a Device hands to its manager. A store whose key is left out
    // here would keep its old mode when setMode() switches the device.
    constexpr std::string_view kSyncKeys[]
        = { "iCloudSyncBookmarks", "iCloudSyncSettings", "iCloudSyncSettingsTextSize" };

    // One device of the user "Ann": its own user folder with the three synced stores, and its
    // manager on the sync folder that both devices share.
    struct Device {
        Device(User& user)
            : user(user)
            , bookmarks(ItemsCollection::create<BookmarkList>(&user, *user.folder()))
            , textSizes(ItemsCollection::create<TextSizeManager>(&user, *user.folder()))
            , manager(iCloudManager::forUser(user))
        {
            // The provider captures this, so a Device has to stay where it was built: after a move
            // the manager would still read the stores through the old object. The fixture
            // therefore holds both devices as direct members.
            manager.setSyncStoresProvider([this] {
                // "this->" is needed because a plain "user" would name the constructor's
                // parameter, which the lambda does not capture.
                return std::vector<iCloudSyncProtocol*> { bookmarks.get(), textSizes.get(), &this->user.settings() };
            });
        }

        void setMode(iCloudSyncModeType mode)
        {
            for (auto key : kSyncKeys)
                user.settings().setValue(platform::Value(static_cast<int>(mode)), key);
        }
        std::vector<iCloudSyncModeType> modes() const
        {
            // Read back from the stores themselves. The tests use this to see that replaceLocal,
            // replaceCloud and merge have each ended in on for the three stores.
            return { bookmarks->iCloudSyncMode(), user.settings().iCloudSyncMode(), textSizes->iCloudSyncMode() };
        }
        std::int64_t textSize() const
        {
            // Read for a page below the address that setTextSize() writes to, so a stored size has
            // to apply beyond the exact address it was set for.
            return textSizes->textSize(*platform::URL::create("https://example.org/page"));
        }
        void setTextSize(std::int64_t size)
        {
            textSizes->setTextSize(size, *platform::URL::create("https://example.org/"));
        }
        std::string setting() const { return user.settings().stringForKey(kSettingKey).value_or(""); }
        void setSetting(std::string_view value)
        {
            user.settings().setValue(platform::Value(std::string(value)), kSettingKey);
        }

        User& user;
        std::unique_ptr<BookmarkList> bookmarks;
        std::unique_ptr<TextSizeManager> textSizes;
        iCloudManager& manager;
    };

    // Two devices of one user share one sync folder. Each runs in its own user folder; what one
    // writes into the folder the other's query sees, as a sync client would deliver it.
    class iCloudTwoDevices : public iCloudTest {
    protected:
        // The two names keep the local folders apart. The cloud names carry "Ann" instead, so both
        // devices meet in the same cloud files.
        iCloudTwoDevices()
            : m_a(makeUser("deviceA"))
            , m_b(makeUser("deviceB"))
        {
        }

        void start(iCloudSyncModeType modeA, iCloudSyncModeType modeB)
        {
            // The modes come before the queries so that the first sync pass already runs under
            // them.
            m_a.setMode(modeA);
            m_b.setMode(modeB);
            // The stores' first saves and exports settle before the devices go online.
            advance(5.0);
            m_a.manager.startQuery();
            m_b.manager.startQuery();
            advance(5.0);
        }

        // Long enough for a change to be exported (4 s), seen by the other query (10 s) and
        // synced there (3 s), and for the passes the writes cause in turn.
        void letSyncRun() { advance(40.0); }

        void changeOnA(std::string_view suffix)
        {
            m_a.bookmarks->add(fmt::format("A{}", suffix), fmt::format("https://a{}.example/", suffix));
            m_a.setTextSize(150);
            m_a.setSetting(fmt::format("https://home-a{}.example/", suffix));
        }

        Device m_a;
        Device m_b;
    };

    TEST_F(iCloudTwoDevices, ModeOnCarriesAChangeToTheOtherDevice)
    {
        start(iCloudSyncModeType::on, iCloudSyncModeType::on);
        // Sets A's change well apart from the state both devices started with. Changes made 5 s
        // apart count as equally new, as the last test shows.
        advance(20.0);
        changeOnA("1");
        letSyncRun();

        EXPECT_EQ(m_b.bookmarks->titles(), std::vector<std::string> { "A1" });
        EXPECT_EQ(m_b.textSize(), 150);
        EXPECT_EQ(m_b.setting(), "https://home-a1.example/");
        // With a date of its own, B's copy would look newer than the cloud copy it came from.
        EXPECT_EQ(m_b.bookmarks->lastModification(), cloudTime("_$_Ann_Bookmarks.plist"))
            << "the import takes the cloud copy's date";
        // A still has one record, so its own change did not come back to it as a second one.
        EXPECT_EQ(m_a.bookmarks->titles(), std::vector<std::string> { "A1" });
        auto saved = readPlist(*m_b.bookmarks->storageFile());
        ASSERT_TRUE(saved && saved->array());
        EXPECT_EQ(saved->array()->size(), 1u) << "the import is saved on the device";
    }

    TEST_F(iCloudTwoDevices, ModeOffMovesNothing)
    {
        start(iCloudSyncModeType::off, iCloudSyncModeType::off);
        advance(20.0);
        changeOnA("1");
        letSyncRun();

        EXPECT_TRUE(m_b.bookmarks->titles().empty());
        // 100 is the size reported for a site that has none set.
        EXPECT_EQ(m_b.textSize(), 100);
        EXPECT_EQ(m_b.setting(), "");
        // The missing cloud files show that A exported nothing, which B's unchanged stores alone
        // would not prove.
        EXPECT_FALSE(cloudText("_$_Ann_Bookmarks.plist"));
        EXPECT_FALSE(cloudText("_$_Ann_TextSizes.plist"));
        EXPECT_FALSE(cloudText("_$_Ann_MainSettings.plist"));
    }

    TEST_F(iCloudTwoDevices, ReplaceLocalTakesTheCloudCopyOverANewerLocalOne)
    {
        start(iCloudSyncModeType::on, iCloudSyncModeType::off);
        advance(20.0);
        changeOnA("1");
        letSyncRun();
        // Added 40 s after A's change while B is off, so by date B's copy would win. Both the
        // bookmark and the size 80 must still give way.
        m_b.bookmarks->add("B1", "https://b1.example/");
        m_b.setTextSize(80);
        advance(5.0);

        m_b.setMode(iCloudSyncModeType::replaceLocal);
        m_b.manager.startQuery();
        letSyncRun();

        EXPECT_EQ(m_b.bookmarks->titles(), std::vector<std::string> { "A1" });
        EXPECT_EQ(m_b.textSize(), 150);
        EXPECT_EQ(m_b.setting(), "https://home-a1.example/");
        EXPECT_EQ(m_b.modes(), std::vector<iCloudSyncModeType>(3, iCloudSyncModeType::on));
    }

    TEST_F(iCloudTwoDevices, ReplaceCloudPushesTheLocalCopyAndTheOtherDeviceTakesIt)
    {
        start(iCloudSyncModeType::on, iCloudSyncModeType::on);
        advance(20.0);
        changeOnA("1");
        letSyncRun();
        ASSERT_EQ(m_b.bookmarks->titles(), std::vector<std::string> { "A1" });

        // B's own list, older than the cloud copy, replaces it all the same.
        m_b.setMode(iCloudSyncModeType::off);
        // B is off here, so emptying the list drops the imported "A1" on this device and leaves
        // the cloud copy as it is.
        m_b.bookmarks->setItems({});
        m_b.bookmarks->add("B1", "https://b1.example/");
        m_b.setTextSize(80);
        m_b.setSetting("https://home-b.example/");
        advance(20.0);
        m_b.setMode(iCloudSyncModeType::replaceCloud);
        m_b.manager.startQuery();
        letSyncRun();

        EXPECT_EQ(m_b.modes(), std::vector<iCloudSyncModeType>(3, iCloudSyncModeType::on));
        // "A1" is gone from A as well: the pushed list replaces A's whole list and is not joined
        // to it.
        EXPECT_EQ(m_a.bookmarks->titles(), std::vector<std::string> { "B1" });
        EXPECT_EQ(m_a.textSize(), 80);
        EXPECT_EQ(m_a.setting(), "https://home-b.example/");
    }

    TEST_F(iCloudTwoDevices, MergeJoinsBothListsAndTheOtherDeviceTakesTheResult)
    {
        start(iCloudSyncModeType::on, iCloudSyncModeType::off);
        advance(20.0);
        changeOnA("1");
        letSyncRun();
        m_b.bookmarks->add("B1", "https://b1.example/");
        advance(20.0);

        m_b.setMode(iCloudSyncModeType::merge);
        m_b.manager.startQuery();
        letSyncRun();

        // B's own records come first and the cloud's follow. A is in mode on and takes the merged
        // list as it is, so it ends with B's order.
        EXPECT_EQ(m_b.bookmarks->titles(), (std::vector<std::string> { "B1", "A1" }));
        EXPECT_EQ(m_b.textSize(), 150);
        EXPECT_EQ(m_b.modes(), std::vector<iCloudSyncModeType>(3, iCloudSyncModeType::on));
        EXPECT_EQ(m_a.bookmarks->titles(), (std::vector<std::string> { "B1", "A1" }));
    }

    TEST_F(iCloudTwoDevices, ChangesOnBothSidesWithinOneWindowEachStayWhereTheyWereMade)
    {
        start(iCloudSyncModeType::on, iCloudSyncModeType::on);
        advance(20.0);
        changeOnA("1");
        // A's change is exported after about 4 s, but B's query looks every 10 s. At 5 s B
        // therefore adds its record before it has seen A's.
        advance(5.0);
        m_b.bookmarks->add("B1", "https://b1.example/");
        letSyncRun();

        // Neither copy is newer by more than the allowed difference: nothing moves, and the
        // first export holds the cloud.
        EXPECT_EQ(m_a.bookmarks->titles(), std::vector<std::string> { "A1" });
        EXPECT_EQ(m_b.bookmarks->titles(), std::vector<std::string> { "B1" });

        // A merge on B later brings both together on both devices.
        m_b.setMode(iCloudSyncModeType::merge);
        m_b.manager.startQuery();
        letSyncRun();
        EXPECT_EQ(m_b.bookmarks->titles(), (std::vector<std::string> { "B1", "A1" }));
        EXPECT_EQ(m_a.bookmarks->titles(), (std::vector<std::string> { "B1", "A1" }));
    }

} // namespace

} // namespace vu::test
