/*
 * Default behaviour of the responder chain: finding the window, moving first-responder status,
 * passing touches on and running key commands. The status itself is kept in the window, so a
 * responder outside one can neither gain nor hold it. Touches go one link up at a time until an
 * override takes them or the chain ends.
 */
#include "platform/ui/Responder.h"

#include "platform/ui/Window.h"

namespace platform {

// The walk starts at the next responder, so this object itself is not considered.
Window* Responder::responderWindow() const
{
    for (auto* responder = nextResponder(); responder; responder = responder->nextResponder()) {
        if (auto* window = dynamic_cast<Window*>(responder))
            return window;
    }
    return nullptr;
}

bool Responder::becomeFirstResponder()
{
    if (!canBecomeFirstResponder())
        return false;
    auto* window = responderWindow();
    if (!window)
        return false;
    auto* current = window->firstResponder();
    if (current == this)
        return true;
    // The current holder must let go before the window's pointer moves; a refusal from either call
    // leaves the status where it was.
    if (current && (!current->canResignFirstResponder() || !current->resignFirstResponder()))
        return false;
    window->setFirstResponder(this);
    return true;
}

bool Responder::resignFirstResponder()
{
    // The window's pointer is cleared only if it names this responder, so resigning without the
    // status succeeds and does not disturb the real holder.
    auto* window = responderWindow();
    if (window && window->firstResponder() == this)
        window->setFirstResponder(nullptr);
    return true;
}

bool Responder::isFirstResponder() const
{
    auto* window = responderWindow();
    return window && window->firstResponder() == this;
}

void Responder::touchesBegan(const std::vector<Touch>& touches, const Event& event)
{
    if (auto* next = nextResponder())
        next->touchesBegan(touches, event);
}

void Responder::touchesMoved(const std::vector<Touch>& touches, const Event& event)
{
    if (auto* next = nextResponder())
        next->touchesMoved(touches, event);
}

void Responder::touchesEnded(const std::vector<Touch>& touches, const Event& event)
{
    if (auto* next = nextResponder())
        next->touchesEnded(touches, event);
}

void Responder::touchesCancelled(const std::vector<Touch>& touches, const Event& event)
{
    if (auto* next = nextResponder())
        next->touchesCancelled(touches, event);
}

bool dispatchKeyCommand(Responder& start, std::string_view input, KeyModifierFlags modifierFlags)
{
    // The responder nearest to start wins when several offer the same shortcut. Disabled commands
    // are passed over, so one further along can still match.
    for (Responder* responder = &start; responder; responder = responder->nextResponder()) {
        // Keep the responder alive while its handler runs: a command may close its own screen.
        auto keepAlive = responder->weak_from_this().lock();
        for (auto& command : responder->keyCommands()) {
            if (!command->isDisabled() && command->matches(input, modifierFlags)) {
                command->perform();
                return true;
            }
        }
    }
    return false;
}

} // namespace platform
