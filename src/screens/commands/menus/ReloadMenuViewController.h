#pragma once

#include "screens/commands/menus/MenuController.h"

namespace vu {

// The menu of the reload command: reload and reload from the origin, then reload without
// the filters where the user filters, and reload with images where the user hides them.
class ReloadMenuViewController : public MenuController {
public:
    static std::shared_ptr<ReloadMenuViewController> make(User&, SelectionHandler);
    // The commands offered for the user's current settings.
    static std::vector<ToolbarItemType> items(User&);

    using MenuController::MenuController;
    void configure() override;
};

} // namespace vu
