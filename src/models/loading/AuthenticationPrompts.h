#pragma once

#include "models/loading/CertificateSections.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {
class ViewController;
}

namespace vu {

// The prompts the authentication challenges show, as the shared alert shapes offer them. Each
// is presented on the topmost controller of the presenter (or of the key window without one);
// when nothing can present, its handler runs at once as if cancelled.
class AuthenticationPrompts {
public:
    using LoginAnswer = std::optional<std::pair<std::string, std::string>>;

    virtual ~AuthenticationPrompts() = default;

    // The installed prompts (borrowed), else ones that can present nothing.
    static AuthenticationPrompts& shared();
    static void setShared(AuthenticationPrompts*);

    // A name and a password field prefilled with the texts; nothing for Cancel.
    virtual void askForLogin(const std::string& title, const std::string& message, const std::string& name,
        const std::string& password, platform::ViewController* presenter, std::function<void(LoginAnswer)>) = 0;
    // One text field without capitalization; nothing for Cancel.
    virtual void askForText(const std::string& title, const std::string& message, bool isSecure,
        platform::ViewController* presenter, std::function<void(std::optional<std::string>)>) = 0;
    // One button per choice, and Cancel when asked for; the index chosen, nothing for Cancel.
    // The preferred choice is the one Return picks (the safe answer of a question that may harm).
    virtual void choose(const std::string& title, const std::string& message, const std::vector<std::string>& choices,
        bool addsCancel, std::optional<int> preferredChoice, platform::ViewController* presenter,
        std::function<void(std::optional<int>)>) = 0;
    // A message with OK; the handler runs when it is dismissed.
    virtual void showMessage(const std::string& title, const std::string& message, platform::ViewController* presenter,
        std::function<void()>) = 0;
    // The certificate detail screen for one certificate, as a popover titled with the host;
    // the handler runs once when it goes away.
    virtual void showCertificate(const CertificateSectionList&, const std::string& host,
        platform::ViewController* presenter, std::function<void()> dismissed) = 0;
};

} // namespace vu
