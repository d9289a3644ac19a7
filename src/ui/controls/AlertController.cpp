/*
 * Builds alerts, prompts and local notifications and reports the user's answers through callbacks.
 * The public functions assemble an alert with makeAlert() and addButton(), then pass it to
 * present(), which finds the screen to show it on. Where that fails, a function that asks a
 * question gives the declining answer at once, so its caller is not left waiting. Notifications
 * take a separate path to the notification center, and a timer held in a static map can remove
 * them later. That map and its key counter have no lock, so posting belongs on a single thread.
 */
#include "ui/controls/AlertController.h"

#include "foundation/locale/LocalizedString.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/runloop/RunLoop.h"
#include "platform/services/UserNotificationCenter.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/KeyCommand.h"
#include "platform/ui/Window.h"
#include "ui/tables/ViewControllerPresentation.h"
#include "users/DictionaryReaders.h"
#include "users/Settings.h"
#include "users/User.h"

#include <fmt/format.h>

#include <cstdint>
#include <map>

namespace vu {

namespace {

using platform::AlertAction;
using Style = platform::AlertAction::Style;

constexpr auto kNotificationRemovalDelay = platform::RunLoop::Duration(4.0);
constexpr std::string_view kAppName = "Viduv Vidazi";

std::shared_ptr<platform::AlertController> makeAlert(std::optional<std::string> title, std::optional<std::string> message)
{
    return platform::AlertController::make(std::move(title), std::move(message), platform::AlertController::Style::Alert);
}

void addButton(platform::AlertController& alert, std::string title, Style style, std::function<void()> handler)
{
    // The wrapper accepts an empty handler, as showMessage() may pass one, and calling an empty
    // std::function would throw. It also gives the action a handler in any case, which
    // pressAction() requires: a plain message without a completion can still be closed by key.
    alert.addAction(AlertAction::make(std::move(title), style, [handler = std::move(handler)](AlertAction&) {
        if (handler)
            handler();
    }));
}

// The screen to present on: the given presenter, else the topmost screen of the key window;
// then the end of its chain of presented screens.
platform::ViewController* presentationTarget(AlertController::Presenter presenter)
{
    auto* start = presenter;
    if (!start) {
        // Without a key window or a root screen the result is null, which canPresent() reports as
        // false and present() as a failure.
        auto* window = platform::Application::shared().keyWindow();
        if (!window || !window->rootViewController())
            return nullptr;
        start = &topmostViewController(*window->rootViewController());
    }
    // If A presents B and B presents C, the result is C, even when the caller named A as the
    // presenter.
    while (auto* presented = start->presentedViewController())
        start = presented;
    return start;
}

// False means either that no screen was found or that the one found refused the alert. Callers
// treat both alike, so a true canPresent() beforehand does not replace checking this result.
bool present(std::shared_ptr<platform::AlertController> alert, AlertController::Presenter presenter)
{
    auto* target = presentationTarget(presenter);
    return target && target->present(std::move(alert), true);
}

// An index past the last field gives an empty text instead of an out-of-range read.
std::string fieldText(const platform::AlertController& alert, std::size_t index)
{
    auto& fields = alert.textFields();
    return index < fields.size() ? fields[index]->text() : std::string {};
}

void configureField(platform::TextField& field, std::optional<std::string> placeholder, std::string text, bool secure,
    platform::ReturnKeyType returnKey)
{
    field.setPlaceholder(std::move(placeholder));
    field.setText(std::move(text));
    field.setClearButtonMode(platform::TextField::ViewMode::WhileEditing);
    auto& traits = field.traits();
    traits.isSecureTextEntry = secure;
    traits.autocapitalizationType = platform::TextAutocapitalizationType::None;
    traits.autocorrectionType = platform::TextAutocorrectionType::No;
    traits.returnKeyType = returnKey;
}

// A two-field prompt (new password, login): OK reads the first and the last field.
void askForTwoTexts(std::optional<std::string> title, std::optional<std::string> message,
    std::function<void(platform::AlertController&)> addFields, AlertController::Presenter presenter,
    std::function<void(bool, std::string, std::string)> completion)
{
    auto alert = makeAlert(std::move(title), std::move(message));
    addFields(*alert);
    // The alert keeps its actions and they keep this closure, so a shared pointer captured here
    // would form a cycle that is never freed.
    std::weak_ptr<platform::AlertController> weakAlert = alert;
    addButton(*alert, localizedString("OK"), Style::Default, [weakAlert, completion] {
        auto alert = weakAlert.lock();
        auto count = alert ? alert->textFields().size() : 0;
        // With two fields this reads indexes 0 and 1; with a single field both results are the
        // same text. If the alert is already gone the answer is still true, with two empty texts.
        completion(true, alert ? fieldText(*alert, 0) : std::string {}, alert && count ? fieldText(*alert, count - 1) : std::string {});
    });
    addButton(*alert, localizedString("Cancel"), Style::Cancel, [completion] { completion(false, {}, {}); });
    // A prompt that could not be shown counts as cancelled.
    if (!present(alert, presenter))
        completion(false, {}, {});
}

// The shortest decimal text that reads back to the same number, always with a fraction.
std::string timeText(double seconds)
{
    auto text = fmt::format("{}", seconds);
    // A whole number printed as "5" becomes "5.0". A text with a point (2.5) or an exponent
    // (1e+20) stays as it is, and the "n" in the search set leaves inf and nan alone.
    if (text.find_first_of(".eEn") == std::string::npos)
        text += ".0";
    return text;
}

// Pending removals of notifications; a timer lives until it has fired.
std::map<std::uint64_t, std::unique_ptr<platform::Timer>>& removalTimers()
{
    // This map is the owner of the timers: erasing an entry destroys its timer.
    static std::map<std::uint64_t, std::unique_ptr<platform::Timer>> timers;
    return timers;
}

// Acts as a tap on the button of this style and tells whether there was one to tap. A message from
// showMessage() has only OK, so asking it for Style::Cancel returns false and leaves it open.
bool pressAction(platform::AlertController& alert, Style style)
{
    auto* action = alert.actionOfStyle(style);
    if (!action || !action->handler())
        return false;
    alert.tapAction(*action);
    return true;
}

} // namespace

bool AlertController::canPresent(Presenter presenter)
{
    return presentationTarget(presenter) != nullptr;
}

std::shared_ptr<platform::AlertController> AlertController::showMessage(std::optional<std::string> title,
    std::optional<std::string> message, Presenter presenter, std::function<void()> completion)
{
    auto alert = makeAlert(std::move(title), std::move(message));
    // The completion is copied, not moved, because the failure path below still needs it.
    addButton(*alert, localizedString("OK"), Style::Default, completion);
    if (present(alert, presenter))
        return alert;
    // A null result therefore means that the completion has already run.
    if (completion)
        completion();
    return nullptr;
}

std::shared_ptr<platform::AlertController> AlertController::showProgress(
    std::optional<std::string> title, Presenter presenter, std::function<void()> abort)
{
    auto alert = makeAlert(std::move(title), std::string("0 %"));
    if (abort)
        addButton(*alert, localizedString("Abort"), Style::Cancel, std::move(abort));
    // Unlike the questions, a progress alert that cannot be shown runs no callback: the null
    // result is the only sign, and `abort` is not called.
    if (!present(alert, presenter))
        return nullptr;
    return alert;
}

std::shared_ptr<platform::AlertController> AlertController::confirm(std::optional<std::string> title,
    std::optional<std::string> message, Presenter presenter, std::function<void(bool)> handler)
{
    auto alert = makeAlert(std::move(title), std::move(message));
    addButton(*alert, localizedString("OK"), Style::Default, [handler] { handler(true); });
    addButton(*alert, localizedString("Cancel"), Style::Cancel, [handler] { handler(false); });
    if (present(alert, presenter))
        return alert;
    // The handler runs before this function returns, so it must not rely on the caller having
    // stored the result yet.
    handler(false);
    return nullptr;
}

void AlertController::confirmDelete(User* user, bool always, Presenter presenter, std::function<void(bool)> completion)
{
    // Unless `always` is set, the question appears only for a user whose preferences turn on
    // "requiresDeletePrompt". Otherwise, and also without a user, the completion gets true
    // immediately, as if the user had agreed.
    if (!always && (!user || !dictionaryBool("requiresDeletePrompt", user->settings().prefs(), false))) {
        completion(true);
        return;
    }
    confirm(localizedString("Delete"), localizedString("DeleteDataDescription"), presenter, std::move(completion));
}

std::shared_ptr<platform::AlertController> AlertController::askForText(std::optional<std::string> title,
    std::optional<std::string> message, std::optional<std::string> text, bool secure, bool capitalizeWords,
    Presenter presenter, std::function<void(bool, std::optional<std::string>)> completion)
{
    auto alert = makeAlert(std::move(title), std::move(message));
    // The closure borrows the parameters by reference, so it must run before this function
    // returns.
    alert->addTextField([&](platform::TextField& field) {
        configureField(field, std::nullopt, text.value_or(std::string {}), secure, platform::ReturnKeyType::Done);
        // These two settings override the ones configureField() has just made, so they have to
        // follow that call.
        field.traits().autocapitalizationType
            = capitalizeWords ? platform::TextAutocapitalizationType::Words : platform::TextAutocapitalizationType::None;
        field.traits().autocorrectionType
            = capitalizeWords ? platform::TextAutocorrectionType::Default : platform::TextAutocorrectionType::No;
    });
    std::weak_ptr<platform::AlertController> weakAlert = alert;
    addButton(*alert, localizedString("OK"), Style::Default, [weakAlert, completion] {
        auto alert = weakAlert.lock();
        auto typed = alert ? fieldText(*alert, 0) : std::string {};
        // OK on an empty field gives true with no text, which stays distinct from Cancel, false
        // with no text.
        completion(true, typed.empty() ? std::nullopt : std::optional(typed));
    });
    addButton(*alert, localizedString("Cancel"), Style::Cancel, [completion] { completion(false, std::nullopt); });
    if (present(alert, presenter))
        return alert;
    completion(false, std::nullopt);
    return nullptr;
}

void AlertController::askForNewPassword(std::optional<std::string> title, std::optional<std::string> message,
    Presenter presenter, std::function<void(bool, std::string, std::string)> completion)
{
    // Both fields start empty and hide their input. The completion receives the two texts as
    // typed; comparing them is left to it.
    auto addFields = [](platform::AlertController& alert) {
        alert.addTextField([](platform::TextField& field) {
            configureField(field, localizedString("Password"), {}, true, platform::ReturnKeyType::Next);
        });
        alert.addTextField([](platform::TextField& field) {
            configureField(field, localizedString("Repeat"), {}, true, platform::ReturnKeyType::Go);
        });
    };
    askForTwoTexts(std::move(title), std::move(message), addFields, presenter, std::move(completion));
}

void AlertController::askForLogin(std::optional<std::string> title, std::optional<std::string> message,
    std::string name, std::string password, Presenter presenter,
    std::function<void(bool, std::string, std::string)> completion)
{
    // The outer closure owns copies of the name and password because it is passed on as a
    // std::function; the inner ones only borrow them while the fields are being added.
    auto addFields = [name = std::move(name), password = std::move(password)](platform::AlertController& alert) {
        alert.addTextField([&](platform::TextField& field) {
            configureField(field, localizedString("Name"), name, false, platform::ReturnKeyType::Next);
        });
        alert.addTextField([&](platform::TextField& field) {
            configureField(field, localizedString("Password"), password, true, platform::ReturnKeyType::Go);
        });
    };
    askForTwoTexts(std::move(title), std::move(message), addFields, presenter, std::move(completion));
}

void AlertController::choose(std::optional<std::string> title, std::optional<std::string> message,
    std::vector<std::string> choices, bool withCancel, Presenter presenter, std::function<void(std::optional<int>)> handler,
    std::optional<int> preferredChoice)
{
    auto alert = makeAlert(std::move(title), std::move(message));
    for (int index = 0; index < static_cast<int>(choices.size()); ++index) {
        addButton(*alert, choices[index], Style::Default, [handler, index] { handler(index); });
        // An empty optional equals no index, so without a preference nothing is marked. The action
        // just added is the last one, which is why this must directly follow addButton(): a
        // preference of 1 marks the second choice.
        if (index == preferredChoice)
            alert->setPreferredAction(alert->actions().back());
    }
    if (withCancel)
        addButton(*alert, localizedString("Cancel"), Style::Cancel, [handler] { handler(std::nullopt); });
    // The handler cannot tell this case from Cancel: both give an empty answer.
    if (!present(alert, presenter))
        handler(std::nullopt);
}

void AlertController::postLocalNotification(
    std::optional<std::string> title, std::string body, const std::string& identifierPrefix, bool removeAfterDelay)
{
    // The clock reading tells notifications of one prefix apart: prefix "a" at 5 seconds gives
    // "a.5.0".
    auto identifier
        = identifierPrefix + "." + timeText(platform::currentClock().now().timeIntervalSinceReferenceDate());
    platform::UserNotificationCenter::current().add(
        { identifier, title.value_or(std::string(kAppName)), std::move(body) });
    if (!removeAfterDelay)
        return;
    static std::uint64_t nextTimer = 0;
    auto key = nextTimer++;
    // The timer is stored under a key its own callback knows, so that the callback can release it
    // once it has fired.
    removalTimers()[key] = platform::RunLoop::main().scheduleTimer(kNotificationRemovalDelay, [identifier, key] {
        removeLocalNotification(identifier);
        // Erasing the entry destroys the timer together with the callback that is still running,
        // so this waits for a later turn of the run loop.
        platform::RunLoop::main().post([key] { removalTimers().erase(key); });
    });
}

void AlertController::removeLocalNotification(const std::string& identifier)
{
    auto& center = platform::UserNotificationCenter::current();
    // The notification may already be on display or still be waiting, so it is withdrawn from both
    // lists.
    center.removeDeliveredNotifications({ identifier });
    center.removePendingNotificationRequests({ identifier });
}

std::string AlertController::notificationIdentifierPrefix()
{
    return platform::Bundle::reverseDomainPrefix() + ".notification";
}

void AlertController::notify(
    std::optional<std::string> title, std::string message, std::optional<std::string> errorMessage, Presenter presenter)
{
    // Success is announced by a notification that removes itself. With an error, `message` is
    // dropped and the error text takes its place, in an alert if a screen is available and in a
    // notification otherwise.
    if (!errorMessage) {
        postLocalNotification(std::move(title), std::move(message), notificationIdentifierPrefix(), true);
        return;
    }
    // The screen is looked up first because showMessage() consumes the title and the error text;
    // after a failed attempt nothing would be left for the notification.
    if (presentationTarget(presenter)) {
        showMessage(std::move(title), std::move(errorMessage), presenter);
        return;
    }
    postLocalNotification(std::move(title), std::move(*errorMessage), notificationIdentifierPrefix(), true);
}

bool AlertController::okAction(platform::AlertController& alert)
{
    // An alert that names its Return answer (the safe "No" of an untrusted server's question,
    // whose first button shows the certificate and asks again) gets that one, where the
    // keyboard stands on it.
    if (auto* preferred = alert.preferredAction(); preferred && preferred->isEnabled() && preferred->handler()) {
        alert.tapAction(*preferred);
        return true;
    }
    // This is also reached when the preferred action is disabled or has no handler.
    return pressAction(alert, Style::Default);
}

bool AlertController::cancelAction(platform::AlertController& alert)
{
    return pressAction(alert, Style::Cancel);
}

void AlertController::installKeyCommands()
{
    platform::AlertController::setKeyCommandProvider([](platform::AlertController& alert) {
        // The key commands hold the alert weakly: a key reported after the alert has gone does
        // nothing.
        std::weak_ptr<platform::AlertController> weakAlert
            = std::static_pointer_cast<platform::AlertController>(alert.sharedController());
        auto ok = [weakAlert](platform::Command&) {
            if (auto alert = weakAlert.lock())
                okAction(*alert);
        };
        auto cancel = [weakAlert](platform::Command&) {
            if (auto alert = weakAlert.lock())
                cancelAction(*alert);
        };
        // Carriage return and line feed are both bound, so either form of the Return key answers
        // OK.
        std::vector<std::shared_ptr<platform::KeyCommand>> commands {
            platform::KeyCommand::make("\r", 0, localizedString("OK"), "okAction:", ok),
            platform::KeyCommand::make("\n", 0, localizedString("OK"), "okAction:", ok),
            platform::KeyCommand::make(platform::kKeyInputEscape, 0, localizedString("Cancel"), "cancelAction:", cancel),
        };
        // In a prompt the W key types a letter; only alerts without fields take it as Cancel.
        if (alert.textFields().empty())
            commands.push_back(platform::KeyCommand::make("w", 0, localizedString("Cancel"), "cancelAction:", cancel));
        return commands;
    });
}

} // namespace vu
