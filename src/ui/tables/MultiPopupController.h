#pragma once

#include "ui/menus/PopupMenuController.h"

#include <functional>
#include <memory>
#include <vector>

namespace vu {

// The popup menu in which a tap toggles a row's check mark instead of closing the menu; it
// reports the marked rows, in the order they were marked, each time it leaves the screen.
class MultiPopupController : public PopupMenuController {
public:
    using MultiResultHandler = std::function<void(const std::vector<int>& rows)>;

    static std::shared_ptr<MultiPopupController> present(std::vector<PopupItem> items, PopoverSource source,
        platform::ViewController& presenter, std::vector<int> selectedIndexes, MultiResultHandler);

    const std::vector<int>& markedRows() const;

    bool isSelected(platform::IndexPath) const override;
    void selectItem(const PopupItem&, platform::IndexPath) override;
    void viewWillDisappear(bool animated) override;

private:
    MultiResultHandler m_multiResultHandler;
};

} // namespace vu
