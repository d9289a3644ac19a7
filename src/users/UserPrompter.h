#pragma once

#include <functional>
#include <optional>
#include <string>

namespace platform {
class ViewController;
}

namespace vu {

// The three alerts the users ask a person through: a confirmation, a text entry and a
// message. The shared interface controls implement it with their alert controller; until
// one is installed nothing can be presented and every ask answers false.
class UserPrompter {
public:
    // Whether the person confirmed.
    using ConfirmCompletion = std::function<void(bool confirmed)>;
    // The text entered, or nothing when the person cancelled.
    using TextCompletion = std::function<void(std::optional<std::string> text)>;

    struct TextRequest {
        std::string title;
        std::string message;
        std::string initialText;
        bool isSecure { false };
        bool capitalizes { true };
        // To be answered before anything else: a sheet that comes meanwhile waits under it.
        bool keepsInFront { false };
    };

    virtual ~UserPrompter() = default;

    // The one installed (borrowed), or nullptr.
    static UserPrompter* current();
    static void setCurrent(UserPrompter*);

    // Each returns false, and never calls its completion, when nothing can present the
    // alert (no presenter and no key window).
    virtual bool confirm(
        platform::ViewController* presenter, const std::string& title, const std::string& message, ConfirmCompletion)
        = 0;
    virtual bool askForText(platform::ViewController* presenter, const TextRequest&, TextCompletion) = 0;
    virtual bool showMessage(platform::ViewController* presenter, const std::string& title, const std::string& message,
        std::function<void()> dismissed)
        = 0;
};

} // namespace vu
