// The widgets' data: the favourites, start-page tiles and pinned pages the app leaves in the app
// group's defaults, written a second after a change, and the pinned pages' own list.

#include "app/WidgetManager.h"

#include "AppWiringTest.h"
#include "ShellFakes.h"

#include "app/AppPageStores.h"
#include "models/bookmarks/Bookmarks.h"
#include "ui/tables/ColorLabelSelectionCell.h"
#include "ui/editors/CollectionCell.h"
#include "ui/shell/ResponderLookup.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/services/WidgetCenter.h"
#include "models/startpage/Quickstarter.h"
#include "users/GuestUser.h"
#include "users/Settings.h"

#include <chrono>
#include <cmath>
#include <fstream>

namespace vu::test {

namespace {

    platform::Dictionary widgetBookmark(int number, std::optional<std::string> label = std::nullopt)
    {
        platform::Dictionary record { { "url", fmt::format("https://{}.example/", number) },
            { "title", fmt::format("B{}", number) } };
        if (label)
            record.emplace("label", *label);
        return record;
    }

    // Counts the reloads that the manager asks of the system's widgets; the tests use the count to
    // see how often it wrote.
    class WidgetManagerReloads final : public platform::WidgetCenter {
    public:
        void reloadAllTimelines() override { ++count; }
        int count { 0 };
    };

    class WidgetManagerTest : public AppWiringTest {
    protected:
        WidgetManagerTest()
        {
            platform::WidgetCenter::setShared(&m_reloads);
        }
        // The shared pointer leads into this fixture, so it is cleared before m_reloads goes away.
        // The users go first, while a reload from one of them would still have a target.
        ~WidgetManagerTest() override
        {
            UserManager::resetShared();
            platform::WidgetCenter::setShared(nullptr);
        }

        void advance(double seconds)
        {
            m_clock.advance(std::chrono::duration<double>(seconds));
            settle();
        }
        static platform::UserDefaults& suite()
        {
            return *platform::UserDefaults::suite(platform::Bundle::appGroupIdentifier());
        }
        // A missing key and an empty list both come back as an empty array. Tests that must tell
        // them apart read suite() directly.
        static platform::Array written(std::string_view key)
        {
            auto value = suite().objectForKey(key);
            return value.isArray() ? *value.array() : platform::Array {};
        }
        // Turns on the widgets and all three of their lists. A custom user without these settings
        // has no widgets, as the test with the broken file asserts.
        User& widgetUser()
        {
            auto& user = addCustomUser();
            for (auto key : { "userHasWidgetsOption", "favoritesInWidget", "quickstarterInWidgets", "pagesInWidgets" })
                user.settings().setValue(true, key);
            return user;
        }

        WidgetManagerReloads m_reloads;
    };

} // namespace

TEST(WidgetManager, SnapshotsFitTheirSquare)
{
    struct Case {
        platform::Size size;
        double side;
        platform::Size fitted;
    };
    // The longer side is fitted and the other one rounded down: 600 x 2000 in 512 has the factor
    // 0.256, and 600 * 0.256 = 153.6 becomes 153. In the same way 1000 x 3000 gives 170.67 and so
    // 170. A picture that already fits, 300 x 200, isn't enlarged.
    for (auto test : { Case { { 1024, 768 }, 512, { 512, 384 } }, Case { { 1024, 768 }, 256, { 256, 192 } },
             Case { { 600, 2000 }, 512, { 153, 512 } }, Case { { 1000, 3000 }, 512, { 170, 512 } },
             Case { { 300, 200 }, 512, { 300, 200 } } }) {
        SCOPED_TRACE(fmt::format("{}x{} in {}", test.size.width, test.size.height, test.side));
        EXPECT_EQ(WidgetManager::fittedSize(test.size, test.side), test.fitted);
    }
}

TEST_F(WidgetManagerTest, FavouritesAreTheFirstFourteenBookmarksOfTheFolder)
{
    platform::Array childs;
    // The list is the separator, B1 to B6, a folder, B7 to B13, a folder, B14 to B20. Neither
    // separator nor folders take up a place among the fourteen, so the last favourite is B14;
    // counting them, the first fourteen entries would end at B12.
    childs.emplace_back(platform::Dictionary { { "title", "-" }, { "url", "-" } });
    for (int number = 1; number <= 20; ++number) {
        if (number % 7 == 0)
            childs.emplace_back(platform::Dictionary { { "title", "Folder" }, { "childs", platform::Array {} } });
        childs.emplace_back(widgetBookmark(number, number == 1 ? std::optional<std::string>("1") : std::nullopt));
    }
    auto& user = widgetUser();
    user.bookmarks().setItems({ platform::Dictionary { { "id", "0" }, { "title", "Bookmarks" },
        { "childs", platform::Array { platform::Dictionary { { "id", "F" }, { "title", "Favourites" }, { "favorites", true }, { "childs", childs } } } } } });
    user.bookmarks().noteFolderChanged(std::nullopt);

    // Writes at once, so the clock needn't move before the defaults are read.
    user.widgets().writeWidgetData();

    auto favorites = written(WidgetManager::kFavoritesKey);
    ASSERT_EQ(favorites.size(), 14u);
    auto red = colorLabelColor(1);
    // Each part is scaled to 255, rounded and written as two lower-case digits: 0.5 gives 127.5,
    // rounded to 128, which is "80". The colour is the one for label 1, the label B1 was given.
    auto hex = fmt::format("#{:02x}{:02x}{:02x}", static_cast<int>(std::lround(red->red() * 255)),
        static_cast<int>(std::lround(red->green() * 255)), static_cast<int>(std::lround(red->blue() * 255)));
    EXPECT_EQ(favorites[0],
        (platform::Value(platform::Dictionary { { "url", "https://1.example/" }, { "title", "B1" }, { "color", hex } })))
        << "the label's darkened colour";
    EXPECT_EQ(favorites[13]["title"], platform::Value("B14"));
    EXPECT_EQ(favorites[1]["color"], platform::Value(""));
}

TEST_F(WidgetManagerTest, TilesStopAtSixteenAcrossGroupsWithTheirPictures)
{
    auto& user = widgetUser();
    auto tiles = *user.quickstarter().quickstarterFolder();
    auto bitmap = platform::Bitmap::create(8, 8, 1, true);
    ASSERT_TRUE(bitmap);
    auto png = platform::encodePNG(**bitmap);
    ASSERT_TRUE(png);
    {
        // The pictures are found by the tile's id, here "t0-0" and "t0-1". This file holds PNG
        // data despite its name, while the widget's copy is expected to be JPEG, so the picture
        // must be encoded again and not just passed on. Each stream is a temporary, closed at the
        // end of its statement and so before the manager reads the file.
        std::ofstream(tiles / "t0-0.jpg", std::ios::binary)
            .write(reinterpret_cast<const char*>(png->data()), png->size());
        std::ofstream(tiles / "t0-1.fav", std::ios::binary) << "not a picture";
    }
    platform::Array groups;
    // Offers 3 * 10 = 30 tiles, more than the widgets take.
    for (int group = 0; group < 3; ++group) {
        platform::Array childs;
        for (int tile = 0; tile < 10; ++tile)
            childs.emplace_back(platform::Dictionary { { "id", fmt::format("t{}-{}", group, tile) },
                { "url", fmt::format("https://t{}-{}.example/", group, tile) }, { "title", "T" } });
        groups.emplace_back(platform::Dictionary { { "gid", fmt::format("g{}", group) }, { "title", "G" }, { "childs", std::move(childs) } });
    }
    user.quickstarter().setItems(std::move(groups));

    user.widgets().writeWidgetData();

    auto elements = written(WidgetManager::kQuickstarterKey);
    ASSERT_EQ(elements.size(), 16u);
    // Ten tiles come from the first group and six from the second, t1-0 to t1-5, so the limit is
    // for the groups together and not for each one.
    EXPECT_EQ(elements[15]["url"], platform::Value("https://t1-5.example/"));
    ASSERT_TRUE(elements[0]["image"].isData());
    EXPECT_EQ(platform::sniffImageFormat(*elements[0]["image"].data()), platform::ImageFormat::JPEG);
    // An unreadable picture costs the tile its image, not its place in the list.
    EXPECT_TRUE(elements[1]["image"].isNull());
}

TEST_F(WidgetManagerTest, PinnedPagesReplaceTheirAddressAndSkipPrivateTabs)
{
    auto& user = widgetUser();
    auto& widgets = user.widgets();
    auto tab = std::make_shared<ShellFakeTab>();
    tab->address = platform::URL::create("https://example.org/");
    tab->snapshot = platform::Image::drawn({ 1024, 768 }, 2);

    // Five adds follow and two entries remain. Pinning the same address again replaces the entry,
    // which is why the first one has the title "Again".
    widgets.addPage(tab);
    tab->pageTitle = "Again";
    widgets.addPage(tab);
    tab->address = platform::URL::create("http://example.org/");
    widgets.addPage(tab);
    // A copy, so making it private and changing its address leaves the first tab as it was.
    auto secret = std::make_shared<ShellFakeTab>(*tab);
    secret->isPrivateTab = true;
    secret->address = platform::URL::create("https://secret.example/");
    widgets.addPage(secret);
    tab->snapshot = nullptr;
    tab->address = platform::URL::create("https://no-picture.example/");
    widgets.addPage(tab);

    ASSERT_EQ(widgets.count(), 2);
    auto first = *widgets.item(0);
    EXPECT_EQ(first.at("title"), platform::Value("Again"));
    auto picture = platform::decodeImage(*first.at("data").data());
    ASSERT_TRUE(picture);
    // 512 × 384 points at scale 2.
    EXPECT_EQ((*picture)->pixelWidth(), 1024);
    auto small = platform::decodeImage(*first.at("dataSmall").data());
    ASSERT_TRUE(small);
    // The small picture fits a square of 256 points: 1024 x 768 becomes 256 x 192, and 192 points
    // at scale 2 are 384 pixels.
    EXPECT_EQ((*small)->pixelHeight(), 384);

    advance(1);
    EXPECT_EQ(written(WidgetManager::kPagesKey).size(), 2u);
    // Switching the pages off empties what the widgets see, while the user's own list keeps its
    // two entries for when they are switched on again.
    user.settings().setValue(false, "pagesInWidgets");
    advance(1);
    EXPECT_TRUE(written(WidgetManager::kPagesKey).empty());
    EXPECT_EQ(widgets.count(), 2);
}

TEST_F(WidgetManagerTest, ChangesWithinASecondWriteOnce)
{
    auto& user = widgetUser();
    auto& widgets = user.widgets();
    // Turning on the settings in widgetUser() already makes a write due. It is let through first,
    // so that the count below starts from a quiet state.
    advance(1);
    auto reloads = m_reloads.count;

    user.settings().setValue(false, "favoritesInWidget");
    widgets.removeItem(5);
    user.settings().setValue(true, "favoritesInWidget");
    EXPECT_TRUE(widgets.isUpdating());
    // Half a second isn't enough; the second half completes the delay, and the three changes
    // together cause one reload.
    advance(0.5);
    EXPECT_EQ(m_reloads.count, reloads);
    advance(0.5);
    EXPECT_EQ(m_reloads.count, reloads + 1);
    EXPECT_FALSE(widgets.isUpdating());
}

TEST_F(WidgetManagerTest, GuestsAndKioskUsersNeverWriteAndLeavingClearsTheLists)
{
    // Removes what may have been written before, so a null afterwards shows that neither user
    // wrote even an empty list.
    suite().removeObjectForKey(WidgetManager::kPagesKey);
    for (User* user : std::vector<User*> { &manager().guestUser(), &manager().kioskUser() }) {
        user->widgets().writeWidgetData();
        EXPECT_TRUE(suite().objectForKey(WidgetManager::kPagesKey).isNull());
    }

    auto& user = widgetUser();
    user.loginExclusively("W");
    advance(1);
    // An array, though no page was pinned: the key's presence shows that the list was written,
    // whatever is in it.
    EXPECT_TRUE(suite().objectForKey(WidgetManager::kPagesKey).isArray());
    user.logout();
    settle();
    // Leaving removes the key itself rather than writing an empty list, and does so without the
    // one-second delay.
    EXPECT_TRUE(suite().objectForKey(WidgetManager::kPagesKey).isNull());
}

TEST_F(WidgetManagerTest, ABrokenPagesFileIsKeptAsideAndTheListStartsEmpty)
{
    auto& user = addCustomUser();
    ASSERT_FALSE(user.hasWidgets());
    auto file = *user.folder() / WidgetManager::kStorageFileName;
    // A property list cut off in the middle. It has to be on disk before count() below asks for
    // the list.
    std::ofstream(file) << "<plist><array><dict><key>url";

    EXPECT_EQ(user.widgets().count(), 0);
    // The suffix is added to the whole file name, so the damaged data stays next to its old place.
    EXPECT_TRUE(std::filesystem::exists(file.string() + ".unreadable"));
}

TEST_F(WidgetManagerTest, TheEditorListsPagesForDeletionOnly)
{
    auto& widgets = widgetUser().widgets();
    EXPECT_EQ(widgets.title(), "Widget Pages");
    EXPECT_FALSE(widgets.allowsAdding());
    EXPECT_FALSE(widgets.allowsEditing());
    EXPECT_TRUE(widgets.allowsDeleting());
    // The cell is made from the record passed in, so no page needs to be pinned for this.
    auto cell = widgets.makeCell({ { "title", "Example" }, { "url", "https://example.org/" } }, 0);
    ASSERT_TRUE(cell);
    // Entries can't be edited, so a tap has nothing to open and the cell shows no selection.
    EXPECT_EQ(cell->selectionStyle(), platform::TableViewCellSelectionStyle::None);
    EXPECT_TRUE(containsText(*cell, "https://example.org/"));
}

} // namespace vu::test
