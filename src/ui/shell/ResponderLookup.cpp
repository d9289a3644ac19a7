/*
 * Walks from a view or controller to the browser pane, user or controller around it, and searches
 * a view tree for text. Views first climb the responder chain to a controller; from there the pane
 * lookup follows parents and presenters. The user lookup falls back on the pane lookup when the
 * nearest controller names no user itself. Nothing is cached, so each answer reflects the
 * hierarchy at the time of the call.
 */
#include "ui/shell/ResponderLookup.h"

#include "ui/shell/BrowserPane.h"
#include "platform/foundation/UnicodeText.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

#include <optional>
#include <string>
#include <typeinfo>

namespace vu {

namespace {

// Hosting controllers of declarative screens sit beside the panes of a window's root; their class
// names say what they are.
bool isHostingController(const platform::ViewController& controller)
{
    // typeid on a reference yields the dynamic class, so subclasses are judged by their own names.
    // Renaming a controller class can therefore change which child is chosen.
    return platform::lowercased(typeid(controller).name()).find("hosting") != std::string::npos;
}

// The pane the root of a window shows: the pane that is first responder, else the last child
// that is not a hosting controller.
platform::ViewController* paneOfRoot(platform::ViewController& root)
{
    platform::ViewController* chosen = nullptr;
    for (auto& child : root.children()) {
        if (isHostingController(*child))
            continue;
        // Each candidate overwrites the one before, and only a first responder stops the loop.
        // With children A, B and a hosting controller, B is chosen unless A is first responder.
        chosen = child.get();
        if (child->isFirstResponder())
            break;
    }
    return chosen;
}

// No value means the view shows no text of its own, so the search goes on inside it; an empty
// field still counts as text.
std::optional<std::string_view> shownText(const platform::View& view)
{
    if (auto* label = dynamic_cast<const platform::Label*>(&view))
        return label->text() ? std::optional<std::string_view>(*label->text()) : std::nullopt;
    if (auto* field = dynamic_cast<const platform::TextField*>(&view))
        return std::optional<std::string_view>(field->text());
    if (auto* textView = dynamic_cast<const platform::TextView*>(&view))
        return std::optional<std::string_view>(textView->text());
    return std::nullopt;
}

} // namespace

void FirstResponderFinder::checkForFirstResponder()
{
    auto* responder = platform::Application::shared().firstResponder();
    // Held weakly, so the finder does not keep the responder alive; lock it before use.
    firstResponder = responder ? responder->weak_from_this() : std::weak_ptr<platform::Responder> {};
}

BrowserPane* browserViewController(platform::ViewController& controller)
{
    platform::ViewController* current = &controller;
    while (current) {
        if (auto* pane = dynamic_cast<BrowserPane*>(current))
            return pane;
        if (dynamic_cast<BrowserWindowRoot*>(current)) {
            // The root's children are visited once: a chosen child that is no pane ends the walk
            // instead of leading back up to the root.
            return dynamic_cast<BrowserPane*>(paneOfRoot(*current));
        }
        // The presenter is asked only when there is no parent, so an embedded controller climbs
        // through its container first.
        current = current->parent() ? current->parent() : current->presentingViewController();
    }
    return nullptr;
}

platform::ViewController* firstViewController(const platform::Responder& responder)
{
    // Starts after the responder itself, which is why callers test first whether the responder is
    // already a controller.
    for (auto* next = responder.nextResponder(); next; next = next->nextResponder()) {
        if (auto* controller = dynamic_cast<platform::ViewController*>(next))
            return controller;
    }
    return nullptr;
}

BrowserPane* browserViewController(platform::Responder& responder)
{
    if (auto* controller = dynamic_cast<platform::ViewController*>(&responder))
        return browserViewController(*controller);
    auto* controller = firstViewController(responder);
    return controller ? browserViewController(*controller) : nullptr;
}

User* user(platform::Responder& responder)
{
    auto* controller = dynamic_cast<platform::ViewController*>(&responder);
    if (!controller)
        controller = firstViewController(responder);
    // A user screen's answer is final even when it is null; the pane is not asked then.
    if (auto* screen = dynamic_cast<UserScreen*>(controller))
        return screen->user();
    auto* pane = browserViewController(responder);
    return pane ? pane->user() : nullptr;
}

bool containsText(const platform::View& view, std::string_view term)
{
    for (auto& subview : view.subviews()) {
        if (dynamic_cast<const platform::Button*>(subview.get()))
            continue;
        if (auto text = shownText(*subview)) {
            if (platform::lowercased(*text).find(term) != std::string::npos)
                return true;
            // A text that does not match ends this branch: the subviews of a label or field with
            // text are not searched.
            continue;
        }
        if (containsText(*subview, term))
            return true;
    }
    return false;
}

} // namespace vu
