/*
 * Supplies a text field that turns hardware keys into calls to its handlers, and accessory bars of
 * extra keys for text fields and text views. The two parts share no state. In the field,
 * keyCommands builds commands from the handlers set at that moment, and each command leads to an
 * action method, which calls the handler. For the bars, both installAccessoryBar overloads go
 * through install, which gets the key list from keyboardAttachmentKeys and attaches or clears the
 * bar.
 */
#include "ui/controls/TextField.h"

#include "ui/menus/MenuCommandHelpers.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/Application.h"
#include "platform/ui/KeyCommand.h"
#include "platform/ui/Menu.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "ui/controls/KeyboardAccessoryView.h"
#include "users/settings/URLKeyDefaults.h"

namespace vu {

namespace {

std::vector<std::string> keysOfKind(KeyboardAttachment kind)
{
    switch (kind) {
    case KeyboardAttachment::none:
        return {};
    case KeyboardAttachment::url:
        return defaultAdditionalURLKeys();
    case KeyboardAttachment::pattern:
        return { "*", "?", "[]", "." };
    case KeyboardAttachment::regularExpression:
        return { "\\.", "\\*", "\\?", "\\+", "*", "?", "+", "^", "$", ".*", ".", "[]", "()" };
    case KeyboardAttachment::javaScript:
        return { "||", "&&", "==", "\t", "{\t\n}\n", "function() {\t\n}\n", "if (x) {\t\n} else {\t\n}\n",
            "for (i=0;i<x;i++) {\t\n}\n", "while (x) {\t\n}\n", "var", "return", "document", "getElementById()",
            "getElementsByTagName()", "createElement()", "parentNode", "removeChild()", "insertBefore(,)", "appendChild()",
            "setTimeout()", "addEventListener(,,)" };
    case KeyboardAttachment::css:
        return { "{\t\n}\n", "#", "%", "body", "div", "span", "background:", "!important", "#", ":before", ":after", ":link",
            "display:", "width:", "height:", "padding:", "margin:", "block", "inline", "inline-block", "hidden", "none",
            "auto", "px", "pt", "em" };
    case KeyboardAttachment::userAgent:
        return { "(", ")", "Mozilla/", "Opera/", "Presto/", "Lynx/", "Trident/", "AppleWebKit/", "Safari/", "Vidazi/",
            "Windows", "Macintosh", "Android", "Linux", "iPhone", "KHTML", "Gecko", "Version/" };
    case KeyboardAttachment::simplePattern:
        return { "*", "?", "." };
    }
    return {};
}

bool isPhone(const platform::View& field)
{
    // A field that is not in a window yet is judged by the application's key window; with neither,
    // it does not count as a phone.
    auto* window = field.window();
    if (!window)
        window = platform::Application::shared().keyWindow();
    return window && window->traitCollection().userInterfaceIdiom == platform::UserInterfaceIdiom::Phone;
}

template<typename Field>
void install(Field& field, int kind)
{
    // No list means an unknown kind, and the field keeps its bar. The kind none gives an empty
    // list instead, so it is handled apart: otherwise a phone would get a bar with only the close
    // key.
    auto keys = keyboardAttachmentKeys(kind);
    if (!keys)
        return;
    if (kind == static_cast<int>(KeyboardAttachment::none)) {
        field.setInputAccessoryView(nullptr);
        return;
    }
    if (isPhone(field))
        keys->insert(keys->begin(), std::string(KeyboardAccessoryView::kCloseKey));
    field.setInputAccessoryView(KeyboardAccessoryView::make(std::move(*keys), field.sharedView()));
}

} // namespace

std::optional<std::vector<std::string>> keyboardAttachmentKeys(int kind)
{
    // Relies on simplePattern being the last enumerator and on the values having no gaps: 7
    // passes, 8 gives nothing. A kind added after it must move this bound.
    if (kind < 0 || kind > static_cast<int>(KeyboardAttachment::simplePattern))
        return std::nullopt;
    return keysOfKind(static_cast<KeyboardAttachment>(kind));
}

void installAccessoryBar(platform::TextField& field, int kind)
{
    install(field, kind);
}

void installAccessoryBar(platform::TextView& field, int kind)
{
    install(field, kind);
}

bool TextField::canBecomeFirstResponder() const
{
    // Key commands are found through the responder chain, so one handler is enough to let the
    // field take focus even where the base class would refuse.
    if (m_downHandler || m_upHandler || m_cancelHandler || m_okHandler)
        return true;
    return platform::TextField::canBecomeFirstResponder();
}

std::vector<std::shared_ptr<platform::KeyCommand>> TextField::keyCommands()
{
    std::vector<std::shared_ptr<platform::KeyCommand>> commands;
    // Weak, so that a command held elsewhere does not keep the field alive and does nothing once
    // the field is gone.
    std::weak_ptr<platform::Responder> weakSelf = weak_from_this();
    auto add = [&](std::string_view input, platform::KeyModifierFlags modifiers, std::string_view titleKey,
                   std::string action, void (TextField::*perform)()) {
        auto command = platform::KeyCommand::make(input, modifiers, localizedString(titleKey), std::move(action),
            [weakSelf, perform](platform::Command&) {
                if (auto self = std::static_pointer_cast<TextField>(weakSelf.lock()))
                    ((*self).*perform)();
            });
        // Asks for the keys ahead of the system's own text handling, which would otherwise use the
        // arrows to move the cursor.
        command->setWantsPriorityOverSystemBehavior(true);
        commands.push_back(std::move(command));
    };
    if (m_downHandler)
        add(platform::kKeyInputDownArrow, 0, "NextEntry", "downAction:", &TextField::downAction);
    if (m_upHandler)
        add(platform::kKeyInputUpArrow, 0, "PrevEntry", "upAction:", &TextField::upAction);
    if (m_cancelHandler) {
        add(platform::kKeyInputEscape, 0, "Cancel", "escAction:", &TextField::escAction);
        add("w", platform::kKeyModifierCommand, "Cancel", "escAction:", &TextField::escAction);
    }
    if (m_okHandler) {
        // Return may arrive as either character, so both lead to okAction.
        add("\n", 0, "OK", "okAction:", &TextField::okAction);
        add("\r", 0, "OK", "okAction:", &TextField::okAction);
    }
    return commands;
}

void TextField::buildMenu(platform::MenuBuilder& builder)
{
    removeFindSelectedCommands(builder);
    platform::TextField::buildMenu(builder);
}

void TextField::upAction()
{
    // Tested again, as the handler may have been cleared since the command was made.
    if (m_upHandler)
        m_upHandler();
}

void TextField::downAction()
{
    if (m_downHandler)
        m_downHandler();
}

void TextField::escAction()
{
    if (m_cancelHandler)
        m_cancelHandler();
}

void TextField::okAction()
{
    if (m_okHandler)
        m_okHandler();
}

} // namespace vu
