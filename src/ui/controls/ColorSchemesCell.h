#pragma once

#include "platform/ui/Color.h"
#include "ui/tables/TableViewCell.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vu {

// A toolbar colour scheme: toolbar and tint colour in light mode, then in dark mode.
struct ToolbarColorScheme {
    platform::Color lightToolbar;
    platform::Color lightTint;
    platform::Color darkToolbar;
    platform::Color darkTint;
};

// A settings row offering up to four ready-made toolbar colour schemes, each a box with a
// light-mode (tag 1) and a dark-mode (tag 2) preview; the chosen box is marked.
class ColorSchemesCell : public TableViewCell {
public:
    using ResultHandler = std::function<void(int)>;
    static constexpr int kBoxCount = 4;

    static std::shared_ptr<TableViewCell> make(const std::string& text, const std::vector<ToolbarColorScheme>&, int selectedIndex, ResultHandler);
    static std::shared_ptr<platform::View> instantiateNib();

    platform::View* colorBox(int index) const { return m_colorBoxes.at(index).lock().get(); }

    // Marks the box at the index: a 2-point border in its light tint; the others 0.5 points.
    void highlightScheme(int index);
    void selectAction(int index);

    void releaseHandlers() override;

private:
    std::array<std::weak_ptr<platform::View>, kBoxCount> m_colorBoxes;
    ResultHandler m_resultHandler;
};

} // namespace vu
