/*
 * Puts authentication questions to the user as alerts. The methods pass their texts and the
 * presenter on to AlertController; for logins and typed text they also turn its confirmed flag
 * into an optional, where no value means that the user did not confirm. install() makes one such
 * object the shared AuthenticationPrompts.
 */
#include "loading/AlertAuthenticationPrompts.h"

#include "ui/controls/AlertController.h"

namespace vu {

void AlertAuthenticationPrompts::install()
{
    // Static because setShared is given a pointer, so the object has to live on after install()
    // returns.
    static AlertAuthenticationPrompts prompts;
    AuthenticationPrompts::setShared(&prompts);
}

void AlertAuthenticationPrompts::askForLogin(const std::string& title, const std::string& message, const std::string& name,
    const std::string& password, platform::ViewController* presenter, std::function<void(LoginAnswer)> handler)
{
    AlertController::askForLogin(title, message, name, password, presenter,
        [handler = std::move(handler)](bool confirmed, std::string typedName, std::string typedPassword) {
            // Anything typed is dropped when the alert is not confirmed. Confirmed but empty
            // fields still give a pair, so the handler can tell the two apart.
            if (!confirmed)
                return handler(std::nullopt);
            handler(std::pair { std::move(typedName), std::move(typedPassword) });
        });
}

void AlertAuthenticationPrompts::askForText(const std::string& title, const std::string& message, bool isSecure,
    platform::ViewController* presenter, std::function<void(std::optional<std::string>)> handler)
{
    // Passphrases are typed as they are: no capitalization, no correction.
    AlertController::askForText(title, message, std::nullopt, isSecure, false, presenter,
        [handler = std::move(handler)](bool confirmed, std::optional<std::string> text) {
            if (!confirmed)
                return handler(std::nullopt);
            // A confirmed alert without text becomes an empty string, since no value would read as
            // cancelled.
            handler(text.value_or(""));
        });
}

void AlertAuthenticationPrompts::choose(const std::string& title, const std::string& message,
    const std::vector<std::string>& choices, bool addsCancel, platform::ViewController* presenter,
    std::function<void(std::optional<int>)> handler)
{
    AlertController::choose(title, message, choices, addsCancel, presenter, std::move(handler));
}

void AlertAuthenticationPrompts::showMessage(
    const std::string& title, const std::string& message, platform::ViewController* presenter, std::function<void()> handler)
{
    AlertController::showMessage(title, message, presenter, std::move(handler));
}

void AlertAuthenticationPrompts::showCertificate(
    const CertificateSectionList&, const std::string&, platform::ViewController*, std::function<void()> dismissed)
{
    // The certificate screen comes with the list screens; until then the question is asked again.
    dismissed();
}

} // namespace vu
