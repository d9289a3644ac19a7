#pragma once

#include "commands/ToolbarItemType.h"
#include "users/commandlists/CommandAvailability.h"

#include <memory>

namespace platform {
class Image;
}

namespace vu {

// Which variant of a command's titles and icons applies; a stateless command has no state in
// the pane and is shown by its list title and icon.
struct CommandStateIndex {
    int index { 0 };
    bool isStateless { true };

    bool operator==(const CommandStateIndex&) const = default;
};

// The image of a command in a state; the user's own picture stands for the sign-in commands.
struct StateIcon {
    std::shared_ptr<platform::Image> image;
    bool isProfilePicture { false };
};

// The pane sits beside another under its window's root (twin mode).
bool isTwinMode(const BrowserPane&);

// The symbol weight of the user's "iconStyle": 0 unspecified, 1 thin, 2 regular, 3 bold (the
// platform's weights 0, 2, 4 and 7); 0 without a user.
int symbolWeightOfIconStyle(const User*);

// The availability of commands for one tab (or none), as the settings' command lists ask it.
class TabCommandAvailability final : public CommandAvailability {
public:
    explicit TabCommandAvailability(const CommandTab* tab)
        : m_tab(tab)
    {
    }

    bool isAvailable(User& user, ToolbarItemType type) const override { return type.isAvailable(user, m_tab); }

private:
    const CommandTab* m_tab;
};

} // namespace vu
