#pragma once

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TraitCollection.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <vector>

namespace platform {

// A bar of buttons along the edge of a screen, each a bar button item.
class Toolbar : public View {
public:
    using Items = std::vector<std::shared_ptr<BarButtonItem>>;

    const Items& items() const { return m_items; }
    void setItems(Items items)
    {
        m_items = std::move(items);
        notifyChange(kViewChangeValue);
    }
    // The bar's own colour; nothing for the system's.
    const std::optional<Color>& barTintColor() const { return m_barTintColor; }
    void setBarTintColor(std::optional<Color> color)
    {
        m_barTintColor = std::move(color);
        notifyChange(kViewChangeColors);
    }
    // Drawn light or dark whatever the window's appearance; nothing follows the window.
    const std::optional<UserInterfaceStyle>& overrideUserInterfaceStyle() const { return m_interfaceStyle; }
    void setOverrideUserInterfaceStyle(std::optional<UserInterfaceStyle> style)
    {
        m_interfaceStyle = style;
        notifyChange(kViewChangeColors);
    }

    Size intrinsicContentSize() const override { return { kNoIntrinsicMetric, 44 }; }

private:
    Items m_items;
    std::optional<Color> m_barTintColor;
    std::optional<UserInterfaceStyle> m_interfaceStyle;
};

} // namespace platform
