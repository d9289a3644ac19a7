// Layout changes as GTK shows them: a label that grows in a window of many views moves what
// its growth moves, and its widgets stand where the headless layout put them.

#include "GTKPresenterTest.h"

#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/StackView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace platform;

// A stack of two labels pinned to the top left, over 200 labels placed by their frames.
class GrowingLabelScreen : public ViewController {
public:
    void viewDidLoad() override
    {
        for (int index = 0; index < 200; ++index) {
            auto label = std::make_shared<Label>("Label " + std::to_string(index));
            label->setFrame({ { static_cast<double>(index % 10) * 90, 100.0 + static_cast<double>(index / 10) * 20 }, { 88, 18 } });
            view().addSubview(label);
        }
        stack = std::make_shared<StackView>(std::vector<std::shared_ptr<View>> { name, detail });
        stack->setSpacing(6);
        view().addSubview(stack);
        LayoutConstraint::make(*stack, LayoutAttribute::Left, LayoutRelation::Equal, &view(), LayoutAttribute::Left, 1, 20)->setActive(true);
        LayoutConstraint::make(*stack, LayoutAttribute::Top, LayoutRelation::Equal, &view(), LayoutAttribute::Top, 1, 20)->setActive(true);
    }
    std::shared_ptr<Label> name = std::make_shared<Label>(std::string("Ann"));
    std::shared_ptr<Label> detail = std::make_shared<Label>(std::string("Detail"));
    std::shared_ptr<StackView> stack;
};

using LayoutOnGTK = vu::test::GTKPresenterTest;

TEST_F(LayoutOnGTK, ALabelThatGrowsMovesItsNeighbourAndTheWidgetsFollow)
{
    auto screen = std::make_shared<GrowingLabelScreen>();
    if (!show(screen, { 1000, 600 }))
        GTEST_SKIP() << "no display";
    ASSERT_TRUE(settle([&] { return findLabel(rootWidget(), "Detail") && findLabel(rootWidget(), "Label 199"); }));
    double shortWidth = screen->name->frame().width();

    screen->name->setText("Ann Example of the Longer Name");
    ASSERT_TRUE(settle([&] { return findLabel(rootWidget(), "Ann Example of the Longer Name"); }));
    auto nameFrame = screen->name->frame();
    ASSERT_GT(nameFrame.width(), shortWidth);
    EXPECT_EQ(screen->detail->frame().minX(), nameFrame.maxX() + 6);
    EXPECT_EQ(screen->stack->frame().width(), nameFrame.width() + 6 + screen->detail->frame().width());

    // GTK shows each where the model put it.
    auto* root = rootWidget();
    ASSERT_TRUE(settle([&] {
        auto name = rectIn(*screen->name, root);
        auto detail = rectIn(*screen->detail, root);
        auto expectedDetail = screen->detail->convertRect(screen->detail->bounds(), nullptr);
        return name && detail && name->size.width == nameFrame.width() && detail->origin == expectedDetail.origin;
    }));
}

} // namespace
