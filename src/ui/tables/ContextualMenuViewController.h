#pragma once

#include "commands/ToolbarItemType.h"
#include "ui/tables/TableViewController.h"
#include "ui/tables/ViewControllerPresentation.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vu {

// The popover menu of a long-pressed link or image: the user's contextual-menu commands with
// their icons, separator lines, and entries that open a submenu in the same popover. A choice
// closes the whole popover, then goes to the selection handler.
class ContextualMenuViewController : public TableViewController, public PopoverContent {
public:
    using Items = std::map<ToolbarItemType::Case, std::vector<ToolbarItemType>>;
    using SelectionHandler = std::function<void(ToolbarItemType)>;

    // `url` is the menu's title, the address or text it acts on.
    ContextualMenuViewController(Items, std::optional<std::string> url, ToolbarItemType rootMenu, SelectionHandler);

    // 320 points wide, one row per entry of the top-level menu (separators left out).
    std::optional<platform::Size> defaultPreferredContentSize() const override;

    void viewDidLoad() override;

    // A live preview of what the menu acts on, shown above the entries of the top-level menu; a
    // tap on it closes the menu, then runs `commit`. The preview goes when the menu goes.
    void setPreview(std::shared_ptr<platform::ViewController>, std::function<void()> commit);
    platform::ViewController* preview() const { return m_preview.get(); }
    // What a tap on the preview does.
    void commitPreview();

protected:
    void buildSections() override;

private:
    void openSubmenu(ToolbarItemType);
    void choose(ToolbarItemType);

    Items m_items;
    ToolbarItemType m_rootMenu;
    SelectionHandler m_selectionHandler;
    std::optional<std::string> m_url;
    std::shared_ptr<platform::ViewController> m_preview;
    std::function<void()> m_commitPreview;
    std::shared_ptr<platform::View> m_previewFrame;
};

} // namespace vu
