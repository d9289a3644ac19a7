#pragma once

#include "platform/ui/TextField.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class TextView;
}

namespace vu {

// A text field driven from a hardware keyboard: whoever makes it gives it up to four handlers
// (next entry, previous entry, cancel, OK), and it offers exactly the key commands of the
// handlers it has. While it is in the responder chain the menu bar has no command that
// searches for the selected text.
class TextField : public platform::TextField {
public:
    using Handler = std::function<void()>;

    void setDownHandler(Handler handler) { m_downHandler = std::move(handler); }
    void setUpHandler(Handler handler) { m_upHandler = std::move(handler); }
    void setCancelHandler(Handler handler) { m_cancelHandler = std::move(handler); }
    void setOKHandler(Handler handler) { m_okHandler = std::move(handler); }

    // Never takes focus from the platform's focus engine.
    bool canBecomeFocused() const { return false; }
    bool canBecomeFirstResponder() const override;
    std::vector<std::shared_ptr<platform::KeyCommand>> keyCommands() override;
    void buildMenu(platform::MenuBuilder&) override;

    void upAction();
    void downAction();
    void escAction();
    void okAction();

private:
    Handler m_downHandler;
    Handler m_upHandler;
    Handler m_cancelHandler;
    Handler m_okHandler;
};

// The kind of key row a text field's accessory bar gets.
enum class KeyboardAttachment : int {
    none = 0,
    url = 1,
    pattern = 2,
    regularExpression = 3,
    javaScript = 4,
    css = 5,
    userAgent = 6,
    simplePattern = 7,
};

// The keys of a kind, left to right; nothing for a value that is no kind (8 or more, or below 0).
std::optional<std::vector<std::string>> keyboardAttachmentKeys(int kind);

// Gives the field the accessory bar of the kind: none removes the bar; on a phone the keys
// start with the hide-keyboard key. A value that is no kind leaves the field as it is.
void installAccessoryBar(platform::TextField&, int kind);
void installAccessoryBar(platform::TextView&, int kind);

} // namespace vu
