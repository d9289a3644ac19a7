#pragma once

#include "platform/foundation/Value.h"

#include <functional>
#include <memory>
#include <vector>

namespace platform {
class View;
class ViewController;
} // namespace platform

namespace vu {

class User;

// The small menu of a start-page group: add a group before it, rename it, edit its visibility
// rules, move it up or down, delete it. Every change goes straight into the user's start page.

// The menu's entries {"title", "icon", "id"} for the group; dictionaries without keys divide them.
std::vector<platform::Dictionary> quickstarterGroupMenuEntries(User&, int groupIndex);

using GroupMenuCompletion = std::function<void(bool changed)>;

// Shows the entries at the point (x, y) of the anchor over the presenter and performs the choice.
void presentQuickstarterGroupMenu(User&, int groupIndex, std::shared_ptr<platform::View> anchor, double x, double y,
    bool anchorAtView, platform::ViewController& presenter, GroupMenuCompletion);

// Performs an entry; the completion hears whether the store changed, later for the entries that
// ask first, never for a cancelled prompt or the visibility editor.
void performQuickstarterGroupMenuChoice(const platform::Dictionary& entry, platform::ViewController& presenter, User&,
    int groupIndex, GroupMenuCompletion, std::shared_ptr<platform::View> anchor, double x, double y, bool anchorAtView);

// The visibility editor of the group as a popover from the anchor.
void presentQuickstarterGroupFilters(User&, int groupIndex, std::shared_ptr<platform::View> anchor, double x, double y,
    bool anchorAtView, platform::ViewController& presenter);

} // namespace vu
