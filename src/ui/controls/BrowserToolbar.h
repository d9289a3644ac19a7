#pragma once

#include "commands/ToolbarItemType.h"
#include "platform/foundation/Value.h"
#include "platform/ui/View.h"
#include "ui/controls/ConstraintCollection.h"
#include "users/settings/SettingsValueEnums.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vu {

class ToolbarElement;

// One row of toolbar elements at the top, in the middle or at the bottom of a browser
// window. It gives every element a width for the room it has: the address field, favourites
// bar or flexible spaces take the free room, wide elements shrink when room is short, and
// what does not fit at all goes into an overflow menu element placed last. It rebuilds its
// constraints when its width or the text size changes. In fullscreen it draws no bar and lets
// touches between its elements through to the page.
class BrowserToolbar : public platform::View {
public:
    // (element, view, isLongPress, info, point, flag)
    using SelectHandler = std::function<void(ToolbarElement&, platform::View&, bool isLongPress,
        const std::optional<platform::Dictionary>& info, std::optional<platform::Point>, bool flag)>;

    static constexpr int kBackgroundBarTag = 10000;
    static constexpr int kSeparatorTag = 10001;

    static std::shared_ptr<BrowserToolbar> make(const std::vector<ToolbarItemType>& items, bool fullscreen, bool hidden,
        ToolbarPositionType, std::optional<bool> separator, std::optional<double> topOffset, SelectHandler);

    // Hides or shows an element; the fullscreen-icon toggles stay visible and show the flag as
    // their value instead, so that the icons can be brought back.
    static void setElementHidden(ToolbarElement&, bool hidden);

    const std::vector<std::shared_ptr<ToolbarElement>>& buttons() const { return m_buttons; }
    bool isFullscreen() const { return m_fullscreen; }
    double configuredWidth() const { return m_configuredWidth; }
    ToolbarPositionType position() const { return m_position; }
    const ConstraintCollection& layoutConstraints() const { return m_layoutConstraints; }
    double preferredFontSize() const { return m_preferredFontSize; }

    // Lays the elements out for the available width; unless forced, only when that changed.
    void layoutButtons(bool force);
    // The text size may have changed: a new body size lays out again.
    void traitCollectionDidChange();

    // As tall as its elements and the room above or below them; the width is the superview's.
    platform::Size intrinsicContentSize() const override;
    void removeFromSuperview() override;
    void setBounds(platform::Rect) override;
    void setFrame(platform::Rect) override;
    bool pointInside(platform::Point) const override;
    platform::View* hitTest(platform::Point) override;

    // Measures of the current text size.
    static double baseWidth();
    static double naturalWidth(ToolbarItemType);
    static double minimumWidth(ToolbarItemType);
    static double elementHeight();

    BrowserToolbar() = default;

private:
    void constrainButton(ToolbarElement* previous, ToolbarElement* current, double gap);
    void buildBackground();
    void reportSelection(ToolbarElement&, platform::View&, bool isLongPress, const std::optional<platform::Dictionary>&,
        std::optional<platform::Point>, bool flag);

    std::vector<std::shared_ptr<ToolbarElement>> m_buttons;
    bool m_fullscreen { false };
    double m_configuredWidth { 0 };
    ToolbarPositionType m_position { ToolbarPositionType::bottom };
    std::optional<double> m_topOffset;
    std::optional<bool> m_separator;
    SelectHandler m_selectHandler;
    ConstraintCollection m_layoutConstraints;
    double m_preferredFontSize { 0 };
    // The menu element of the last pass that overflowed.
    std::shared_ptr<ToolbarElement> m_overflowElement;
};

} // namespace vu
