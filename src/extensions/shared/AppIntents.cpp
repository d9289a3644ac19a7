/*
 * Carries a widget button's value from a named application action to the key window. The action's
 * callback builds the intent around the text it receives, and perform() looks up the target at
 * that moment, so the value goes to whichever window is key when the action runs.
 */
#include "extensions/shared/AppIntents.h"

#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace vu {

namespace {

    WidgetTaskTarget* keyWindowTaskTarget()
    {
        auto* window = platform::Application::shared().keyWindow();
        // The cast yields null for a root controller of another kind, which perform() treats like
        // having no key window.
        return window ? dynamic_cast<WidgetTaskTarget*>(window->rootViewController()) : nullptr;
    }

} // namespace

void ShortcutAppIntent::perform() const
{
    if (auto* target = keyWindowTaskTarget())
        target->addWidgetTask(std::nullopt, shortcut);
}

void BookmarkAppIntent::perform() const
{
    if (auto* target = keyWindowTaskTarget())
        target->addWidgetTask(bookmark, std::nullopt);
}

void registerAppIntents(platform::Application& application)
{
    application.addAction(std::string(ShortcutAppIntent::kDescription.name),
        [](std::optional<std::string> value) { ShortcutAppIntent { std::move(value) }.perform(); });
    application.addAction(std::string(BookmarkAppIntent::kDescription.name),
        [](std::optional<std::string> value) { BookmarkAppIntent { std::move(value) }.perform(); });
}

} // namespace vu
