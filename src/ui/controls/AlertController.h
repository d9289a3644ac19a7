#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class AlertController;
class ViewController;
}

namespace vu {

class User;

// The app's alert shapes and outcome reports. Every shape is a centred alert, presented on
// the end of the presenter's chain of presented screens (without a presenter: on the topmost
// screen of the key window), answered through its closure. When nothing can present, no alert
// is shown and each shape answers as its cancel button would (a message as its OK button).
// Titles and messages are shown as given; only button titles and placeholders are looked up.
class AlertController {
public:
    using Presenter = platform::ViewController*;

    AlertController() = delete;

    // Whether an alert asked for now would be shown: a presenter is given, or the key window
    // has a root screen.
    static bool canPresent(Presenter);

    // "OK". This shape, confirm and askForText return the alert they showed (nothing when none
    // could be), for a caller that may have to take it away again (dismissing it presses no button).
    static std::shared_ptr<platform::AlertController> showMessage(std::optional<std::string> title,
        std::optional<std::string> message, Presenter, std::function<void()> completion = {});
    // The message "0 %", for the caller to update and dismiss; an "Abort" button only with
    // `abort`. Nothing when nothing can present.
    static std::shared_ptr<platform::AlertController> showProgress(
        std::optional<std::string> title, Presenter, std::function<void()> abort = {});
    // "OK" gives true, "Cancel" false.
    static std::shared_ptr<platform::AlertController> confirm(std::optional<std::string> title,
        std::optional<std::string> message, Presenter, std::function<void(bool)> handler);
    // Asks "Delete" / "DeleteDataDescription" only when `always`, or when the user's setting
    // "requiresDeletePrompt" is on; otherwise answers true at once.
    static void confirmDelete(User*, bool always, Presenter, std::function<void(bool)> completion);
    // One field: OK gives true and its text (nothing when empty), Cancel false and nothing.
    static std::shared_ptr<platform::AlertController> askForText(std::optional<std::string> title,
        std::optional<std::string> message, std::optional<std::string> text, bool secure, bool capitalizeWords,
        Presenter, std::function<void(bool, std::optional<std::string>)> completion);
    // "Password" and "Repeat", both secure; OK gives both texts as typed, Cancel two empty ones.
    static void askForNewPassword(std::optional<std::string> title, std::optional<std::string> message, Presenter,
        std::function<void(bool, std::string, std::string)> completion);
    // "Name" and "Password".
    static void askForLogin(std::optional<std::string> title, std::optional<std::string> message, std::string name,
        std::string password, Presenter, std::function<void(bool, std::string, std::string)> completion);
    // One button per choice in order, then "Cancel" when asked; a choice gives its index,
    // Cancel nothing.
    // The preferred choice, when given, is the one Return picks.
    static void choose(std::optional<std::string> title, std::optional<std::string> message,
        std::vector<std::string> choices, bool withCancel, Presenter, std::function<void(std::optional<int>)> handler,
        std::optional<int> preferredChoice = std::nullopt);

    // Delivers a silent local notification at once (no title: the app's name), identified by
    // the prefix, a full stop and the time since 2001 in seconds; with `removeAfterDelay` it
    // leaves the notification list again 4 seconds later.
    static void postLocalNotification(
        std::optional<std::string> title, std::string body, const std::string& identifierPrefix, bool removeAfterDelay);
    static void removeLocalNotification(const std::string& identifier);
    // A success (no error message) becomes a short-lived notification; a failure a message
    // alert with the error message where something can present it, else the notification.
    static void notify(std::optional<std::string> title, std::string message, std::optional<std::string> errorMessage,
        Presenter);
    // The identifier prefix of notify's notifications.
    static std::string notificationIdentifierPrefix();

    // Gives every alert of the app its key commands: Return and line feed press the default
    // button, Escape (and, in an alert without text fields, the plain W key) the cancel
    // button; the app installs them once at start.
    static void installKeyCommands();
    // What those commands do; each answers whether a button was pressed.
    static bool okAction(platform::AlertController&);
    static bool cancelAction(platform::AlertController&);
};

} // namespace vu
