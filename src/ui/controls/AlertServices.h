#pragma once

#include "foundation/locale/ProgressAlertPresenter.h"
#include "foundation/net/WebDAVAlerts.h"
#include "users/UserPrompter.h"

namespace vu {

// The alerts that the foundation and the users ask for, shown with the app's alert shapes.
// The app installs one at start (install()); uninstall() takes it away again.
class AlertServices final : public UserPrompter, public ProgressAlertPresenter, public WebDAVAlerts {
public:
    static AlertServices& shared();
    // Installs the alerts, their key commands and the alert services everywhere they are asked for.
    void install();
    void uninstall();

    // UserPrompter
    bool confirm(platform::ViewController*, const std::string& title, const std::string& message, ConfirmCompletion) override;
    bool askForText(platform::ViewController*, const TextRequest&, TextCompletion) override;
    bool showMessage(platform::ViewController*, const std::string& title, const std::string& message,
        std::function<void()> dismissed) override;

    // ProgressAlertPresenter
    std::shared_ptr<ProgressAlert> showProgress(
        std::optional<std::string> title, platform::ViewController*, std::function<void()> abortHandler) override;

    // WebDAVAlerts
    void notify(const std::string& title, const std::string& successText, const std::optional<std::string>& errorText,
        platform::ViewController*) override;
    void showMessage(const std::string& title, const std::string& message, platform::ViewController*) override;
};

} // namespace vu
