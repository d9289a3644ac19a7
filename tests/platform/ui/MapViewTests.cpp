// The headless map view: the region it keeps, what it tells its delegate, its circles and the
// tile server it names.

#include "platform/foundation/AppContainer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/MapView.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace platform;

// Reads the region from the map inside the callback, so an entry is right only if the map stores
// the new region before it tells its delegate.
class RecordingDelegate : public MapViewDelegate {
public:
    std::vector<std::pair<CoordinateRegion, bool>> changes;
    void regionDidChange(MapView& map, bool animated) override { changes.emplace_back(map.region(), animated); }
};

// The delegate's list runs through the whole test and is counted once near the end, so a step
// added here changes that count and the indexes after it.
TEST(MapView, KeepsOnlyPossibleRegionsAndTellsItsDelegateOfEachMove)
{
    MapView map;
    RecordingDelegate delegate;
    map.setDelegate(&delegate);
    CoordinateRegion vienna { { 48.2, 16.37 }, 1250, 1250 };
    map.setRegion(vienna, true);
    struct Case {
        const char* what;
        CoordinateRegion region;
    };
    // A refused region is dropped whole, not clamped: the map still stands at vienna after each
    // case. The count of changes further down also shows that no refusal reached the delegate.
    for (auto [what, region] : { Case { "latitude beyond the pole", { { 90.5, 0 }, 10, 10 } },
             Case { "longitude beyond the date line", { { 0, -180.5 }, 10, 10 } },
             Case { "no span north to south", { { 1, 1 }, 0, 10 } }, Case { "negative span east to west", { { 1, 1 }, 10, -5 } },
             Case { "not a number", { { 1, 1 }, std::nan(""), 10 } } }) {
        map.setRegion(region, false);
        EXPECT_EQ(map.region(), vienna) << what;
    }
    // The limits are inclusive, so exactly -90 and exactly 180 are accepted where 90.5 and -180.5
    // were not.
    map.setRegion({ { -90, 180 }, 10, 10 }, false);
    EXPECT_EQ(map.region().center, (LocationCoordinate2D { -90, 180 })) << "the pole and the date line themselves are places";
    map.setRegion(vienna, true);
    map.setCenterCoordinate({ -33.9, 151.2 });
    EXPECT_EQ(map.region(), (CoordinateRegion { { -33.9, 151.2 }, 1250, 1250 })) << "the span stays";
    map.userMoveTo(map.region());
    map.userMoveTo({ { -33.8, 151.2 }, 2500, 2500 });
    // The five are vienna, the pole, vienna again, the new centre and the user's second move. The
    // user's first move names the region the map already has and adds nothing.
    ASSERT_EQ(delegate.changes.size(), 5u) << "a move to where the map stands is none";
    EXPECT_EQ(delegate.changes[0], std::pair(vienna, true));
    EXPECT_FALSE(delegate.changes[4].second) << "the user's moves are not animated";
    EXPECT_EQ(delegate.changes[4].first.latitudinalMeters, 2500);
}

TEST(MapView, RemovesTheCircleItIsGivenAndAsksItsDelegateHowToDrawOne)
{
    MapView map;
    auto first = std::make_shared<MapCircle>(MapCircle { { 1, 2 }, 100 });
    // A copy with the same centre and radius but its own address. Removal by value could take the
    // wrong one or both.
    auto twin = std::make_shared<MapCircle>(*first);
    map.addOverlay(first);
    map.addOverlay(twin);
    map.removeOverlay(first);
    ASSERT_EQ(map.overlays().size(), 1u);
    EXPECT_EQ(map.overlays().front(), twin) << "circles are told apart by identity";
    EXPECT_FALSE(map.rendererForOverlay(*twin)) << "no delegate draws nothing";

    class Painter : public MapViewDelegate {
        std::optional<MapCircleRenderer> rendererForOverlay(MapView&, const MapCircle& circle) override
        {
            // The width is derived from the circle, 100 / 100 = 1, so the check below shows that
            // the map handed over the circle it was asked about.
            return MapCircleRenderer { Color::black(), Color(1, 0, 0), circle.radius / 100 };
        }
    } painter;
    map.setDelegate(&painter);
    EXPECT_EQ(map.rendererForOverlay(*twin)->lineWidth, 1);
}

TEST(MapView, TilesComeFromTheSettingElseFromOpenStreetMap)
{
    vu::test::TemporaryFolder folder;
    // The root and the standard defaults are shared by the whole process, so the test works in a
    // temporary folder and puts both back at the end.
    AppContainer::setRoot(folder.path());
    EXPECT_EQ(MapView::tileURLTemplate(), "https://tile.openstreetmap.org/{z}/{x}/{y}.png");
    UserDefaults::standard().setObject(MapView::kTileURLTemplateKey, Value(""));
    EXPECT_EQ(MapView::tileURLTemplate(), MapView::kDefaultTileURLTemplate) << "an empty setting is none";
    UserDefaults::standard().setObject(MapView::kTileURLTemplateKey, Value("http://tiles.example/{z}/{x}/{y}.png"));
    EXPECT_EQ(MapView::tileURLTemplate(), "http://tiles.example/{z}/{x}/{y}.png");
    // Without this the setting could still be there for a later test that expects the default
    // template.
    UserDefaults::standard().removeObjectForKey(MapView::kTileURLTemplateKey);
    AppContainer::setRoot({});
}

} // namespace
