#pragma once

#include "ui/tables/TableViewCell.h"

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class Color;
class SegmentedControl;
}

namespace vu {

// The colour of a colour label: 0 no colour, 1 red, 2 green, 3 blue, 4 yellow, 5 purple,
// 6 indigo, 7 gray, each the system colour as it resolves now, darkened to 0.7 of its red,
// green and blue and opaque; nothing for 0 and for numbers outside. The one label colour of
// bookmarks, downloads and the widgets.
std::optional<platform::Color> colorLabelColor(int colorLabel);

// A row of eight colour swatches to pick a colour label from; the popup menu shows it for an
// item that is a colour-label item.
class ColorLabelSelectionCell : public TableViewCell {
public:
    using ResultHandler = std::function<void(int colorLabel)>;

    // No swatch is chosen at first; a choice reports its colour label.
    static std::shared_ptr<TableViewCell> make(ResultHandler);
    static std::shared_ptr<platform::View> instantiateNib();

    platform::SegmentedControl* segmentedControl() const { return m_segmentedControl.lock().get(); }

    void releaseHandlers() override;

private:
    void selectAction(int segment);

    std::weak_ptr<platform::SegmentedControl> m_segmentedControl;
    ResultHandler m_resultHandler;
};

} // namespace vu
