/*
 * Puts the prompts of authentication challenges on screen as alerts, and certificates as a
 * popover. install() hands one long-lived object to AuthenticationPrompts; the alert methods then
 * pass their texts and handler on to AlertController. Where the alert reports confirmation and
 * typed text apart, the method folds both into one optional, empty for a cancelled prompt.
 */
#include "screens/loading/AlertAuthenticationPrompts.h"

#include "screens/loading/CertificateViewController.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "ui/controls/AlertController.h"
#include "ui/tables/ViewControllerPresentation.h"

namespace vu {

void AlertAuthenticationPrompts::install()
{
    // A static local lives until the process ends, so the pointer given out stays valid, and
    // calling install() again registers the same object.
    static AlertAuthenticationPrompts prompts;
    AuthenticationPrompts::setShared(&prompts);
}

void AlertAuthenticationPrompts::askForLogin(const std::string& title, const std::string& message, const std::string& name,
    const std::string& password, platform::ViewController* presenter, std::function<void(LoginAnswer)> handler)
{
    AlertController::askForLogin(title, message, name, password, presenter,
        [handler = std::move(handler)](bool confirmed, std::string typedName, std::string typedPassword) {
            // Cancelling gives nullopt, while confirming with empty fields gives a pair of two
            // empty strings, so the two stay distinct.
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
            // A confirmed alert without text counts as an empty answer, leaving nullopt to mean a
            // cancelled one.
            handler(text.value_or(""));
        });
}

void AlertAuthenticationPrompts::choose(const std::string& title, const std::string& message,
    const std::vector<std::string>& choices, bool addsCancel, std::optional<int> preferredChoice,
    platform::ViewController* presenter, std::function<void(std::optional<int>)> handler)
{
    AlertController::choose(title, message, choices, addsCancel, presenter, std::move(handler), preferredChoice);
}

void AlertAuthenticationPrompts::showMessage(
    const std::string& title, const std::string& message, platform::ViewController* presenter, std::function<void()> handler)
{
    AlertController::showMessage(title, message, presenter, std::move(handler));
}

void AlertAuthenticationPrompts::showCertificate(const CertificateSectionList& sections, const std::string& host,
    platform::ViewController* presenter, std::function<void()> dismissed)
{
    // Without a presenter nothing can be shown, so the handler runs at once and the question
    // behind it can go on.
    if (!presenter)
        return dismissed();
    auto screen = std::make_shared<CertificateViewController>(sections, host);
    // Closing the certificate brings the question back.
    screen->setDismissedHandler(std::move(dismissed));
    // It comes out where the question stood, at the middle of the view that asked: its corner is
    // far from the button the person chose.
    presentAsPopover(*screen, presenter->view().sharedView(), *presenter, {}, true);
}

} // namespace vu
