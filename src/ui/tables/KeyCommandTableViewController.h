#pragma once

#include "platform/ui/TableViewController.h"
#include "ui/tables/KeyCommandControllerProtocol.h"

#include <optional>

namespace vu {

// A table screen driven from a hardware keyboard: the arrow keys walk a highlighted row up and
// down (rows below 4 points high are stepped over), Return or Enter acts on it, Escape or
// Command-W close the screen. The highlight is a background colour on one cell and a
// remembered row in the table's own (displayed) coordinates, independent of row selection.
class KeyCommandTableViewController : public platform::TableViewController, public KeyCommandControllerProtocol {
public:
    explicit KeyCommandTableViewController(platform::TableViewStyle = platform::TableViewStyle::Plain);

    const std::optional<platform::IndexPath>& selectedIndexPath() const { return m_selectedIndexPath; }

    virtual void selectNextRow();
    virtual void selectPreviousRow();
    virtual void setKeyboardSelection(platform::IndexPath);
    // What Return or Enter does to the highlighted row (its cell is nullptr when off screen):
    // by default the same as a tap on it.
    virtual void keyboardSelectedCell(platform::TableViewCell*, platform::IndexPath);

    // KeyCommandControllerProtocol
    void activate() override;
    bool isActive() const override { return isFirstResponder(); }

    // Responder
    bool canBecomeFirstResponder() const override { return true; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    std::vector<std::shared_ptr<platform::KeyCommand>> keyCommands() override;

    // TableViewDelegate
    void willDisplayCell(platform::TableView&, platform::TableViewCell&, platform::IndexPath) override;

protected:
    // The six commands every keyboard-driven table offers.
    std::vector<std::shared_ptr<platform::KeyCommand>> baseKeyCommands();
    // After the rows were reloaded: a highlight whose row is gone is cleared.
    void dropStaleKeyboardSelection();

private:
    void okAction();
    bool isHiddenRow(platform::IndexPath);
    void paint(platform::IndexPath, bool highlighted);

    std::optional<platform::IndexPath> m_selectedIndexPath;
};

} // namespace vu
