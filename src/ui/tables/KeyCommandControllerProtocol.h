#pragma once

namespace vu {

// A screen that can take the keyboard focus; the two panes of a split view hand it back and
// forth through this.
class KeyCommandControllerProtocol {
public:
    virtual ~KeyCommandControllerProtocol() = default;
    // Makes this screen the one that receives keyboard commands.
    virtual void activate() = 0;
    // Whether this screen is first responder.
    virtual bool isActive() const = 0;
};

} // namespace vu
