#include "app/TwinBrowserMenuViewController.h"

#include <gtest/gtest.h>

namespace vu {
namespace {

TEST(TwinBrowserMenuViewController, OffersTheArrangementsThatFitTheWindow)
{
    using T = ToolbarItemType;
    struct Case {
        bool twin;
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
    };
    for (auto& test : cases)
        EXPECT_EQ(TwinBrowserMenuViewController::items(test.twin, test.window), test.items);
}

} // namespace
} // namespace vu
