// The margins of a PDF made from a page.
#include "platform/web/PDFConfiguration.h"

#include <gtest/gtest.h>

namespace vu::test {

// The margins come off both sides: paper of 595 by 842 with 16 on each edge keeps 595 - 32 = 563
// by 842 - 32 = 810.
TEST(PDFConfiguration, ThePrintableAreaLiesInsideTheMargins)
{
    platform::PDFConfiguration configuration;
    configuration.margins = { 16, 16, 16, 16 };
    struct Case {
        platform::Size paper;
        platform::Rect printable;
    };
    for (auto [paper, printable] : { Case { { 595, 842 }, { { 16, 16 }, { 563, 810 } } },
             Case { { 612, 792 }, { { 16, 16 }, { 580, 760 } } } })
        EXPECT_EQ(configuration.printableRect(paper), printable);
    // Without margins the whole paper is printable.
    EXPECT_EQ(platform::PDFConfiguration {}.printableRect({ 100, 50 }), (platform::Rect { { 0, 0 }, { 100, 50 } }));
}

} // namespace vu::test
