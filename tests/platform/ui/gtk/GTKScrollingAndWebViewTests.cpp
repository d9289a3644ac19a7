// A long table scrolled through its GTK scroll bar (its rows measured at once, or standing at
// an estimate until they come near the visible part), and a page of the real engine in a screen.

#include "GTKPresenterTest.h"

#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableViewController.h"
#include "platform/web/WebView.h"
#include "platform/web/WebsiteDataStore.h"
#include "platform/web/webkitgtk/WebKitGTKWebEngine.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace platform;

class Rows : public TableViewController {
public:
    Rows(int count, double estimatedRowHeight)
        : m_count(count)
        , m_estimatedRowHeight(estimatedRowHeight)
    {
    }
    void viewDidLoad() override
    {
        TableViewController::viewDidLoad();
        tableView().setEstimatedRowHeight(m_estimatedRowHeight);
    }
    int numberOfRows(TableView&, int) override { return m_count; }
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, IndexPath indexPath) override
    {
        auto cell = table.dequeueReusableCell("row");
        if (!cell)
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "row");
        cell->textLabel().setText("Row " + std::to_string(indexPath.row));
        return cell;
    }

private:
    int m_count;
    double m_estimatedRowHeight;
};

// The table's estimated row height: none, or half the rows' real height.
struct LongTableOnGTK : vu::test::GTKPresenterTest, ::testing::WithParamInterface<double> { };

INSTANTIATE_TEST_SUITE_P(RowHeights, LongTableOnGTK, ::testing::Values(kTableViewAutomaticDimension, 22.0),
    [](const auto& info) { return info.param > 0 ? "Estimated" : "Measured"; });

TEST_P(LongTableOnGTK, ScrollsToItsEndThroughTheScrollBarWithABoundedNumberOfWidgets)
{
    auto rows = std::make_shared<Rows>(10000, GetParam());
    if (!show(rows, { 600, 400 }))
        GTEST_SKIP() << "no display";
    ASSERT_TRUE(settle([&] { return findLabel(rootWidget(), "Row 0"); }));
    auto widgetsAtTheTop = presenter().mirrorCount();

    auto* bar = findOfType(widgetFor(rows->tableView()), GTK_TYPE_SCROLLBAR);
    ASSERT_TRUE(bar);
    auto* adjustment = gtk_scrollbar_get_adjustment(GTK_SCROLLBAR(bar));
    EXPECT_EQ(gtk_adjustment_get_upper(adjustment), rows->tableView().contentSize().height);
    // Step through a stretch, then jump to the end, as a dragged scroll bar does.
    for (int step = 1; step <= 50; ++step) {
        gtk_adjustment_set_value(adjustment, step * 44.0);
        ASSERT_TRUE(settle());
    }
    EXPECT_TRUE(findLabel(rootWidget(), "Row 55"));
    gtk_adjustment_set_value(adjustment, gtk_adjustment_get_upper(adjustment) - gtk_adjustment_get_page_size(adjustment));
    ASSERT_TRUE(settle([&] { return findLabel(rootWidget(), "Row 9999"); }));
    EXPECT_FALSE(findLabel(rootWidget(), "Row 0"));
    EXPECT_EQ(rows->tableView().contentOffset().y, rows->tableView().contentSize().height - 400);
    // The last rows stand at their real heights, and the scroll bar spans the content they end.
    EXPECT_EQ(rows->tableView().rectForRow({ 0, 9999 }), (Rect { { 0, rows->tableView().contentSize().height - 44 }, { 600, 44 } }));
    EXPECT_EQ(gtk_adjustment_get_upper(adjustment), rows->tableView().contentSize().height);
    EXPECT_EQ(gtk_adjustment_get_value(adjustment), rows->tableView().contentOffset().y);
    auto* last = rows->tableView().cellForRow({ 0, 9999 });
    ASSERT_TRUE(last);
    auto drawnAt = [&] { return rectIn(*last, widgetFor(rows->tableView())); };
    EXPECT_TRUE(settle([&] { return drawnAt() == Rect { { 0, 356 }, { 600, 44 } }; })) << "drawn at " << drawnAt()->minY();
    // Cells are reused, and so are their widgets: no widget per row.
    EXPECT_LE(presenter().mirrorCount(), widgetsAtTheTop + 12);

    // The model scrolling back shows in the scroll bar, without coming back as input.
    rows->tableView().setContentOffset({ 0, 440 });
    ASSERT_TRUE(settle([&] { return gtk_adjustment_get_value(adjustment) == 440; }));
    EXPECT_EQ(rows->tableView().contentOffset().y, 440);
    EXPECT_TRUE(findLabel(rootWidget(), "Row 10"));
}

// Rows of a title and a switch at the row's trailing margin, as settings rows are.
class SwitchRows : public TableViewController {
public:
    int numberOfRows(TableView&, int) override { return 30; }
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, IndexPath indexPath) override
    {
        auto cell = table.dequeueReusableCell("switch");
        if (!cell) {
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "switch");
            auto control = std::make_shared<Switch>();
            control->setTranslatesAutoresizingMaskIntoConstraints(false);
            auto& content = cell->contentView();
            content.addSubview(control);
            auto pin = [&](LayoutAttribute attribute, LayoutItem& to) {
                LayoutConstraint::make(*control, attribute, LayoutRelation::Equal, &to, attribute, 1, 0)->setActive(true);
            };
            pin(LayoutAttribute::Right, content.layoutMarginsGuide());
            pin(LayoutAttribute::CenterY, content);
            switches.push_back(control);
        }
        cell->textLabel().setText("Setting " + std::to_string(indexPath.row));
        return cell;
    }
    std::vector<std::shared_ptr<Switch>> switches;
};

using ScrollBarOnGTK = vu::test::GTKPresenterTest;

TEST_F(ScrollBarOnGTK, ASwitchAtARowsTrailingMarginStaysClearOfTheScrollBar)
{
    auto rows = std::make_shared<SwitchRows>();
    if (!show(rows, { 420, 300 }))
        GTEST_SKIP() << "no display";
    auto* table = widgetFor(rows->tableView());
    auto* bar = findOfType(table, GTK_TYPE_SCROLLBAR);
    ASSERT_TRUE(bar);
    ASSERT_TRUE(settle([&] { return !rows->switches.empty() && gtk_widget_get_visible(bar) && rectIn(*rows->switches.front(), table); }));
    ASSERT_TRUE(settleFrame());

    graphene_rect_t placed;
    ASSERT_TRUE(gtk_widget_compute_bounds(bar, table, &placed));
    EXPECT_EQ(placed.origin.x + placed.size.width, 420) << "the bar stands at the table's edge";
    for (auto& control : rows->switches) {
        auto drawn = rectIn(*control, table);
        ASSERT_TRUE(drawn);
        EXPECT_LE(drawn->maxX(), placed.origin.x) << "a switch ends under the scroll bar";
    }
    // GTK draws the bar whole within its place: a bar wider than it is given spills over the rows.
    int narrowest = 0;
    gtk_widget_measure(bar, GTK_ORIENTATION_HORIZONTAL, -1, &narrowest, nullptr, nullptr, nullptr);
    EXPECT_LE(narrowest, placed.size.width);
}

// A list under a navigation bar, as the settings show theirs: its first row stands under the bar
// and, scrolled to its end, its last row shows whole above the window's bottom edge.
TEST_F(ScrollBarOnGTK, AListUnderANavigationBarScrollsItsLastRowIntoSight)
{
    auto rows = std::make_shared<Rows>(50, kTableViewAutomaticDimension);
    rows->setTitle("Settings");
    if (!show(std::make_shared<NavigationController>(rows), { 420, 300 }))
        GTEST_SKIP() << "no display";
    auto* root = rootWidget();
    auto bottomOf = [&](const char* name) -> std::optional<double> {
        auto* label = findLabel(root, name);
        graphene_rect_t bounds;
        if (!label || !gtk_widget_compute_bounds(label, root, &bounds))
            return std::nullopt;
        return bounds.origin.y + bounds.size.height;
    };
    ASSERT_TRUE(settle([&] { return bottomOf("Row 0").has_value(); }));
    ASSERT_TRUE(settleFrame());
    auto* first = findLabel(root, "Row 0");
    graphene_rect_t firstBounds;
    ASSERT_TRUE(gtk_widget_compute_bounds(first, root, &firstBounds));
    EXPECT_GE(firstBounds.origin.y, NavigationController::kBarHeight) << "the first row stands under the bar";

    auto& table = rows->tableView();
    table.setContentOffset({ 0, table.contentSize().height - table.bounds().height() });
    ASSERT_TRUE(settle([&] { return bottomOf("Row 49").has_value(); }));
    ASSERT_TRUE(settleFrame());
    EXPECT_LE(*bottomOf("Row 49"), 300) << "the last row ends below the window";
}

class PageScreen : public ViewController {
public:
    explicit PageScreen(std::shared_ptr<WebView> webView)
        : m_webView(std::move(webView))
    {
    }
    void viewDidLoad() override
    {
        m_webView->setFrame({ { 20, 30 }, { 400, 300 } });
        view().addSubview(m_webView);
    }
    // A shortcut on a key that a search field types (the space, as the page scrolls by it).
    std::vector<std::shared_ptr<KeyCommand>> keyCommands() override
    {
        return { KeyCommand::make(" ", 0, "Scroll", "scrollAction:", [this](Command&) { ++shortcuts; }) };
    }
    int shortcuts { 0 };

private:
    std::shared_ptr<WebView> m_webView;
};

// A 400 × 300 view of the engine loading a page of its own, with nothing kept after the test.
std::shared_ptr<WebView> loadLocalPage(std::shared_ptr<WebEngine> engine, std::string html)
{
    WebViewConfiguration configuration;
    configuration.setWebsiteDataStore(WebsiteDataStore::nonPersistentDataStore());
    auto webView = WebView::create({ {}, { 400, 300 } }, std::move(configuration), std::move(engine));
    webView->loadHTMLString(std::move(html), URL::create("https://example.test/"));
    return webView;
}

using WebViewOnGTK = vu::test::GTKPresenterTest;

TEST_F(WebViewOnGTK, ShowsALocalPageOfTheEngineAtItsViewsFrame)
{
    auto engine = WebKitGTKWebEngine::create();
    if (!engine)
        GTEST_SKIP() << "WebKitGTK needs a display";
    auto webView = loadLocalPage(engine, "<title>Local</title><body style='background:#123456'>Hello</body>");
    ASSERT_TRUE(show(std::make_shared<PageScreen>(webView)));
    ASSERT_TRUE(settle([&] { return !webView->isLoading() && webView->title() == "Local"; }));

    auto* mirror = widgetFor(*webView);
    ASSERT_TRUE(mirror);
    auto* engineView = gtk_widget_get_first_child(mirror);
    ASSERT_TRUE(engineView);
    EXPECT_STREQ(G_OBJECT_TYPE_NAME(engineView), "WebKitWebView");
    EXPECT_FALSE(gtk_widget_get_next_sibling(engineView));
    ASSERT_TRUE(settle([&] { return gtk_widget_get_width(engineView) == 400 && gtk_widget_get_height(engineView) == 300; }))
        << gtk_widget_get_width(engineView) << "x" << gtk_widget_get_height(engineView) << " in " << gtk_widget_get_width(mirror) << "x"
        << gtk_widget_get_height(mirror);
    graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
    graphene_point_t inRoot;
    ASSERT_TRUE(gtk_widget_compute_point(engineView, rootWidget(), &origin, &inRoot));
    EXPECT_EQ(inRoot.x, 20);
    EXPECT_EQ(inRoot.y, 30);
}

// Bars of the app that lie over the web view's edges: the engine lays the page out in the rest
// (its heading starts below the top bar, its window is that tall), the find bar stands over that
// page, and the page has the whole view again once the bars leave.
TEST_F(WebViewOnGTK, ThePageIsLaidOutClearOfTheObscuredInsets)
{
    auto engine = WebKitGTKWebEngine::create();
    if (!engine)
        GTEST_SKIP() << "WebKitGTK needs a display";
    auto webView = loadLocalPage(
        engine, "<title>Inset</title><body style='margin:0'><h1 id='h' style='margin:0'>Top</h1></body>");
    ASSERT_TRUE(show(std::make_shared<PageScreen>(webView)));
    ASSERT_TRUE(settle([&] { return !webView->isLoading() && webView->title() == "Inset"; }));
    auto* mirror = widgetFor(*webView);
    ASSERT_TRUE(mirror);
    auto* engineView = gtk_widget_get_first_child(mirror);
    ASSERT_TRUE(engineView);
    // The page's own measure of its window and where its heading stands.
    auto pageReads = [&](const std::string& script) {
        std::optional<double> read;
        webView->evaluateJavaScript(script, std::nullopt, ContentWorld::page(), [&](Expected<Value> answer) {
            read = answer && answer->isNumber() ? answer->realValue() : -1;
        });
        return settle([&] { return read.has_value(); }) ? *read : -1;
    };
    auto engineAt = [&](Rect expected) {
        return settle([&] {
            graphene_rect_t place;
            return gtk_widget_compute_bounds(engineView, rootWidget(), &place)
                && Rect { { place.origin.x, place.origin.y }, { place.size.width, place.size.height } } == expected;
        });
    };

    webView->setObscuredContentInsets({ 50, 0, 20, 0 });
    EXPECT_EQ(webView->scrollView().frame(), (Rect { { 0, 50 }, { 400, 230 } }));
    ASSERT_TRUE(engineAt({ { 20, 80 }, { 400, 230 } }));
    EXPECT_TRUE(settle([&] { return pageReads("window.innerHeight") == 230; }));
    EXPECT_EQ(pageReads("document.getElementById('h').getBoundingClientRect().top"), 0)
        << "the heading starts the page";

    auto* find = webView->findInteraction();
    ASSERT_TRUE(find);
    find->setSearchText("Top");
    find->presentFindNavigator();
    GtkWidget* entry = nullptr;
    ASSERT_TRUE(settle([&] { return (entry = findOfType(mirror, GTK_TYPE_SEARCH_ENTRY)) && gtk_widget_is_visible(entry); }));
    ASSERT_TRUE(settleFrame());
    graphene_rect_t bar;
    ASSERT_TRUE(gtk_widget_compute_bounds(gtk_widget_get_parent(entry), mirror, &bar));
    EXPECT_EQ(bar.origin.y, 50 + 8) << "the find bar stands over the page, below the top bar";
    find->dismissFindNavigator();

    webView->setObscuredContentInsets({});
    ASSERT_TRUE(engineAt({ { 20, 30 }, { 400, 300 } }));
    EXPECT_TRUE(settle([&] { return pageReads("window.innerHeight") == 300; }));
}

// The engine finds on its own: its find bar stands over the page's top right corner while the
// find interaction shows, and what is typed there, Return and Escape drive the interaction.
TEST_F(WebViewOnGTK, TheFindBarShowsOverThePageAndStepsThroughTheMatches)
{
    auto engine = WebKitGTKWebEngine::create();
    if (!engine)
        GTEST_SKIP() << "WebKitGTK needs a display";
    auto webView = loadLocalPage(engine, "<title>Fruit</title><body style='font-size:32px'>apple banana apple cherry</body>");
    auto screen = std::make_shared<PageScreen>(webView);
    ASSERT_TRUE(show(screen));
    ASSERT_TRUE(settle([&] { return !webView->isLoading() && webView->title() == "Fruit"; }));
    auto* find = webView->findInteraction();
    ASSERT_TRUE(find);
    auto* mirror = widgetFor(*webView);
    ASSERT_TRUE(mirror);
    EXPECT_FALSE(findOfType(mirror, GTK_TYPE_SEARCH_ENTRY)) << "no bar before a search";

    find->setSearchText("banana");
    find->presentFindNavigator();
    GtkWidget* entry = nullptr;
    ASSERT_TRUE(settle([&] { return (entry = findOfType(mirror, GTK_TYPE_SEARCH_ENTRY)) && gtk_widget_is_visible(entry); }));
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry)), "banana") << "the bar starts with the interaction's text";
    EXPECT_TRUE(gtk_widget_has_focus(entry) || gtk_widget_is_ancestor(gtk_root_get_focus(gtk_widget_get_root(entry)), entry));
    ASSERT_TRUE(settleFrame());
    auto* bar = gtk_widget_get_parent(entry);
    graphene_rect_t place;
    ASSERT_TRUE(gtk_widget_compute_bounds(bar, mirror, &place));
    EXPECT_EQ(place.origin.y, 8);
    EXPECT_GT(place.origin.x, 0);
    EXPECT_EQ(place.origin.x + place.size.width, 400 - 8) << "at the page's right edge";

    EXPECT_FALSE(pressKey(GDK_KEY_space, GdkModifierType(0))) << "a space typed in the bar is the bar's";
    EXPECT_EQ(screen->shortcuts, 0);
    gtk_editable_set_text(GTK_EDITABLE(entry), "apple");
    ASSERT_TRUE(settle([&] { return find->searchText() == "apple" && find->highlightedResultIndex() == 0; }))
        << find->searchText() << " " << find->highlightedResultIndex().value_or(-1);
    g_signal_emit_by_name(entry, "activate");
    ASSERT_TRUE(settle([&] { return find->highlightedResultIndex() == 1; })) << "Return goes on to the next match";

    // The matches are marked on the page while the bar shows; Escape ends the search, and no mark
    // of it stays: no coloured pixel in the page, nothing selected.
    auto markedPixels = [&] {
        auto place = rectIn(*webView, rootWidget());
        if (!place)
            return -1;
        auto shown = GTKPresenterTest::screen();
        int marked = 0;
        for (int y = static_cast<int>(place->minY()); y < static_cast<int>(place->maxY()); ++y) {
            for (int x = static_cast<int>(place->minX()); x < static_cast<int>(place->maxX()); ++x) {
                auto colour = shown.at(x, y);
                auto [low, high] = std::minmax({ colour.red, colour.green, colour.blue });
                marked += high - low > 60;
            }
        }
        return marked;
    };
    auto selection = [&] {
        std::optional<std::string> selected;
        webView->evaluateJavaScript("getSelection().toString()", std::nullopt, ContentWorld::page(),
            [&](Expected<Value> answer) { selected = answer && answer->string() ? *answer->string() : "?"; });
        return settle([&] { return selected.has_value(); }) ? *selected : "?";
    };
    EXPECT_TRUE(settle([&] { return markedPixels() > 20; })) << "the matches are marked";
    g_signal_emit_by_name(entry, "stop-search");
    EXPECT_FALSE(find->isFindNavigatorVisible());
    ASSERT_TRUE(settle([&] { return !gtk_widget_get_visible(bar); }));
    EXPECT_TRUE(settle([&] { return markedPixels() == 0; })) << markedPixels() << " marked pixels after the bar closed";
    EXPECT_EQ(selection(), "");
    EXPECT_TRUE(pressKey(GDK_KEY_space, GdkModifierType(0))) << "with the bar gone the shortcut is back";
    EXPECT_EQ(screen->shortcuts, 1);

    find->presentFindNavigator();
    ASSERT_TRUE(settle([&] { return gtk_widget_is_visible(bar); }));
    ASSERT_TRUE(settleFrame());
    ASSERT_TRUE(gtk_widget_compute_bounds(bar, mirror, &place));
    EXPECT_GT(place.size.width, 100) << "a bar shown again has its size";
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry)), "apple");
}

// A long page with its matches below the fold: the bar says where the match shown stands among how
// many, and each step, forward, back and round the end, brings the match into view.
TEST_F(WebViewOnGTK, FindCountsTheMatchesAndBringsEachIntoView)
{
    auto engine = WebKitGTKWebEngine::create();
    if (!engine)
        GTEST_SKIP() << "WebKitGTK needs a display";
    std::string page = "<title>Long</title><body style='font-size:20px'>";
    for (int paragraph = 0; paragraph < 200; ++paragraph) {
        // From the 20th paragraph on, one in six: 30 matches, all below the fold.
        bool hasMatch = paragraph >= 20 && paragraph % 6 == 2;
        page += "<p id='p" + std::to_string(paragraph) + "'>paragraph " + std::to_string(paragraph)
            + (hasMatch ? " holds a needle" : "") + "</p>";
    }
    auto webView = loadLocalPage(engine, page + "</body>");
    auto screen = std::make_shared<PageScreen>(webView);
    ASSERT_TRUE(show(screen));
    ASSERT_TRUE(settle([&] { return !webView->isLoading() && webView->title() == "Long"; }));
    auto* find = webView->findInteraction();
    ASSERT_TRUE(find);
    // The paragraph of the selected match, and whether it stands inside the page's window.
    auto shownMatch = [&](std::string_view text = "needle") {
        std::optional<std::string> answer;
        webView->evaluateJavaScript("(() => { let s = getSelection(); if (!s.rangeCount || s.toString() != '" + std::string(text)
                + "') return 'none';"
                  " let r = s.getRangeAt(0).getBoundingClientRect();"
                  " return s.anchorNode.parentNode.id + (r.top >= 0 && r.bottom <= innerHeight ? ' shown' : ' hidden'); })()",
            std::nullopt, ContentWorld::page(),
            [&](Expected<Value> value) { answer = value && value->string() ? *value->string() : "?"; });
        return settle([&] { return answer.has_value(); }) ? *answer : "?";
    };
    auto* mirror = widgetFor(*webView);
    ASSERT_TRUE(mirror);
    find->setSearchText("needle");
    find->presentFindNavigator();
    ASSERT_TRUE(settle([&] {
        auto* entry = findOfType(mirror, GTK_TYPE_SEARCH_ENTRY);
        return entry && gtk_widget_is_visible(entry);
    }));
    find->findNext();
    auto labelText = [&] {
        for (auto* child = gtk_widget_get_first_child(gtk_widget_get_parent(findOfType(mirror, GTK_TYPE_SEARCH_ENTRY))); child;
             child = gtk_widget_get_next_sibling(child)) {
            if (GTK_IS_LABEL(child) && gtk_widget_get_visible(child))
                return std::string(gtk_label_get_text(GTK_LABEL(child)));
        }
        return std::string();
    };
    ASSERT_TRUE(settle([&] { return labelText() == "1 of 30"; })) << labelText();
    EXPECT_EQ(find->matchCount(), 30u);
    EXPECT_TRUE(settle([&] { return shownMatch() == "p20 shown"; })) << shownMatch();
    struct Step {
        bool backwards;
        const char* text;
        const char* match;
    };
    for (auto [backwards, text, match] : { Step { false, "2 of 30", "p26 shown" }, Step { false, "3 of 30", "p32 shown" },
             Step { true, "2 of 30", "p26 shown" }, Step { true, "1 of 30", "p20 shown" }, Step { true, "30 of 30", "p194 shown" } }) {
        if (backwards)
            find->findPrevious();
        else
            find->findNext();
        EXPECT_TRUE(settle([&] { return labelText() == text; })) << labelText() << " instead of " << text;
        EXPECT_TRUE(settle([&] { return shownMatch() == match; })) << shownMatch() << " instead of " << match;
    }
    // What a person sees, once the last step is drawn (for a look by hand: VU_TEST_PICTURES=<folder>
    // keeps the screen): the bar whole over the page.
    ASSERT_TRUE(settleFrame());
    auto* bar = gtk_widget_get_parent(findOfType(mirror, GTK_TYPE_SEARCH_ENTRY));
    graphene_rect_t place;
    ASSERT_TRUE(gtk_widget_compute_bounds(bar, mirror, &place));
    for (auto* child = gtk_widget_get_first_child(bar); child; child = gtk_widget_get_next_sibling(child)) {
        graphene_rect_t inside;
        ASSERT_TRUE(gtk_widget_compute_bounds(child, mirror, &inside));
        EXPECT_LE(inside.origin.x + inside.size.width, place.origin.x + place.size.width) << G_OBJECT_TYPE_NAME(child);
    }
    (void)GTKPresenterTest::screen();

    // The same text typed again after the steps scrolled the page: the engine goes on from the
    // match it shows, and the bar says which that is, not the first.
    auto* entry = findOfType(mirror, GTK_TYPE_SEARCH_ENTRY);
    for (int step = 0; step < 5; ++step)
        find->findNext();
    ASSERT_TRUE(settle([&] { return labelText() == "5 of 30" && shownMatch() == "p44 shown"; })) << labelText() << ", " << shownMatch();
    // The bar's words for the match the page shows: the paragraphs with a match are the 20th and
    // every sixth after it.
    auto wordsForShownMatch = [&](std::string_view text) {
        auto shown = shownMatch(text);
        if (!shown.starts_with("p") || !shown.ends_with(" shown"))
            return shown;
        return std::to_string((std::stoi(shown.substr(1)) - 20) / 6 + 1) + " of 30";
    };
    for (auto typed : { "needl", "needle" }) {
        SCOPED_TRACE(typed);
        gtk_editable_set_text(GTK_EDITABLE(entry), typed);
        EXPECT_TRUE(settle([&] { return find->searchText() == typed && find->highlightedResultIndex() && labelText() == wordsForShownMatch(typed); }))
            << labelText() << " over the match " << shownMatch(typed);
        EXPECT_NE(labelText(), "1 of 30");
    }

    // A new search whose first step goes back stands on the last match, and says so.
    find->dismissFindNavigator();
    find->setSearchText("holds");
    find->presentFindNavigator();
    find->findPrevious();
    EXPECT_TRUE(settle([&] { return labelText() == "30 of 30" && shownMatch("holds") == "p194 shown"; }))
        << labelText() << " over the match " << shownMatch("holds");

    // A text the page does not hold, typed in the bar.
    gtk_editable_set_text(GTK_EDITABLE(entry), "haystack");
    EXPECT_TRUE(settle([&] { return labelText() == "Not found"; })) << labelText();
}

} // namespace
