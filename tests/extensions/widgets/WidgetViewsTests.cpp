// The widgets as the headless interface layer draws them: tiles and their fallbacks, grids per
// family, the shortcut panels, the gallery, the page widget and when timelines are asked again.

#include "extensions/widgets/PageWidget.h"
#include "extensions/widgets/TimelineReloader.h"
#include "extensions/widgets/WidgetBundle.h"
#include "extensions/widgets/WidgetData.h"
#include "extensions/widgets/WidgetEntryViews.h"
#include "extensions/widgets/WidgetResources.h"
#include "extensions/widgets/WidgetStack.h"
#include "extensions/widgets/WidgetTiles.h"

#include "WidgetTestSupport.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/runloop/ManualClock.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "support/RunUntil.h"

#include <fmt/format.h>

namespace vu::test {

namespace {

    using namespace widgets;
    using widgets::BookmarkAppIntent;
    using widgets::ShortcutAppIntent;

    std::vector<WidgetIntent>* s_sent = nullptr;

    class WidgetViewsTest : public WidgetDataRootTest {
    protected:
        WidgetViewsTest() { s_sent = &m_sent; }
        ~WidgetViewsTest() override { s_sent = nullptr; }

        IntentHandler handler()
        {
            return [](const WidgetIntent& intent) { s_sent->push_back(intent); };
        }

        // Every tile of a stack, row by row.
        static std::vector<WidgetTile*> tiles(const WidgetStack& stack)
        {
            std::vector<WidgetTile*> found;
            for (auto& item : stack.arranged()) {
                if (auto* tile = dynamic_cast<WidgetTile*>(item.view.get()))
                    found.push_back(tile);
                else if (auto* nested = dynamic_cast<WidgetStack*>(item.view.get())) {
                    auto inner = tiles(*nested);
                    found.insert(found.end(), inner.begin(), inner.end());
                }
            }
            return found;
        }

        static std::vector<std::vector<std::string>> rowsOfParameters(const WidgetStack& stack)
        {
            std::vector<std::vector<std::string>> rows;
            for (auto& item : stack.arranged()) {
                auto* row = dynamic_cast<WidgetStack*>(item.view.get());
                if (!row)
                    continue;
                std::vector<std::string> parameters;
                for (auto* tile : tiles(*row))
                    parameters.push_back(actionParameter(tile->intent()));
                rows.push_back(parameters);
            }
            return rows;
        }

        static platform::Array favourites(int count)
        {
            platform::Array list;
            for (int index = 0; index < count; ++index)
                list.emplace_back(platform::Dictionary { { "url", fmt::format("{}", index) }, { "title", fmt::format("T{}", index) } });
            return list;
        }

        WidgetManager m_reader { &suite() };
        std::vector<WidgetIntent> m_sent;
    };

} // namespace

TEST_F(WidgetViewsTest, BookmarkTilesFallBackForMissingAndWronglyTypedValues)
{
    auto label = platform::Color::label();
    struct Case {
        std::string_view name;
        std::optional<platform::Dictionary> item;
        std::string address;
        std::string title;
        bool hasSymbol;
        platform::Color colour;
        platform::Color background;
    };
    std::vector<Case> cases {
        { "no favourite", std::nullopt, "", "", false, label, platform::Color::secondarySystemBackground() },
        { "a favourite", platform::Dictionary { { "url", "https://a.example/" }, { "title", "A" }, { "color", "" } },
            "https://a.example/", "A", true, label, platform::Color::systemBackground() },
        { "an empty title", platform::Dictionary { { "url", "https://a.example/" }, { "title", "" } }, "https://a.example/",
            "", true, label, platform::Color::systemBackground() },
        { "no title", platform::Dictionary { { "url", "https://a.example/" } }, "https://a.example/", "", false, label,
            platform::Color::secondarySystemBackground() },
        { "pure red", platform::Dictionary { { "title", "R" }, { "color", "#ff0000" } }, "", "R", true,
            platform::Color(1, 0, 0, 1), platform::Color::systemBackground() },
        { "numbers everywhere", platform::Dictionary { { "url", 1 }, { "title", 2 }, { "color", 3 } }, "", "", false, label,
            platform::Color::secondarySystemBackground() },
        { "a colour without digits", platform::Dictionary { { "title", "Z" }, { "color", "#zz" } }, "", "Z", true,
            platform::Color(0, 0, 0, 1), platform::Color::systemBackground() },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        BookmarkView view(test.item, handler());
        EXPECT_EQ(view.titleLabel().text(), test.title);
        EXPECT_EQ(view.icon().image() != nullptr, test.hasSymbol);
        if (test.hasSymbol)
            EXPECT_EQ(view.icon().image()->name(), "bookmark");
        EXPECT_EQ(view.titleLabel().textColor(), test.colour);
        EXPECT_EQ(view.icon().tintColor(), test.colour);
        EXPECT_EQ(view.inner().backgroundColor(), test.background);
        EXPECT_EQ(view.backgroundColor(), platform::Color::systemGray4()) << "the ring";
        m_sent.clear();
        view.tap();
        EXPECT_EQ(m_sent, std::vector<WidgetIntent> { BookmarkAppIntent { test.address } });
    }
}

TEST_F(WidgetViewsTest, StartPageTilesShowTheirPictureOrTheBookmarkSymbol)
{
    auto jpeg = solidPicture(32, 32, { 0, 128, 0, 255 }, PictureFormat::JPEG);
    struct Case {
        std::string_view name;
        std::optional<platform::Dictionary> item;
        bool hasPicture;
        bool showsSymbol;
    };
    std::vector<Case> cases {
        { "no tile", std::nullopt, false, false },
        { "a JPEG picture", platform::Dictionary { { "url", "https://a.example/" }, { "image", jpeg } }, true, false },
        { "no picture", platform::Dictionary { { "url", "https://a.example/" } }, false, true },
        { "text for a picture", platform::Dictionary { { "image", "picture" } }, false, true },
        { "a picture that does not decode", platform::Dictionary { { "image", brokenPicture() } }, false, true },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        QuickstarterView view(test.item, handler());
        view.setFrame({ { 0, 0 }, { 80, 80 } });
        view.layoutIfNeeded();
        EXPECT_EQ(view.showsSymbol(), test.showsSymbol);
        auto* image = view.picture().image().get();
        if (test.showsSymbol) {
            ASSERT_TRUE(image);
            EXPECT_EQ(image->name(), "bookmark");
            EXPECT_EQ(view.picture().frame(), (platform::Rect { { 12, 12 }, { 54, 54 } })) << "inset by 12";
        } else
            EXPECT_EQ(image != nullptr, test.hasPicture);
        EXPECT_EQ(view.inner().backgroundColor(),
            test.hasPicture ? platform::Color::systemBackground() : platform::Color::secondarySystemBackground());
    }
}

TEST_F(WidgetViewsTest, AStartPagePictureNarrowerThanSixtyFourPointsIsNotSmoothed)
{
    for (auto [width, smoothed] : { std::pair { 32, false }, { 63, false }, { 64, true }, { 128, true } }) {
        SCOPED_TRACE(width);
        auto png = solidPicture(width, width, { 0, 128, 0, 255 }, PictureFormat::PNG);
        QuickstarterView view(platform::Dictionary { { "url", "https://a.example/" }, { "image", png } }, handler());
        ASSERT_TRUE(view.picture().image());
        EXPECT_EQ(view.picture().interpolatesPixels(), smoothed);
    }
}

TEST_F(WidgetViewsTest, CommandButtonsCarryTheirShortcutAndAUnmaximisedOneStaysLow)
{
    ButtonView low("book", "Bookmarks", "bookmarks", false, handler());
    EXPECT_EQ(low.maximumHeight(), 44 + 2 * 8 + 2);
    ButtonView tall("book", "Bookmarks", "bookmarks", true, handler());
    EXPECT_FALSE(tall.maximumHeight());
    tall.tap();
    EXPECT_EQ(m_sent, std::vector<WidgetIntent> { ShortcutAppIntent { "bookmarks" } });
}

TEST_F(WidgetViewsTest, GridCellsShowItemRowTimesColumnsPlusColumn)
{
    suite().setObject(WidgetManager::kFavoritesKey, favourites(15));
    suite().setObject(WidgetManager::kQuickstarterKey, favourites(5));
    struct Case {
        std::string_view name;
        std::shared_ptr<WidgetEntryView> view;
        std::vector<std::vector<std::string>> rows;
    };
    WidgetEntry entry { platform::Date::now() };
    std::vector<Case> cases {
        { "small favourites", std::make_shared<FavoritesWidgetEntryView>(entry, WidgetFamily::Small, m_reader, handler()),
            { { "0" }, { "1" }, { "2" } } },
        { "medium favourites", std::make_shared<FavoritesWidgetEntryView>(entry, WidgetFamily::Medium, m_reader, handler()),
            { { "0", "1" }, { "2", "3" }, { "4", "5" } } },
        { "large favourites", std::make_shared<FavoritesWidgetEntryView>(entry, WidgetFamily::Large, m_reader, handler()),
            { { "0", "1" }, { "2", "3" }, { "4", "5" }, { "6", "7" }, { "8", "9" }, { "10", "11" }, { "12", "13" } } },
        { "small tiles", std::make_shared<QuickstarterWidgetEntryView>(entry, WidgetFamily::Small, m_reader, handler()),
            { { "0", "1" }, { "2", "3" } } },
        { "medium tiles", std::make_shared<QuickstarterWidgetEntryView>(entry, WidgetFamily::Medium, m_reader, handler()),
            { { "0", "1", "2", "3" }, { "4", "", "", "" } } },
        { "large tiles", std::make_shared<QuickstarterWidgetEntryView>(entry, WidgetFamily::Large, m_reader, handler()),
            { { "0", "1", "2", "3" }, { "4", "", "", "" }, { "", "", "", "" }, { "", "", "", "" } } },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(rowsOfParameters(test.view->content()), test.rows);
    }
}

TEST_F(WidgetViewsTest, GridsFillTheWidgetFourteenPointsFromItsEdges)
{
    suite().setObject(WidgetManager::kFavoritesKey, 7);
    FavoritesWidgetEntryView view({ platform::Date::now() }, WidgetFamily::Small, m_reader, handler());
    view.setFrame({ { 0, 0 }, widgetSize(WidgetFamily::Small) });
    view.layoutIfNeeded();
    auto cells = tiles(view.content());
    ASSERT_EQ(cells.size(), 3u) << "a list of the wrong type: empty cells";
    EXPECT_EQ(cells.front()->convertRect(cells.front()->bounds(), &view).origin, (platform::Point { 14, 14 }));
    EXPECT_EQ(cells.back()->convertRect(cells.back()->bounds(), &view).maxY(), 170 - 14);
    for (auto* cell : cells) {
        EXPECT_EQ(cell->frame().width(), 170 - 2 * 14);
        EXPECT_EQ(cell->intent(), WidgetIntent { BookmarkAppIntent { "" } });
    }
}

TEST_F(WidgetViewsTest, ShortcutPanelsPerFamily)
{
    suite().setObject(WidgetManager::kQuickstarterKey, favourites(7));
    WidgetEntry entry { platform::Date::now() };
    struct Case {
        std::string_view name;
        std::shared_ptr<WidgetEntryView> view;
        std::string searchCaption;
        std::vector<std::string> commands;
    };
    std::vector<Case> cases {
        { "small", std::make_shared<Viduv_Vidazi_WidgetsEntryView>(entry, WidgetFamily::Small, handler()), "Search",
            { "search", "newtab", "newprivatetab" } },
        { "medium", std::make_shared<Viduv_Vidazi_WidgetsEntryView>(entry, WidgetFamily::Medium, handler()),
            "Address & Search", { "search", "newtab", "newprivatetab", "bookmarks" } },
        { "large", std::make_shared<Viduv_Vidazi_WidgetsEntryView>(entry, WidgetFamily::Large, handler()),
            "Address & Search",
            { "search", "newtab", "newprivatetab", "bookmarks", "modules", "settings", "quickstarter", "qrcode",
                "readinglist", "homepage" } },
        { "with tiles", std::make_shared<ShortcutsQuickstarterWidgetEntryView>(entry, WidgetFamily::Large, m_reader, handler()),
            "Address & Search",
            { "search", "newtab", "newprivatetab", "bookmarks", "0", "1", "2", "3", "4", "5", "6", "", "", "", "", "" } },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        test.view->setFrame({ { 0, 0 }, widgetSize(test.view->family()) });
        test.view->layoutIfNeeded();
        auto cells = tiles(test.view->content());
        std::vector<std::string> commands;
        for (auto* cell : cells)
            commands.push_back(actionParameter(cell->intent()));
        EXPECT_EQ(commands, test.commands);
        auto* search = dynamic_cast<SearchView*>(cells.front());
        ASSERT_TRUE(search);
        EXPECT_EQ(search->caption().text(), test.searchCaption);
        for (auto* cell : cells) {
            auto* button = dynamic_cast<ButtonView*>(cell);
            if (!button)
                continue;
            if (button->maximize())
                EXPECT_GT(button->frame().height(), 62) << "maximised buttons share the height";
            else
                EXPECT_EQ(button->frame().height(), 62) << "at most 44 points of content";
        }
    }
}

TEST_F(WidgetViewsTest, IntentsCarryTheAppsActionsAndChangeNothingHere)
{
    suite().setObject(WidgetManager::kFavoritesKey, favourites(1));
    auto before = suite().dictionaryRepresentation();
    BookmarkAppIntent { "https://a.example/" }.perform();
    ShortcutAppIntent { "newtab" }.perform();
    EXPECT_EQ(suite().dictionaryRepresentation(), before);
    EXPECT_EQ(actionName(BookmarkAppIntent { "https://a.example/" }), "BookmarkAppIntent");
    EXPECT_EQ(actionName(ShortcutAppIntent { "newtab" }), "ShortcutAppIntent");
    EXPECT_EQ(actionParameter(BookmarkAppIntent {}), "") << "an empty tile sends the empty address";
    EXPECT_EQ(actionParameter(ShortcutAppIntent { "qrcode" }), "qrcode");
}

TEST_F(WidgetViewsTest, TextsComeFromTheTableOfTheLanguage)
{
    struct Case {
        std::string language;
        std::string search;
        std::string page;
    };
    for (auto& test : { Case { "de", "Suche", "Seite" }, Case { "en", "Search", "Page" }, Case { "fr", "Search", "Page" } }) {
        SCOPED_TRACE(test.language);
        WidgetResources::setLanguage(test.language);
        EXPECT_EQ(WidgetResources::localizedString("Search"), test.search);
        EXPECT_EQ(WidgetResources::localizedString("Page"), test.page);
        EXPECT_EQ(WidgetResources::localizedString("NoSuchKey"), "NoSuchKey") << "the key itself";
    }
    WidgetResources::setLanguage({});
}

TEST_F(WidgetViewsTest, TheGalleryListsTheBundleInOrder)
{
    std::vector<std::string> kinds;
    for (auto& configuration : widgetBundle())
        kinds.emplace_back(configuration.kind);
    EXPECT_EQ(kinds, (std::vector<std::string> { "Viduv_Vidazi_Shortcuts_Widget", "Viduv_Vidazi_Quickstarter_Widget",
                         "Viduv_Vidazi_Favorites_Widget", "Viduv_Vidazi_ShortcutsQuickstarter_Widget",
                         "Viduv_Vidazi_Page_Widget", "Viduv_Vidazi_LiveActivity" }));
    auto& both = *widgetConfiguration("Viduv_Vidazi_ShortcutsQuickstarter_Widget");
    EXPECT_EQ(both.families, std::vector<WidgetFamily> { WidgetFamily::Large });
    EXPECT_FALSE(makeWidgetView(both, WidgetFamily::Small, m_reader, std::nullopt, handler()));
    auto& page = *widgetConfiguration("Viduv_Vidazi_Page_Widget");
    EXPECT_EQ(page.families, (std::vector<WidgetFamily> { WidgetFamily::Small, WidgetFamily::Large }));
    EXPECT_EQ(page.reloadPolicy, ReloadPolicy::Never);
    EXPECT_EQ(widgetConfiguration("Viduv_Vidazi_Shortcuts_Widget")->containerBackground, platform::Color::secondarySystemFill());
    EXPECT_EQ(widgetConfiguration("Viduv_Vidazi_Favorites_Widget")->containerBackground, platform::Color::tertiarySystemFill());
}

TEST_F(WidgetViewsTest, StaticTimelinesHoldOneEntryDatedNowThatEnds)
{
    platform::ManualClock clock;
    StaticWidgetProvider provider;
    std::optional<Timeline<WidgetEntry>> timeline;
    provider.timeline([&](auto result) { timeline = result; });
    ASSERT_TRUE(timeline);
    ASSERT_EQ(timeline->entries.size(), 1u);
    EXPECT_EQ(timeline->entries[0].date, clock.now());
    EXPECT_EQ(timeline->policy, ReloadPolicy::AtEnd);
    EXPECT_EQ(provider.placeholder().date, clock.now());
    std::optional<WidgetEntry> snapshot;
    provider.snapshot([&](auto entry) { snapshot = entry; });
    EXPECT_EQ(snapshot->date, clock.now());
}

TEST_F(WidgetViewsTest, TheHostAsksAgainEveryQuarterHourOnlyForWidgetsWhoseEntryEnds)
{
    platform::ManualClock clock;
    int atEnd = 0;
    int never = 0;
    TimelineReloader ending(suite().filePath(), ReloadPolicy::AtEnd, [&] { ++atEnd; });
    TimelineReloader lasting(suite().filePath(), ReloadPolicy::Never, [&] { ++never; });
    clock.advance(std::chrono::duration<double>(kAtEndReloadInterval - 1));
    EXPECT_EQ(atEnd, 0);
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(atEnd, 1);
    clock.advance(std::chrono::duration<double>(2 * kAtEndReloadInterval));
    EXPECT_EQ(atEnd, 3);
    EXPECT_EQ(never, 0);
}

TEST_F(WidgetViewsTest, TheHostAsksAgainWhenTheAppReplacesTheSuite)
{
    platform::ManualClock clock;
    suite().setObject(WidgetManager::kFavoritesKey, favourites(1));
    int reloads = 0;
    bool gathered = false;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(platform::CloudContainerQuery::kDidFinishGatheringNotification), [&](auto&) { gathered = true; });
    TimelineReloader reloader(suite().filePath(), ReloadPolicy::Never, [&] { ++reloads; });
    auto step = [&] { clock.advance(std::chrono::seconds(1)); };
    ASSERT_TRUE(runUntil([&] { step(); return gathered; }));
    EXPECT_EQ(reloads, 0) << "the first listing is no change";
    suite().setObject(WidgetManager::kFavoritesKey, favourites(2));
    EXPECT_TRUE(runUntil([&] { step(); return reloads == 1; }));
    // Another file of the folder is not the app group's.
    platform::UserDefaults::standard().setObject("unrelated", 1);
    for (int turn = 0; turn < 5; ++turn)
        step();
    EXPECT_EQ(reloads, 1);
}

TEST_F(WidgetViewsTest, PageQueryOffersEveryPageInStoredOrderAndTheFirstByDefault)
{
    auto picture = solidPicture(8, 6, { 255, 0, 0, 255 });
    PageQuery query(m_reader);
    auto none = query.suggestedEntities();
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].displayRepresentation(), "Viduv Vidazi");
    EXPECT_EQ(query.defaultResult().id, none[0].id);

    platform::Array pages;
    for (auto name : { "c", "a", "b" })
        pages.emplace_back(platform::Dictionary { { "url", fmt::format("https://{}.example/", name) }, { "title", name }, { "data", picture } });
    suite().setObject(WidgetManager::kPagesKey, pages);
    std::vector<std::string> titles;
    for (auto& entity : query.entities({ "https://a.example/" })) {
        titles.push_back(entity.displayRepresentation());
        EXPECT_EQ(entity.id, entity.url);
    }
    EXPECT_EQ(titles, (std::vector<std::string> { "c", "a", "b" })) << "not filtered by what was asked";
    EXPECT_EQ(query.defaultResult().url, "https://c.example/");
    EXPECT_EQ(PageEntity::placeholder().id, "0");
}

TEST_F(WidgetViewsTest, ThePageWidgetShowsItsPageOrOpensABlankPage)
{
    auto large = platform::Image::drawn({ 40, 30 });
    auto small = platform::Image::drawn({ 20, 15 });
    PageEntity entity { "https://a.example/", "A long title of a page that goes on", "https://a.example/", large, small };
    PageProvider provider;
    auto timeline = provider.timeline({ entity });
    ASSERT_EQ(timeline.entries.size(), 1u);
    EXPECT_EQ(timeline.policy, ReloadPolicy::Never);

    struct Case {
        std::string_view name;
        std::optional<PageEntity> page;
        WidgetFamily family;
        std::shared_ptr<platform::Image> image;
        std::string title;
        std::string address;
    };
    for (auto& test : { Case { "small", entity, WidgetFamily::Small, small, entity.title, entity.url },
             Case { "large", entity, WidgetFamily::Large, large, entity.title, entity.url },
             Case { "gone", std::nullopt, WidgetFamily::Large, nullptr, "", "about:blank" } }) {
        SCOPED_TRACE(test.name);
        PageWidgetEntryView view(provider.timeline({ test.page }).entries.front(), test.family, handler());
        view.setFrame({ { 0, 0 }, widgetSize(test.family) });
        view.layoutIfNeeded();
        EXPECT_EQ(view.snapshot().image(), test.image);
        EXPECT_EQ(view.titleLabel().text(), test.title);
        EXPECT_EQ(view.titleLabel().numberOfLines(), 1);
        EXPECT_LE(view.titleLabel().frame().width(), view.bounds().width() - 30);
        EXPECT_EQ(view.titleLabel().frame().maxY(), view.bounds().height() - 8);
        m_sent.clear();
        view.tap();
        EXPECT_EQ(m_sent, std::vector<WidgetIntent> { BookmarkAppIntent { test.address } });
    }
}

} // namespace vu::test
