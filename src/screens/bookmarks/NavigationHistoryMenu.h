#pragma once

#include "ui/tables/TableViewController.h"
#include "ui/tables/ViewControllerPresentation.h"

#include <functional>
#include <memory>
#include <vector>

namespace platform {
class BackForwardListItem;
}

namespace vu {

// The pages of a tab's back or forward list as a popover, nearest page on top, so that the user
// can jump several pages at once. A chosen page closes the popover and then goes to the handler.
class NavigationHistoryMenu final : public TableViewController {
public:
    using Items = std::vector<std::shared_ptr<platform::BackForwardListItem>>;
    using SelectionHandler = std::function<void(const std::shared_ptr<platform::BackForwardListItem>&)>;

    static constexpr double kPreferredWidth = 360;

    // Shows the list as a popover at the source; an empty list shows nothing.
    static void present(User&, Items, bool isBackHistory, PopoverSource, platform::ViewController& presenter, SelectionHandler);

    // The list as the web view gives it, oldest first: a back list ends just before the current
    // page, a forward list starts just after it.
    NavigationHistoryMenu(User&, Items, bool isBackHistory, SelectionHandler);

    const SelectionHandler& selectionHandler() const { return m_selectionHandler; }
    const Items& history() const { return m_history; }
    bool isBackHistory() const { return m_isBackHistory; }

protected:
    void configure() override;
    void buildSections() override;

private:
    void choose(const std::shared_ptr<platform::BackForwardListItem>&);

    SelectionHandler m_selectionHandler;
    Items m_history;
    bool m_isBackHistory { false };
};

} // namespace vu
