/*
 * Checks which items the twin browser menu offers, given whether the twin browser is on and how
 * large the window is. Each row of a table goes through the static items() and the result is
 * compared as a whole, order and separators included. The rows sit on both sides of each size
 * limit, so a limit moved by half a point fails.
 */
#include "app/TwinBrowserMenuViewController.h"

#include <gtest/gtest.h>

namespace vu {
namespace {

TEST(TwinBrowserMenuViewController, OffersTheArrangementsThatFitTheWindow)
{
    using T = ToolbarItemType;
    struct Case {
        bool twin;
        // An empty size leaves only the switch and, with the twin browser on, the swap: no
        // arrangement can be judged to fit.
        std::optional<platform::Size> window;
        std::vector<ToolbarItemType> items;
    };
    std::vector<Case> cases {
        { false, platform::Size { 700, 800 },
            { T::twinBrowserOn, T::separator, T::twinBrowserH11, T::twinBrowserH21, T::twinBrowserH12, T::twinBrowserVertical } },
        { true, platform::Size { 600, 400 },
            { T::twinBrowserOff, T::separator, T::twinBrowserSwap, T::separator, T::twinBrowserHorizontal } },
        { false, platform::Size { 400, 800 }, { T::twinBrowserOn, T::twinBrowserVertical } },
        { true, std::nullopt, { T::twinBrowserOff, T::separator, T::twinBrowserSwap } },
        // At least 540 points for an arrangement, at least 640 wide for the ratios.
        { false, platform::Size { 640, 540 },
            { T::twinBrowserOn, T::separator, T::twinBrowserH11, T::twinBrowserH21, T::twinBrowserH12, T::twinBrowserVertical } },
        { false, platform::Size { 639.5, 539.5 }, { T::twinBrowserOn, T::separator, T::twinBrowserHorizontal } },
        { false, platform::Size { 540, 400 }, { T::twinBrowserOn, T::separator, T::twinBrowserHorizontal } },
        { false, platform::Size { 539.5, 400 }, { T::twinBrowserOn } },
    };
    for (auto& test : cases) {
        // A failure prints the window size of its row, with 0 x 0 for the row without a window.
        EXPECT_EQ(TwinBrowserMenuViewController::items(test.twin, test.window), test.items)
            << (test.window ? test.window->width : 0) << " x " << (test.window ? test.window->height : 0);
    }
}

} // namespace
} // namespace vu
