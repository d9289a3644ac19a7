#include "browser/window/ToolbarButtonLookup.h"

#include "ui/controls/BrowserToolbar.h"
#include "ui/controls/ToolbarElement.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vu::test {
namespace {

using T = ToolbarItemType;

class CountingElement final : public ToolbarElement {
public:
    using ToolbarElement::ToolbarElement;
    void setup() override { ++setups; }
    void updateFieldBackground() override { }
    int setups { 0 };
};

class ToolbarButtonLookupTest : public ::testing::Test {
protected:
    ToolbarButtonLookupTest()
    {
        // The factory is static state shared beyond this fixture, so it must be set before the
        // toolbars are made, and the destructor clears it for later tests.
        ToolbarElement::setFactory([](ToolbarItemType type) { return std::make_shared<CountingElement>(type); });
        // The tests rely on these positions: tabs is at 1 on top but 0 at the bottom, back and
        // reload each occur in one toolbar only, and the fullscreen toggles are both at 2.
        m_top = make({ T::back, T::tabs, T::showFullscreenIcons });
        m_bottom = make({ T::tabs, T::reload, T::hideFullscreenIcons });
    }
    ~ToolbarButtonLookupTest() override { ToolbarElement::setFactory({}); }

    static std::shared_ptr<BrowserToolbar> make(std::vector<ToolbarItemType> items)
    {
        return BrowserToolbar::make(items, false, false, ToolbarPositionType::top, std::nullopt, std::nullopt, {});
    }
    static CountingElement& at(BrowserToolbar& toolbar, std::size_t index)
    {
        // The cast holds because the factory above makes nothing but CountingElement; at() throws
        // on an index out of range.
        return static_cast<CountingElement&>(*toolbar.buttons().at(index));
    }

    std::shared_ptr<BrowserToolbar> m_top;
    std::shared_ptr<BrowserToolbar> m_bottom;
};

TEST_F(ToolbarButtonLookupTest, FirstOnlyFindsTheTopButtonOtherwiseTheLastMatchRemains)
{
    struct Case {
        std::optional<ToolbarItemType> command;
        bool firstOnly;
        bool withTop;
        ToolbarElement* expected;
    };
    auto* topTabs = m_top->buttons()[1].get();
    auto* bottomTabs = m_bottom->buttons()[0].get();
    // Stands for the value held before the search. Its type is in neither toolbar, so finding it
    // afterwards means nothing was written.
    CountingElement before(T::stop);
    // With no command every button matches: first only gives top button 0, otherwise the search
    // runs on to bottom button 2. With back and first only off, the bottom has no match to replace
    // the top one.
    const Case cases[] {
        { T::tabs, true, true, topTabs },
        { T::tabs, false, true, bottomTabs },
        { T::tabs, true, false, bottomTabs },
        { T::back, false, true, m_top->buttons()[0].get() },
        { std::nullopt, true, true, m_top->buttons()[0].get() },
        { std::nullopt, false, true, m_bottom->buttons()[2].get() },
        // Nothing matches: the argument keeps what it held.
        { T::stop, true, true, &before },
        { T::back, false, false, &before },
    };
    for (auto& test : cases) {
        ToolbarElement* found = &before;
        findToolbarButton(test.withTop ? m_top.get() : nullptr, m_bottom.get(), test.command, test.firstOnly, found);
        EXPECT_EQ(found, test.expected) << (test.command ? test.command->rawValue() : -1) << ' ' << test.firstOnly;
    }
    ToolbarElement* none = nullptr;
    findToolbarButton(nullptr, nullptr, std::nullopt, false, none);
    EXPECT_EQ(none, nullptr);
}

TEST_F(ToolbarButtonLookupTest, HidingEverythingLeavesTheFullscreenTogglesVisibleWithTheirValue)
{
    // No command means all buttons, but the toggles at index 2 must stay visible so that the user
    // can bring the rest back.
    setToolbarButtonsHidden(m_top.get(), m_bottom.get(), std::nullopt, false, true);
    for (auto* toolbar : { m_top.get(), m_bottom.get() }) {
        for (std::size_t index = 0; index < 2; ++index)
            EXPECT_TRUE(at(*toolbar, index).isHidden());
        auto& toggle = at(*toolbar, 2);
        EXPECT_FALSE(toggle.isHidden());
        EXPECT_EQ(std::get<int>(toggle.value()), 1);
        // One setup came before this call and one from it, after the value changed to 1.
        EXPECT_EQ(toggle.setups, 2) << "set up again to show its state";
    }

    // Builds on the hidden state left by the first call: the buttons return and the toggle's value
    // goes back to 0.
    setToolbarButtonsHidden(m_top.get(), m_bottom.get(), std::nullopt, false, false);
    EXPECT_FALSE(at(*m_bottom, 1).isHidden());
    EXPECT_EQ(std::get<int>(at(*m_bottom, 2).value()), 0);
}

TEST_F(ToolbarButtonLookupTest, FirstOnlyHidesOneButtonOfTheCommand)
{
    setToolbarButtonsHidden(m_top.get(), m_bottom.get(), T::tabs, true, true);
    EXPECT_TRUE(at(*m_top, 1).isHidden());
    EXPECT_FALSE(at(*m_bottom, 0).isHidden());
    EXPECT_FALSE(at(*m_top, 0).isHidden());

    // Without a top toolbar the match is the bottom tabs button, which the call before had left
    // visible.
    setToolbarButtonsHidden(nullptr, m_bottom.get(), T::tabs, false, true);
    EXPECT_TRUE(at(*m_bottom, 0).isHidden());
    EXPECT_FALSE(at(*m_bottom, 1).isHidden());
}

} // namespace
} // namespace vu::test
