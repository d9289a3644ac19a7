#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vu {

class TableViewCell;
class TableViewController;

// The rows of a settings panel that edit the user profile itself, list the users of the device
// for the administrator, and show and drive the user's service accounts. Accounts are reached
// only by name through the user and the generic account operations.
class SettingsUserRows {
public:
    using Item = platform::Dictionary;

    SettingsUserRows() = delete;

    // Types 101 to 106: a switch, popup, text field, avatar, time interval or button bound to
    // the screen's user; nothing without a user or for another type.
    static std::shared_ptr<TableViewCell> makeUserRow(
        const Item&, std::int64_t type, TableViewController&, const std::optional<std::string>& sessionId);
    // Type 107: one row per user that "key" selects ("kiosk", "guest" or "user", the custom
    // users in list order); a configure button opens that user's settings as the administrator.
    static std::vector<std::shared_ptr<TableViewCell>> userListCells(
        const Item&, TableViewController&, const std::optional<std::string>& sessionId);
    // Types 203 to 207 on the account named by "account": nothing when the user has no such
    // account or the account answers "required" with false.
    static std::shared_ptr<TableViewCell> makeAccountRow(const Item&, std::int64_t type, TableViewController&);
};

} // namespace vu
