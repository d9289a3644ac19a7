/*
 * Checks that the factory puts the title, description and line count into the cell, and that it
 * still returns a row when the nib yields no view.
 */
#include "ui/editors/LabelDescriptionCell.h"

#include "platform/ui/Label.h"
#include "ui/tables/CellNibs.h"

#include <gtest/gtest.h>

namespace vu {
namespace {

TEST(LabelDescriptionCell, ShowsItsDescriptionOverTheLinesItIsGivenAndFallsBackToAPlainRow)
{
    for (int lines : { 0, 1, 8 }) {
        auto cell = std::dynamic_pointer_cast<LabelDescriptionCell>(LabelDescriptionCell::make("Title", "A page", lines));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->label()->text(), "Title");
        EXPECT_EQ(cell->detail()->text(), "A page");
        EXPECT_EQ(cell->detail()->numberOfLines(), lines);
    }
    // Stays in force to the end of the test, so the call below gets a null view and has to fall
    // back.
    CellNibs::ScopedOverride missing(
        "LabelDescriptionCell", [] { return CellNibs::Instantiate([] { return std::shared_ptr<platform::View>(); }); });
    auto plain = LabelDescriptionCell::make("Title", "A page", 0);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(std::dynamic_pointer_cast<LabelDescriptionCell>(plain));
}

} // namespace
} // namespace vu
