// The widget host as a process on a data root that the app's own objects wrote: its listings,
// its drawings checked by pixels, and taps that reach an app instance over a private session bus.

#if defined(VU_WIDGETS_EXECUTABLE)

#include "app/AppWiringTest.h"
#include "WidgetTestSupport.h"

#include "app/WidgetManager.h"
#include "models/bookmarks/Bookmarks.h"
#include "extensions/widgets/WidgetBundle.h"
#include "extensions/widgets/WidgetData.h"
#include "extensions/widgets/WidgetFamily.h"
#include "extensions/widgets/WidgetTiles.h"
#include "extensions/widgets/DownloadLiveActivity.h"
#include "platform/services/LiveActivityCenter.h"
#include "platform/ui/Window.h"
#include "models/startpage/Quickstarter.h"
#include "support/ChildProcess.h"
#include "support/PrivateSessionBus.h"
#include "platform/ui/gtk/X11TestDisplay.h"
#include "support/RunUntil.h"
#include "support/TimeScale.h"
#include "users/Settings.h"

#include <fmt/format.h>
#include <gio/gio.h>

#include <csignal>
#include <fstream>
#include <sys/wait.h>

namespace vu::test {

namespace {

    using Pixel = platform::Bitmap::Pixel;
    const Pixel kRed { 255, 0, 0, 255 };
    const Pixel kGreen { 0, 160, 0, 255 };
    const Pixel kBlue { 0, 0, 255, 255 };

    // Compares channel by channel and leaves alpha out. With the default tolerance a red of 231
    // still passes for 255 and 230 does not, which leaves room for lossy pictures and smoothed
    // edges.
    bool near(Pixel pixel, Pixel expected, int tolerance = 24)
    {
        auto close = [&](int a, int b) { return std::abs(a - b) <= tolerance; };
        return close(pixel.red, expected.red) && close(pixel.green, expected.green) && close(pixel.blue, expected.blue);
    }

    using Run = ProcessRun;
    using Child = ChildProcess;

    Run run(std::vector<std::string> arguments) { return runProcess(std::move(arguments)); }

    // The test process and the host share nothing but the data root: a test stores lists there,
    // starts the host on it and reads back its output, its picture or the tasks a tap left. For a
    // tap the order is fixed: store the data, render the picture, start the host with a window,
    // then click a point from tileCentre() once the window matches that picture.
    class WidgetHostProcessTest : public AppWiringTest {
    protected:

        // Puts the executable and the data root before the test's own arguments, so each host
        // started through here reads the folder the test wrote.
        std::vector<std::string> host(std::vector<std::string> arguments) const
        {
            std::vector<std::string> all { VU_WIDGETS_EXECUTABLE, "--data-root", m_root.path().string() };
            all.insert(all.end(), arguments.begin(), arguments.end());
            return all;
        }

        // Lets the host draw into a PNG and decodes it. A failure is recorded but does not end the
        // test, because a function with a return value cannot use ASSERT; the result is then null,
        // so check it before use. The file is named after widget and size, and a second render of
        // the same pair writes to the same path.
        std::shared_ptr<platform::Bitmap> render(std::string_view kind, std::string_view family, std::vector<std::string> extra = {})
        {
            auto path = m_root / fmt::format("{}-{}.png", kind, family);
            std::vector<std::string> arguments { "--widget", std::string(kind), "--family", std::string(family), "--render", path.string() };
            arguments.insert(arguments.end(), extra.begin(), extra.end());
            auto result = run(host(arguments));
            EXPECT_EQ(result.status, 0) << result.errors;
            auto bitmap = platform::decodeImageFile(path);
            EXPECT_TRUE(bitmap) << kind << " " << family;
            return bitmap ? *bitmap : nullptr;
        }

        static platform::UserDefaults& suite()
        {
            return *platform::UserDefaults::suite(platform::Bundle::appGroupIdentifier());
        }

        // A user whose favourites and start-page tiles the app writes for the widgets.
        User& writeThroughTheApp(int favouriteCount, const platform::Data& tilePicture)
        {
            auto& user = addCustomUser();
            // Set before writeWidgetData() runs at the end, which works from the user's state as
            // it is by then.
            for (auto key : { "userHasWidgetsOption", "favoritesInWidget", "quickstarterInWidgets", "pagesInWidgets" })
                user.settings().setValue(true, key);
            platform::Array favourites;
            for (int number = 0; number < favouriteCount; ++number)
                favourites.emplace_back(platform::Dictionary { { "url", fmt::format("https://{}.example/", number) },
                    { "title", fmt::format("F{}", number) } });
            user.bookmarks().setItems({ platform::Dictionary { { "id", "0" }, { "title", "Bookmarks" },
                { "childs", platform::Array { platform::Dictionary { { "id", "F" }, { "title", "Favourites" },
                                { "favorites", true }, { "childs", favourites } } } } } });
            user.bookmarks().noteFolderChanged(std::nullopt);
            auto folder = *user.quickstarter().quickstarterFolder();
            // The file carries the id of the tile stored below, t0. The stream is a temporary and
            // closes at the end of this statement, so the picture is complete on disk before the
            // widget data is written.
            std::ofstream(folder / "t0.jpg", std::ios::binary)
                .write(reinterpret_cast<const char*>(tilePicture.data()), static_cast<std::streamsize>(tilePicture.size()));
            user.quickstarter().setItems({ platform::Dictionary { { "gid", "g" }, { "title", "G" },
                { "childs", platform::Array { platform::Dictionary { { "id", "t0" }, { "url", "https://tile.example/" }, { "title", "T" } } } } } });
            user.widgets().writeWidgetData();
            return user;
        }

        // The centre of a tile in the window, as the host lays the widget out.
        static platform::Point tileCentre(std::string_view kind, widgets::WidgetFamily family, std::size_t index)
        {
            // Builds the same view in the test process from the same suite, rather than repeating
            // the layout's numbers here. The lists must be stored before this is called, or the
            // tiles may differ from those of the host.
            widgets::WidgetManager reader(&suite());
            auto view = widgets::makeWidgetView(*widgets::widgetConfiguration(kind), family, reader, std::nullopt, {});
            view->setFrame({ {}, widgets::widgetSize(family) });
            std::vector<widgets::WidgetTile*> tiles;
            // Walks the views depth first in subview order and does not look inside a tile, so an
            // index counts tiles in that order. Each parent is laid out before its children are
            // visited. It is a std::function because the lambda calls itself by name.
            std::function<void(platform::View&)> collect = [&](platform::View& parent) {
                parent.layoutIfNeeded();
                for (auto& child : parent.subviews()) {
                    if (auto* tile = dynamic_cast<widgets::WidgetTile*>(child.get()))
                        tiles.push_back(tile);
                    else
                        collect(*child);
                }
            };
            collect(*view);
            // at() throws for an index beyond the last tile, where plain indexing would read past
            // the end. The rectangle is converted to the widget's own coordinates, as a tile may
            // sit several views deep and the click counts from the window's corner.
            auto frame = tiles.at(index)->convertRect(tiles.at(index)->bounds(), view.get());
            return { frame.midX(), frame.midY() };
        }

        // Whether the window shows what the picture draws (what it leaves transparent, the
        // window's background fills), pixel for pixel but for the smoothing of edges.
        static bool windowShows(unsigned long window, const platform::Bitmap& picture)
        {
            int width = 0;
            int height = 0;
            auto pixels = x11ScreenPixelsOfWindow(window, width, height);
            // An unreadable window or one of another size counts as not showing the picture yet,
            // so click() keeps waiting. The check also keeps the loops below within both pictures.
            if (pixels.empty() || width != picture.pixelWidth() || height != picture.pixelHeight())
                return false;
            for (int y = 0; y < height; ++y) {
                // Four bytes to a pixel, row after row: in a window 364 wide the pixel at (2, 1)
                // starts at byte (364 + 2) * 4 = 1464.
                for (int x = 0; x < width; ++x) {
                    // Blue, green, red, as cairo keeps them.
                    auto* shown = &pixels[static_cast<std::size_t>((y * width + x) * 4)];
                    auto drawn = picture.pixel(x, y);
                    if (drawn.alpha == 255 && !near({ shown[2], shown[1], shown[0], 255 }, drawn))
                        return false;
                }
            }
            return true;
        }

        // Clicks the point of the host's window as a person does: once the window shows what the
        // host draws (`drawn`, the host's own picture of it). A window that is shown but not yet
        // laid out and drawn, as a busy machine leaves it for a while, takes a click on no button.
        static bool click(const Child& host, platform::Point point, const platform::Bitmap& drawn)
        {
            // xdotool walks every window of the display, and gives up with BadWindow when another
            // process's window goes during its walk (the tests share one display): it then looks again.
            auto search = [&] {
                // With --sync the search waits until a window turns up, so the timeout is what
                // ends it for a host that opens none. The limit grows with the time scale for slow
                // machines.
                return run({ "timeout", fmt::format("{}", 30 * timeScale()), "xdotool", "search", "--sync", "--onlyvisible",
                    "--pid", std::to_string(host.pid()) });
            };
            auto found = search();
            // At most five searches in all, and another one only when nothing was found and the
            // error is BadWindow. A timeout or any other failure is reported at once.
            for (int look = 1; look < 5 && found.output.empty() && found.errors.find("BadWindow") != std::string::npos; ++look)
                found = search();
            // Takes the first window listed. Without a line break find() gives npos and substr()
            // takes the whole text, so empty output stays empty and is caught below.
            auto window = found.output.substr(0, found.output.find('\n'));
            if (window.empty()) {
                ADD_FAILURE() << "no window of the host: " << found.errors;
                return false;
            }
            if (!runUntil([&] { return windowShows(std::stoul(window), drawn); })) {
                ADD_FAILURE() << "the host's window never showed its widget";
                return false;
            }
            // The point is rounded to whole pixels and counted from the window's corner. --sync
            // holds the click back until the pointer has moved, otherwise it could land where the
            // pointer was before.
            auto clicked = run({ "xdotool", "mousemove", "--sync", "--window", window, fmt::format("{}", std::lround(point.x)),
                fmt::format("{}", std::lround(point.y)), "click", "1" });
            EXPECT_EQ(clicked.status, 0) << clicked.errors;
            return clicked.status == 0;
        }

        std::string tasks() const { return readFile(m_root / "widget-tasks.txt"); }

        // No text in the file means no app instance has reported itself yet, so the tap tests poll
        // this as their sign that the app is up.
        std::optional<pid_t> intentAppPid() const
        {
            auto text = readFile(m_root / "intent-app.pid");
            if (text.empty())
                return std::nullopt;
            return static_cast<pid_t>(std::stol(text));
        }

    };

    // Three suites, so that each runs on its own and in a part of the time of all.
    using WidgetHostListingTest = WidgetHostProcessTest;
    using WidgetHostDrawingTest = WidgetHostProcessTest;
    using WidgetHostTapTest = WidgetHostProcessTest;

} // namespace

TEST_F(WidgetHostListingTest, ListsTheBundleInGalleryOrder)
{
    auto result = run(host({ "--list" }));
    ASSERT_EQ(result.status, 0) << result.errors;
    std::vector<std::size_t> positions;
    // A kind that is not in the output gives npos, the largest value there is. One missing before
    // a listed kind therefore breaks the order, but missing kinds at the end still look sorted, as
    // in 0, 120, npos. That is why the last position is checked on its own.
    for (auto& configuration : widgets::widgetBundle())
        positions.push_back(result.output.find(configuration.kind));
    EXPECT_TRUE(std::ranges::is_sorted(positions)) << result.output;
    EXPECT_EQ(positions.back() == std::string::npos, false) << result.output;
    EXPECT_NE(result.output.find("Shortcuts & Quickstarter: Shows Shortcuts and Quickstarter Bookmarks\n    large\n"),
        std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Page: Shows a Web Page\n    small, large\n"), std::string::npos);
}

// A widget the host does not draw in the size asked for is refused with a word on what to ask
// instead, and nothing is drawn: an unknown widget or size, a size the widget lacks, the live activity.
TEST_F(WidgetHostListingTest, RefusesAWidgetItDoesNotDrawInTheSizeAskedFor)
{
    const std::pair<std::string_view, std::string_view> cases[] {
        { "Viduv_Vidazi_Nothing_Widget", "small" },
        { "Viduv_Vidazi_Page_Widget", "huge" },
        { "Viduv_Vidazi_ShortcutsQuickstarter_Widget", "small" },
        { "Viduv_Vidazi_LiveActivity", "small" },
    };
    for (auto [kind, family] : cases) {
        SCOPED_TRACE(fmt::format("{} {}", kind, family));
        // All cases share this path, so a picture drawn by one of them would be found at once and
        // also fail those after it.
        auto path = m_root / "refused.png";
        auto result
            = run(host({ "--widget", std::string(kind), "--family", std::string(family), "--render", path.string() }));
        // A refused request ends with 2, apart from the 1 the host gives when the activity has
        // nothing to show.
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.errors.find("no widget"), std::string::npos) << result.errors;
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

TEST_F(WidgetHostListingTest, OffersThePagesTheAppKeeps)
{
    auto picture = solidPicture(8, 8, kBlue);
    // One line for each page, address and title parted by a tab, then the address of the default.
    // Without usable pages the home page fills both.
    auto defaultLine = fmt::format("{}\tViduv Vidazi\ndefault: {}\n", Settings::kDefaultHomePage, Settings::kDefaultHomePage);
    EXPECT_EQ(run(host({ "--pages" })).output, defaultLine) << "no pages";

    platform::Array pages;
    // Stored out of alphabetical order on purpose: the listing must keep c, a, b, and the default
    // must be the first one stored, c, not the first by name.
    for (auto name : { "c", "a", "b" })
        pages.emplace_back(platform::Dictionary { { "url", fmt::format("https://{}.example/", name) }, { "title", name }, { "data", picture } });
    suite().setObject(widgets::WidgetManager::kPagesKey, pages);
    EXPECT_EQ(run(host({ "--pages" })).output,
        "https://c.example/\tc\nhttps://a.example/\ta\nhttps://b.example/\tb\ndefault: https://c.example/\n");

    // Neither entry could be shown as a page, one for its numeric title and one for being text, so
    // the listing is the same as with nothing stored.
    suite().setObject(widgets::WidgetManager::kPagesKey, platform::Array { platform::Dictionary { { "url", "https://x.example/" },
                                                            { "title", 5 }, { "data", picture } }, "text" });
    EXPECT_EQ(run(host({ "--pages" })).output, defaultLine) << "broken pages";
}

TEST_F(WidgetHostDrawingTest, DrawsWhatTheAppWroteInEveryFamilyOfEveryWidget)
{
    writeThroughTheApp(3, solidPicture(64, 64, kGreen));
    for (auto& configuration : widgets::widgetBundle()) {
        // Goes through the bundle's own sizes, so a widget or size added there is drawn here
        // without a change to this test. Each picture must measure one pixel to the point.
        for (auto family : configuration.families) {
            SCOPED_TRACE(fmt::format("{} {}", configuration.kind, widgets::familyName(family)));
            auto bitmap = render(configuration.kind, widgets::familyName(family));
            ASSERT_TRUE(bitmap);
            auto size = widgets::widgetSize(family);
            EXPECT_EQ(bitmap->pixelWidth(), static_cast<int>(size.width));
            EXPECT_EQ(bitmap->pixelHeight(), static_cast<int>(size.height));
        }
    }
    // The app's JPEG tile picture fills the first tile; the empty second one shows the secondary background.
    auto tiles = render("Viduv_Vidazi_Quickstarter_Widget", "small");
    // One tile was stored, so index 0 has the picture and index 1 is an empty place. The picture's
    // colour is compared with a tolerance, the plain background exactly.
    auto first = tileCentre("Viduv_Vidazi_Quickstarter_Widget", widgets::WidgetFamily::Small, 0);
    auto second = tileCentre("Viduv_Vidazi_Quickstarter_Widget", widgets::WidgetFamily::Small, 1);
    EXPECT_TRUE(near(tiles->pixel(static_cast<int>(first.x), static_cast<int>(first.y)), kGreen));
    EXPECT_EQ(tiles->pixel(static_cast<int>(second.x), static_cast<int>(second.y)), (Pixel { 242, 242, 247, 255 }));
}

TEST_F(WidgetHostDrawingTest, DrawsAFavouritesColourAndFallsBackForBrokenValues)
{
    // The second entry has a number for each of its values but is still a dictionary, so the
    // reader accepts the list and the wrong types get as far as the drawing.
    suite().setObject(widgets::WidgetManager::kFavoritesKey,
        platform::Array { platform::Dictionary { { "url", "https://red.example/" }, { "title", "Red" }, { "color", "#ff0000" } },
            platform::Dictionary { { "url", 4 }, { "title", 5 }, { "color", 6 } } });
    suite().setObject(widgets::WidgetManager::kQuickstarterKey,
        platform::Array { platform::Dictionary { { "image", brokenPicture() } }, platform::Dictionary { { "image", "text" } } });
    auto favourites = render("Viduv_Vidazi_Favorites_Widget", "medium");
    ASSERT_TRUE(favourites);
    // Counts pixels near a colour in a box 20 high and twice `half` wide around the centre: 140 by
    // 20, or 2800 pixels, for a half of 70. The wide tolerance of 60 also takes in the smoothed
    // edges of thin letters.
    auto countIn = [&](const platform::Bitmap& bitmap, platform::Point centre, double half, Pixel colour) {
        int count = 0;
        for (int y = static_cast<int>(centre.y - 10); y < static_cast<int>(centre.y + 10); ++y) {
            for (int x = static_cast<int>(centre.x - half); x < static_cast<int>(centre.x + half); ++x)
                count += near(bitmap.pixel(x, y), colour, 60);
        }
        return count;
    };
    auto red = tileCentre("Viduv_Vidazi_Favorites_Widget", widgets::WidgetFamily::Medium, 0);
    auto broken = tileCentre("Viduv_Vidazi_Favorites_Widget", widgets::WidgetFamily::Medium, 1);
    // Text and symbol cover just a small part of the box, so a modest number of red pixels is
    // enough. The broken cell must have none, which also shows that the first one's colour does
    // not spill over.
    EXPECT_GT(countIn(*favourites, red, 70, kRed), 20) << "symbol and title in red";
    EXPECT_EQ(countIn(*favourites, broken, 70, kRed), 0);
    EXPECT_EQ(favourites->pixel(static_cast<int>(broken.x), static_cast<int>(broken.y)), (Pixel { 242, 242, 247, 255 }))
        << "a title of the wrong type: an empty cell";
    // Asks just that the host ends well and leaves a readable picture; what the tiles show is not
    // looked at.
    EXPECT_TRUE(render("Viduv_Vidazi_Quickstarter_Widget", "large")) << "pictures that do not decode";
}

TEST_F(WidgetHostDrawingTest, DrawsThePagesSnapshotUnderItsTitleBand)
{
    suite().setObject(widgets::WidgetManager::kPagesKey,
        platform::Array { platform::Dictionary { { "url", "https://blue.example/" }, { "title", "Blue" },
            { "data", solidPicture(200, 200, kBlue) } } });
    auto page = render("Viduv_Vidazi_Page_Widget", "large", { "--page", "https://blue.example/" });
    ASSERT_TRUE(page);
    EXPECT_TRUE(near(page->pixel(182, 100), kBlue)) << "the snapshot";
    // The point (159, 362) lies 20 above the bottom edge, inside the band. The snapshot is pure
    // blue with no red at all, so a red above 60 means that something lighter covers it there.
    auto band = page->pixel(182 - 23, 382 - 8 - 12);
    EXPECT_FALSE(near(band, kBlue, 60)) << "the grey title band";
    EXPECT_GT(band.red, 60);
    // An address that is not in the list must not fall back to the stored page, whose blue
    // snapshot would show at this point.
    auto gone = render("Viduv_Vidazi_Page_Widget", "small", { "--page", "https://gone.example/" });
    ASSERT_TRUE(gone);
    EXPECT_FALSE(near(gone->pixel(85, 60), kBlue, 60)) << "a page that is gone: the empty view";
}

// The live activity's banner in a window of its own: the ring's first quarter yellow for 25 %,
// the rest of it the grey track; nothing to show once the activity ended.
TEST_F(WidgetHostDrawingTest, DrawsTheActivityBannerWhileDownloadsRun)
{
    auto path = m_root / "activity.png";
    // Run before any activity is requested: the same command must first fail with 1 and then
    // succeed once the suite holds one.
    auto idle = run(host({ "--activity", "--render", path.string() }));
    EXPECT_EQ(idle.status, 1);
    EXPECT_NE(idle.errors.find("no downloads are running"), std::string::npos) << idle.errors;

    platform::DesktopLiveActivityCenter center(&suite());
    // 524288 of 2097152 bytes is a quarter, so the arc ends at 90 degrees.
    ASSERT_TRUE(center.requestActivity("Downloads", { "report.pdf", 1, 2097152, 524288 }));
    auto result = run(host({ "--activity", "--render", path.string() }));
    ASSERT_EQ(result.status, 0) << result.errors;
    auto bitmap = platform::decodeImageFile(path);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ((*bitmap)->pixelWidth(), 364);
    EXPECT_EQ((*bitmap)->pixelHeight(), 58);
    // The ring: 48 points, 12 from the trailing edge, centred; the arc 21 points from its centre.
    platform::Point centre { 364 - 12 - 24, 29 };
    // Angles start at the top and run clockwise: 90 is taken off because cosine and sine start at
    // the right, and y grows downwards. For 45 degrees and a radius of 21.5 around (328, 29) the
    // point is (343, 14), upper right; 225 degrees and 20 give (314, 43), lower left.
    auto onRing = [&](double degrees, double radius) {
        auto radians = (degrees - 90) * M_PI / 180;
        return (*bitmap)->pixel(static_cast<int>(std::lround(centre.x + radius * std::cos(radians))),
            static_cast<int>(std::lround(centre.y + radius * std::sin(radians))));
    };
    // Half way through the filled quarter, clear of both ends of the arc. The limits are loose, as
    // the exact shade of yellow does not matter here.
    auto yellow = onRing(45, 21.5);
    EXPECT_GT(yellow.red, 200);
    EXPECT_GT(yellow.green, 150);
    EXPECT_LT(yellow.blue, 80);
    // 225 degrees is 62.5 % of the way round, well past the 25 % that are filled.
    auto track = onRing(225, 20);
    EXPECT_TRUE(near(track, { 77, 77, 77, 255 }, 30)) << int(track.red) << " " << int(track.green);
}

TEST_F(WidgetHostTapTest, ATapOnTheActivityBannerOpensTheDownloads)
{
    platform::DesktopLiveActivityCenter center(&suite());
    ASSERT_TRUE(center.requestActivity("Downloads", { "report.pdf", 1, 100, 50 }));
    Child app({ VU_INTENT_APP_EXECUTABLE, "--data-root", m_root.path().string() });
    // The app must be up before the tap. The banner gets an app path that does not exist, so it
    // cannot start one itself and the task can only come from this instance.
    ASSERT_TRUE(runUntil([&] { return intentAppPid().has_value(); })) << "the app instance did not start";
    auto path = m_root / "activity.png";
    // Drawn before the window opens, because click() needs the picture to tell when the banner is
    // on the screen.
    ASSERT_EQ(run(host({ "--activity", "--render", path.string() })).status, 0);
    auto drawn = platform::decodeImageFile(path);
    ASSERT_TRUE(drawn);
    Child banner(host({ "--activity", "--app", "/nonexistent" }));
    // Half way down the 58-point banner and well to the left of the ring, so the tap falls on the
    // banner itself.
    ASSERT_TRUE(click(banner, { 150, 29 }, **drawn));
    // The tap crosses from one process to another, so its task is waited for. The whole text must
    // equal this one line: an entry written before it would fail the test.
    EXPECT_TRUE(runUntil([&] { return tasks() == "open x-vureduvaraz://x-callback-url/openDownloads\n"; })) << tasks();
}

TEST_F(WidgetHostTapTest, ATapReachesTheRunningAppAsTheIntentWithItsText)
{
    Child app({ VU_INTENT_APP_EXECUTABLE, "--data-root", m_root.path().string() });
    ASSERT_TRUE(runUntil([&] { return intentAppPid().has_value(); })) << "the app instance did not start";
    // No lists are stored first: this test uses the shortcuts without any data from the app.
    auto drawn = render("Viduv_Vidazi_Shortcuts_Widget", "small");
    ASSERT_TRUE(drawn);
    Child widget(host({ "--widget", "Viduv_Vidazi_Shortcuts_Widget", "--family", "small", "--app", "/nonexistent" }));
    // The search field, then the Tab button.
    ASSERT_TRUE(click(widget, tileCentre("Viduv_Vidazi_Shortcuts_Widget", widgets::WidgetFamily::Small, 1), *drawn));
    EXPECT_TRUE(runUntil([&] { return tasks() == "shortcut newtab\n"; })) << tasks();
}

// The counterpart of the two tests above: no instance is started beforehand, and the host gets a
// real executable to start.
TEST_F(WidgetHostTapTest, ATapStartsTheAppWhenNoneRuns)
{
    writeThroughTheApp(2, solidPicture(8, 8, kGreen));
    auto drawn = render("Viduv_Vidazi_Favorites_Widget", "small");
    ASSERT_TRUE(drawn);
    Child widget(host({ "--widget", "Viduv_Vidazi_Favorites_Widget", "--family", "small", "--app", VU_INTENT_APP_EXECUTABLE }));
    // Tile 1 is the second of the two favourites, so the address in the task also proves that the
    // tap was matched to the right tile.
    ASSERT_TRUE(click(widget, tileCentre("Viduv_Vidazi_Favorites_Widget", widgets::WidgetFamily::Small, 1), *drawn));
    EXPECT_TRUE(runUntil([&] { return tasks() == "bookmark https://1.example/\n"; })) << tasks();
    auto pid = intentAppPid();
    ASSERT_TRUE(pid);
    // The host started this process, not the test, so its pid is known from the file alone. It is
    // put into a Child like the instances the other tests start themselves.
    Child started(*pid);
}

} // namespace vu::test

#endif
