#pragma once

#include "ui/menus/PopupItem.h"
#include "ui/tables/KeyCommandTableViewController.h"
#include "ui/tables/ViewControllerPresentation.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace platform {
class Timer;
}

namespace vu {

// The compact choice menu: a short list of rows in a popover next to the control that opened
// it. It marks the current row, scrolls it into view once, and reports a choice through the
// item's handler and the result handler, both after it has closed. It never changes the
// caller's data itself.
class PopupMenuController : public KeyCommandTableViewController, public PopoverContent {
public:
    using ResultHandler = std::function<void(int row, std::optional<int> selectedOption)>;
    using DismissedHandler = std::function<void()>;
    // The marked row (this class), or rows (a subclass that marks several).
    using Selection = std::variant<std::monostate, int, std::vector<int>>;

    PopupMenuController();
    ~PopupMenuController() override;

    // Makes the menu, presents it from `source` over `presenter` and returns it. A title with a
    // line break is shown in two lines; options become a segmented control, preset to
    // `selectedOption`; `selection` marks a row (-1 none).
    static std::shared_ptr<PopupMenuController> present(std::vector<PopupItem> items, std::optional<std::string> title,
        std::optional<std::vector<std::string>> options, std::optional<int> selectedOption, PopoverSource source,
        std::optional<platform::Point> point, platform::ViewController& presenter, int selection, ResultHandler);

    const std::vector<PopupItem>& items() const { return m_items; }
    void setItems(std::vector<PopupItem> items) { m_items = std::move(items); }
    const Selection& selection() const { return m_selection; }
    void setSelection(Selection selection) { m_selection = std::move(selection); }
    const std::optional<int>& selectedOption() const { return m_selectedOption; }
    void setResultHandler(ResultHandler handler) { m_resultHandler = std::move(handler); }
    // Called each time the menu's view has disappeared, whatever closed it.
    void setDismissedHandler(DismissedHandler handler) { m_dismissedHandler = std::move(handler); }
    bool showsDetails() const { return m_showsDetails; }

    // Whether the row carries the check mark when its item does not say.
    virtual bool isSelected(platform::IndexPath) const;
    // Performs the choice of a row: closes the menu, then runs the item's handler and the
    // result handler.
    virtual void selectItem(const PopupItem&, platform::IndexPath);

    // PopoverContent
    std::optional<platform::Size> defaultPreferredContentSize() const override;

    // TableViewDataSource and delegate
    int numberOfRows(platform::TableView&, int) override { return static_cast<int>(m_items.size()); }
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, platform::IndexPath) override;
    double heightForRow(platform::TableView&, platform::IndexPath) override;
    void didSelectRow(platform::TableView&, platform::IndexPath) override;

    void viewDidLayoutSubviews() override;
    void viewDidDisappear(bool animated) override;

private:
    void optionAction(int segment) { m_selectedOption = segment; }
    void installOptions(const std::vector<std::string>& options, std::optional<int> selected);
    std::shared_ptr<platform::Image> picture(const PopupItem&) const;
    std::optional<int> validSelection() const;

    std::optional<int> m_selectedOption;
    Selection m_selection;
    std::vector<PopupItem> m_items;
    ResultHandler m_resultHandler;
    mutable bool m_showsDetails { false };
    bool m_didScrollToSelection { false };
    DismissedHandler m_dismissedHandler;
    std::unique_ptr<platform::Timer> m_scrollTimer;
};

// The size a picture of a popup row is shown at: pictures larger than 36 points on a side are
// fitted into 36 × 36, keeping their proportions.
platform::Size popupImageSize(platform::Size);

} // namespace vu
