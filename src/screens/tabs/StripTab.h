#pragma once

#include "platform/ui/DropProposal.h"

#include <memory>

namespace platform {
class DropSession;
}

namespace vu {

class TabButton;

// An open tab as the tab strip and the tab's button see it. The browser tab implements it: it
// owns its button and copies its own state into it; a drop on the button is a drop on its page.
class StripTab {
public:
    virtual ~StripTab() = default;

    // The full refresh of the tab's button: made with TabButton::make on the first call and kept
    // for the tab's life; every state field is copied from the tab and the button redrawn once.
    virtual std::shared_ptr<TabButton> updateTabButton() = 0;

    // The tab's own answers to a drop on its page, which its button passes on.
    virtual bool canHandleDrop(const platform::DropSession&) = 0;
    virtual platform::DropProposal dropSessionDidUpdate(const platform::DropSession&) = 0;
    virtual void performDrop(const platform::DropSession&) = 0;
};

} // namespace vu
