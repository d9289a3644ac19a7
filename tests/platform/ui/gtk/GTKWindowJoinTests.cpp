// Views that join a shown window: each is shown whole with what it carries, once, also when it
// joins within a subtree that joined in the same turn (a bar that makes its buttons as it is laid
// out). A view that comes back after it changed out of the window shows what it carries now.

#include "GTKPresenterTest.h"

#include "platform/ui/Label.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace platform;

// A box holding a title, a hidden note, a half transparent square and a nested box with a label
// and a square: seven views in all.
struct Box {
    std::shared_ptr<View> view = std::make_shared<View>(Rect { { 20, 20 }, { 300, 200 } });
    std::shared_ptr<Label> title = std::make_shared<Label>(std::string("Joined title"));
    std::shared_ptr<Label> hidden = std::make_shared<Label>(std::string("Hidden note"));
    std::shared_ptr<View> faint = std::make_shared<View>(Rect { { 0, 60 }, { 50, 50 } });
    std::shared_ptr<View> inner = std::make_shared<View>(Rect { { 100, 60 }, { 150, 100 } });
    std::shared_ptr<Label> innerLabel = std::make_shared<Label>(std::string("Inner label"));
    std::shared_ptr<View> innerLeaf = std::make_shared<View>(Rect { { 0, 40 }, { 20, 20 } });
    static constexpr std::size_t kViews = 7;

    Box()
    {
        title->setFrame({ { 0, 0 }, { 200, 20 } });
        hidden->setFrame({ { 0, 30 }, { 200, 20 } });
        hidden->setHidden(true);
        faint->setAlpha(0.5);
        innerLabel->setFrame({ { 0, 0 }, { 150, 20 } });
        inner->addSubview(innerLabel);
        inner->addSubview(innerLeaf);
        for (auto& subview : { std::static_pointer_cast<View>(title), std::static_pointer_cast<View>(hidden), faint, inner })
            view->addSubview(subview);
    }
};

// A screen whose content is made as its view loads, when the window first lays it out.
class BoxScreen : public ViewController {
public:
    Box box;
    void viewDidLoad() override { view().addSubview(box.view); }
};

// A bar that makes its buttons as it is laid out in a window (a toolbar that fits its items to
// its width), in a view that makes the bar as it is laid out once asked: the bar and each button
// join the window one after the other within one layout.
class Bar : public View {
public:
    static constexpr int kButtons = 3;
    void layoutSubviews() override
    {
        View::layoutSubviews();
        if (!subviews().empty() || !window())
            return;
        for (int index = 0; index < kButtons; ++index) {
            auto button = std::make_shared<Label>("Bar button " + std::to_string(index));
            button->setFrame({ { index * 100.0, 0 }, { 90, 30 } });
            addSubview(button);
        }
    }
};

class BarHost : public View {
public:
    bool wantsBar { false };
    std::shared_ptr<Bar> bar = std::make_shared<Bar>();
    void layoutSubviews() override
    {
        View::layoutSubviews();
        if (!wantsBar || bar->superview())
            return;
        bar->setFrame({ { 0, 0 }, { bounds().width(), 30 } });
        addSubview(bar);
    }
};

using WindowJoinOnGTK = vu::test::GTKPresenterTest;

TEST_F(WindowJoinOnGTK, AViewMadeByTheModelOrByALayoutInAShownWindowIsShownWholeOnce)
{
    auto screen = std::make_shared<ViewController>();
    if (!show(screen))
        GTEST_SKIP() << "no display";
    auto host = std::make_shared<BarHost>();
    host->setFrame({ { 0, 300 }, { 400, 40 } });
    screen->view().addSubview(host);
    ASSERT_TRUE(settle([&] { return widgetFor(*host); }));

    {
        SCOPED_TRACE("a box the model adds");
        auto refreshed = presenter().fullRefreshCount();
        Box box;
        screen->view().addSubview(box.view);
        ASSERT_TRUE(settle([&] { return widgetFor(*box.innerLeaf); }));
        EXPECT_TRUE(findLabel(widgetFor(*box.view), "Joined title"));
        EXPECT_TRUE(findLabel(widgetFor(*box.inner), "Inner label"));
        EXPECT_TRUE(gtk_widget_get_visible(widgetFor(*box.title)));
        EXPECT_FALSE(gtk_widget_get_visible(widgetFor(*box.hidden)));
        EXPECT_NEAR(gtk_widget_get_opacity(widgetFor(*box.faint)), 0.5, 0.01);
        EXPECT_EQ(presenter().fullRefreshCount() - refreshed, Box::kViews);
    }
    {
        SCOPED_TRACE("a bar and its buttons that a layout makes");
        auto refreshed = presenter().fullRefreshCount();
        host->wantsBar = true;
        host->setNeedsLayout();
        ASSERT_TRUE(settle([&] { return findLabel(widgetFor(*host), "Bar button 2"); }));
        EXPECT_TRUE(findLabel(widgetFor(*host->bar), "Bar button 0"));
        EXPECT_EQ(presenter().fullRefreshCount() - refreshed, 1u + Bar::kButtons);
    }
}

// A view out of the window tells nobody of its changes: whether it comes back before the
// presenter noticed it left (the same turn) or after, it shows what it carries now.
TEST_F(WindowJoinOnGTK, AViewThatChangedOutOfTheWindowShowsItsChangesWhenItComesBack)
{
    auto screen = std::make_shared<BoxScreen>();
    if (!show(screen))
        GTEST_SKIP() << "no display";
    auto& box = screen->box;
    ASSERT_TRUE(settle([&] { return findLabel(rootWidget(), "Inner label"); }));

    for (bool noticedLeaving : { false, true }) {
        SCOPED_TRACE(noticedLeaving ? "after a flush" : "in the same turn");
        auto text = std::string(noticedLeaving ? "Second" : "First") + " text";
        box.inner->removeFromSuperview();
        if (noticedLeaving)
            ASSERT_TRUE(settle([&] { return !findLabel(rootWidget(), "Inner label"); }));
        box.innerLabel->setText(text);
        box.innerLeaf->setHidden(true);
        box.view->addSubview(box.inner);
        ASSERT_TRUE(settle([&] { return findLabel(rootWidget(), text); }));
        EXPECT_FALSE(gtk_widget_get_visible(widgetFor(*box.innerLeaf)));
        box.innerLeaf->setHidden(false);
        box.innerLabel->setText(std::string("Inner label"));
        ASSERT_TRUE(settle([&] { return findLabel(rootWidget(), "Inner label"); }));
    }
}

} // namespace
