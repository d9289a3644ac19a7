#pragma once

#include "commands/ToolbarItemType.h"

namespace vu {

class User;

// Whether a command can be offered now, for the page or tab a list is built for: the user's
// excluded commands, the device, the tab count, the page's state, accounts and the ability to
// send mail. The command set answers it; the lists only ask.
class CommandAvailability {
public:
    virtual ~CommandAvailability() = default;
    virtual bool isAvailable(User&, ToolbarItemType) const = 0;
};

} // namespace vu
