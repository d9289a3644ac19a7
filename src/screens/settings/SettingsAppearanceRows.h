#pragma once

#include "platform/foundation/Value.h"
#include "ui/tables/TableViewController.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vu {

class TableViewCell;

// The rows of a settings panel with richer controls than a switch or a popup: colours, a pair of
// colours, a colour scheme, an icon, several flags at once, the toolbar preview and the ordered
// lists assembled from groups of names. All of them edit the settings of the screen's user and
// write at the moment the control changes.
class SettingsAppearanceRows {
public:
    using Item = platform::Dictionary;

    SettingsAppearanceRows() = delete;

    // Types 8 (colour), 10 (flags), 11 (icon), 15 (toolbar preview), 17 (two colours) and 20
    // (colour scheme); nothing for another type or a screen without a user.
    static std::shared_ptr<TableViewCell> makeRow(const Item&, std::int64_t type, TableViewController&);
    // Type 13: the target list under "key", then one section per group stored under "source".
    static std::vector<TableViewController::SectionEntry> listConfigurationSections(const Item&, TableViewController&);
};

} // namespace vu
