#pragma once

#include "platform/ui/Event.h"
#include "platform/ui/KeyCommand.h"

#include <memory>
#include <vector>

namespace platform {

class MenuBuilder;
class Window;

// An object of the responder chain: views, view controllers, windows, scenes and the
// application. Key commands and menu contributions are looked up along the chain from the
// first responder. Responders are always owned by shared_ptr, so delayed callbacks can hold
// them weakly (weakResponder()).
class Responder : public std::enable_shared_from_this<Responder> {
public:
    virtual ~Responder() = default;
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;

    // The next object of the chain, or nullptr at its end.
    virtual Responder* nextResponder() const { return nullptr; }

    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    // Takes over first-responder status in this responder's window; fails when the responder
    // refuses, is not in a window, or the current first responder does not let go.
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;

    // The shortcuts this responder offers while it is in the chain; built on every request.
    virtual std::vector<std::shared_ptr<KeyCommand>> keyCommands() { return {}; }
    // Lets the responder add to or remove from a menu being built.
    virtual void buildMenu(MenuBuilder&) { }

    // Touches of a window's event that began, moved, ended or were cancelled on this
    // responder's view. What a responder does not take passes along the chain.
    virtual void touchesBegan(const std::vector<Touch>&, const Event&);
    virtual void touchesMoved(const std::vector<Touch>&, const Event&);
    virtual void touchesEnded(const std::vector<Touch>&, const Event&);
    virtual void touchesCancelled(const std::vector<Touch>&, const Event&);

    // The window that this responder is in (the window itself for a window), or nullptr.
    virtual Window* responderWindow() const;

protected:
    Responder() = default;
};

// Runs the first key command of the chain from `start` that matches the key press.
// Returns whether one ran.
bool dispatchKeyCommand(Responder& start, std::string_view input, KeyModifierFlags modifierFlags);

} // namespace platform
