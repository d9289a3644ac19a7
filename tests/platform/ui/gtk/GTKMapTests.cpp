// A map view on GTK: the tiles come from the tile server the setting names (a loopback server
// here), the circles show over them, and where the user moves the map the model follows.

#include "GTKPresenterTest.h"

#include "platform/foundation/AppContainer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/MapView.h"
#include "platform/ui/gtk/GTKMapBackend.h"
#include "platform/net/support/TestServers.h"
#include "support/TemporaryFolder.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <shumate/shumate.h>

#include <cmath>
#include <filesystem>
#include <mutex>
#include <numbers>
#include <optional>

namespace {

using namespace platform;

// A tile of one colour, as PNG.
std::string plainTile(double red, double green, double blue)
{
    auto* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 256, 256);
    auto* cairo = cairo_create(surface);
    cairo_set_source_rgb(cairo, red, green, blue);
    cairo_paint(cairo);
    cairo_destroy(cairo);
    std::string png;
    cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* data, unsigned length) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &png);
    cairo_surface_destroy(surface);
    return png;
}

// The tile (as "/zoom/x/y.png") that holds the place, by the usual Web Mercator tile numbers.
std::string tilePath(LocationCoordinate2D place, int zoom)
{
    double tiles = std::exp2(zoom);
    double latitude = place.latitude * std::numbers::pi / 180;
    int x = static_cast<int>(std::floor((place.longitude + 180) / 360 * tiles));
    int y = static_cast<int>(std::floor((1 - std::asinh(std::tan(latitude)) / std::numbers::pi) / 2 * tiles));
    return "/" + std::to_string(zoom) + "/" + std::to_string(x) + "/" + std::to_string(y) + ".png";
}

class MapScreen : public ViewController, public MapViewDelegate {
public:
    std::shared_ptr<MapView> map = std::make_shared<MapView>(Rect { 0, 0, 400, 400 });
    std::vector<CoordinateRegion> regions;

    void viewDidLoad() override
    {
        map->setDelegate(this);
        view().addSubview(map);
    }
    std::optional<MapCircleRenderer> rendererForOverlay(MapView&, const MapCircle&) override
    {
        return MapCircleRenderer { Color::white(0.6, 0.8), Color(1, 0, 0, 0.6), 2 };
    }
    void regionDidChange(MapView& view, bool) override { regions.push_back(view.region()); }
};

class MapOnGTK : public vu::test::GTKPresenterTest {
protected:
    void SetUp() override
    {
        GTKPresenterTest::SetUp();
        if (IsSkipped())
            return;
        AppContainer::setRoot(m_folder.path());
        m_server.emplace();
        m_server->server().Get(R"(/(\d+)/(\d+)/(\d+)\.png)", [this](const httplib::Request& request, httplib::Response& response) {
            {
                std::lock_guard lock(m_lock);
                m_requests.push_back(request.path);
            }
            response.set_content(m_tile, "image/png");
        });
        m_server->start();
        UserDefaults::standard().setObject(MapView::kTileURLTemplateKey, Value(m_server->url("/{z}/{x}/{y}.png")));
    }
    void TearDown() override
    {
        GTKPresenterTest::TearDown();
        if (m_server) {
            // Tiles still on their way into the cache land first.
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            auto port = m_server->port();
            m_server.reset();
            UserDefaults::standard().removeObjectForKey(MapView::kTileURLTemplateKey);
            AppContainer::setRoot({});
            removeCachedTiles(port);
        }
    }
    // libshumate keeps the tiles of each server in the user's cache, in a folder named after
    // its address: this server's port is used once.
    static void removeCachedTiles(int port)
    {
        auto folder = std::filesystem::path(g_get_user_cache_dir()) / "shumate";
        auto ours = "_127_0_0_1_" + std::to_string(port) + "_";
        std::error_code error;
        for (auto& entry : std::filesystem::directory_iterator(folder, error)) {
            if (entry.path().filename().string().find(ours) != std::string::npos)
                std::filesystem::remove_all(entry.path(), error);
        }
    }
    std::vector<std::string> requests()
    {
        std::lock_guard lock(m_lock);
        return m_requests;
    }

    vu::test::TemporaryFolder m_folder;
    std::string m_tile = plainTile(1, 1, 1);
    std::optional<vu::test::TestHTTPServer> m_server;
    std::mutex m_lock;
    std::vector<std::string> m_requests;
};

TEST_F(MapOnGTK, TheMapShowsTheConfiguredServersTilesOfItsRegionWithTheCircleOverThem)
{
    auto screen = std::make_shared<MapScreen>();
    LocationCoordinate2D vienna { 48.2, 16.37 };
    screen->loadViewIfNeeded();
    // 1,250 m over 400 pixels at this latitude is zoom level 15 (3.1 m a pixel).
    screen->map->setRegion({ vienna, 1250, 1250 }, false);
    screen->map->addOverlay(std::make_shared<MapCircle>(MapCircle { vienna, 250 }));
    ASSERT_TRUE(show(screen, { 400, 400 }));
    auto* mapWidget = widgetFor(*screen->map);
    ASSERT_TRUE(mapWidget);
    ASSERT_TRUE(settle([&] {
        auto shown = picture(mapWidget);
        return !requests().empty() && shown.width && shown.at(200, 200).red > 200 && shown.at(200, 200).green < 150;
    })) << "tiles requested: " << requests().size();
    auto asked = requests();
    EXPECT_NE(std::find(asked.begin(), asked.end(), tilePath(vienna, 15)), asked.end()) << asked.front();
    for (auto& path : asked)
        EXPECT_TRUE(path.starts_with("/15/")) << path;
    // The circle of 250 m is about 80 pixels across its radius: 140 pixels out the white tile shows.
    auto outside = picture(mapWidget).at(200, 60);
    EXPECT_GT(outside.green, 200);
    EXPECT_GT(outside.blue, 200);
    EXPECT_EQ(screen->map->region(), (CoordinateRegion { vienna, 1250, 1250 })) << "showing the model changes nothing in it";
}

TEST_F(MapOnGTK, WhereTheUserMovesTheMapTheModelFollowsAndTellsItsDelegate)
{
    auto screen = std::make_shared<MapScreen>();
    screen->loadViewIfNeeded();
    screen->map->setRegion({ { 48.2, 16.37 }, 1250, 1250 }, false);
    ASSERT_TRUE(show(screen, { 400, 400 }));
    ASSERT_TRUE(settle());
    screen->regions.clear();
    // What a drag does to the map's viewport.
    auto* simpleMap = findOfType(widgetFor(*screen->map), SHUMATE_TYPE_SIMPLE_MAP);
    ASSERT_TRUE(simpleMap);
    shumate_location_set_location(SHUMATE_LOCATION(shumate_simple_map_get_viewport(SHUMATE_SIMPLE_MAP(simpleMap))), 48.25, 16.4);
    ASSERT_TRUE(settle([&] { return !screen->regions.empty(); }));
    EXPECT_EQ(screen->regions.size(), 1u) << "latitude and longitude moved at once are one move";
    auto& moved = screen->map->region();
    EXPECT_NEAR(moved.center.latitude, 48.25, 1e-9);
    EXPECT_NEAR(moved.center.longitude, 16.4, 1e-9);
    EXPECT_NEAR(moved.latitudinalMeters, 1250, 1250 * 0.01) << "the zoom stays";
}

// The mirror stops its watch when it goes while GTK may still hold its widget: moves after that
// reach nobody, and a new watch replaces the last one rather than adding to it.
TEST_F(MapOnGTK, AMapsMovesReachItsOneWatchUntilItIsStopped)
{
    auto backend = MapWidgetBackend::shared();
    ASSERT_TRUE(backend) << backend.error().message;
    auto* map = GTK_WIDGET(g_object_ref_sink((*backend)->makeMap({ .urlTemplate = MapView::tileURLTemplate(), .maximumZoom = 19 })));
    int first = 0;
    int second = 0;
    auto count = [](gpointer counter) { ++*static_cast<int*>(counter); };
    auto move = [&](double latitude) { (*backend)->show(map, { latitude, 16.4, 10 }); };
    (*backend)->watchMoves(map, count, &first);
    move(48.1);
    EXPECT_GT(first, 0);
    (*backend)->watchMoves(map, count, &second);
    auto firstCount = first;
    move(48.2);
    EXPECT_EQ(first, firstCount);
    EXPECT_GT(second, 0);
    (*backend)->stopWatchingMoves(map);
    auto secondCount = second;
    move(48.3);
    EXPECT_EQ(second, secondCount);
    g_object_unref(map);
}

} // namespace
