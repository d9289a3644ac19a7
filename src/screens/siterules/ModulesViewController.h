#pragma once

#include "ui/tables/TableViewController.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vu {

// The module launcher: the user's switched-on modules, in one list or grouped by category (the
// setting "moduleOrderByCategory"), each run in the tab in front when chosen; users who may
// configure modules get a settings button per row that opens the module's settings.
class ModulesViewController : public TableViewController {
public:
    using RunModuleHandler = std::function<void(const std::string& script, const std::optional<std::vector<std::string>>& domains)>;

    ModulesViewController(User&, RunModuleHandler);

    // Builds the manual script of the module; when there is one, closes the screen and then hands
    // it to the run handler.
    void runModuleAt(int index);
    void toggleOrder();
    void showModuleSettings(int index);

protected:
    void buildSections() override;
    std::optional<BarItems> rightBarItems() override;

private:
    RunModuleHandler m_runModuleHandler;
};

} // namespace vu
