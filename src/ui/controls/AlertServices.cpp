/*
 * Adapts the app's alert shapes to the three interfaces through which user prompts, WebDAV reports
 * and locale progress ask for alerts. One shared object registers itself behind them on install,
 * and requests then pass through it to AlertController. Requests that return a bool first check
 * whether an alert can be presented, and answer false with the completion uncalled when none can.
 * A progress alert comes back as a handle that does not own it.
 */
#include "ui/controls/AlertServices.h"

#include "foundation/locale/LocaleManager.h"
#include "platform/ui/AlertController.h"
#include "ui/controls/AlertController.h"

namespace vu {

namespace {

// Holds the alert weakly, so a caller keeping this handle does not keep the alert alive; once the
// alert is gone, both methods do nothing.
class ShownProgressAlert final : public ProgressAlert {
public:
    explicit ShownProgressAlert(std::shared_ptr<platform::AlertController> alert)
        : m_alert(std::move(alert))
    {
    }
    void setMessage(std::string message) override
    {
        if (auto alert = m_alert.lock())
            alert->setMessage(std::move(message));
    }
    void dismiss(bool animated) override
    {
        // An alert still waiting for its turn counts too, so work that ends early can dismiss it;
        // in any other state the call is ignored.
        if (auto alert = m_alert.lock(); alert && (alert->isBeingPresented() || alert->isWaitingToBePresented()))
            alert->dismiss(animated);
    }

private:
    std::weak_ptr<platform::AlertController> m_alert;
};

} // namespace

AlertServices& AlertServices::shared()
{
    static AlertServices services;
    return services;
}

void AlertServices::install()
{
    AlertController::installKeyCommands();
    UserPrompter::setCurrent(this);
    WebDAVAlerts::setCurrent(this);
    LocaleManager::shared().setProgressAlertPresenter(this);
}

void AlertServices::uninstall()
{
    // This slot and the next are cleared only while they still hold this object, so a replacement
    // set later stays in place.
    if (UserPrompter::current() == this)
        UserPrompter::setCurrent(nullptr);
    if (WebDAVAlerts::current() == this)
        WebDAVAlerts::setCurrent(nullptr);
    LocaleManager::shared().setProgressAlertPresenter(nullptr);
}

bool AlertServices::confirm(platform::ViewController* presenter, const std::string& title, const std::string& message,
    ConfirmCompletion completion)
{
    // Asked anyway, AlertController would answer as Cancel; returning false first lets the caller
    // tell a question never shown from one declined.
    if (!AlertController::canPresent(presenter))
        return false;
    AlertController::confirm(title, message, presenter, std::move(completion));
    return true;
}

bool AlertServices::askForText(platform::ViewController* presenter, const TextRequest& request, TextCompletion completion)
{
    if (!AlertController::canPresent(presenter))
        return false;
    auto alert = AlertController::askForText(request.title, request.message, request.initialText, request.isSecure,
        request.capitalizes, presenter, [completion = std::move(completion)](bool ok, std::optional<std::string> text) {
            // OK with an empty field is an empty answer, not a cancel.
            completion(ok ? std::optional(text.value_or(std::string {})) : std::nullopt);
        });
    if (alert && request.keepsInFront)
        alert->setKeepsInFront(true);
    return true;
}

bool AlertServices::showMessage(platform::ViewController* presenter, const std::string& title, const std::string& message,
    std::function<void()> dismissed)
{
    if (!AlertController::canPresent(presenter))
        return false;
    AlertController::showMessage(title, message, presenter, std::move(dismissed));
    return true;
}

std::shared_ptr<ProgressAlert> AlertServices::showProgress(
    std::optional<std::string> title, platform::ViewController* presenter, std::function<void()> abortHandler)
{
    auto alert = AlertController::showProgress(std::move(title), presenter, std::move(abortHandler));
    // Null tells the caller that nothing was shown, rather than handing out a handle with no alert
    // behind it.
    if (!alert)
        return nullptr;
    return std::make_shared<ShownProgressAlert>(std::move(alert));
}

void AlertServices::notify(const std::string& title, const std::string& successText,
    const std::optional<std::string>& errorText, platform::ViewController* presenter)
{
    AlertController::notify(title, successText, errorText, presenter);
}

void AlertServices::showMessage(const std::string& title, const std::string& message, platform::ViewController* presenter)
{
    AlertController::showMessage(title, message, presenter);
}

} // namespace vu
