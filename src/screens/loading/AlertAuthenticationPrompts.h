#pragma once

#include "models/loading/AuthenticationPrompts.h"

namespace vu {

// The challenges' prompts as the app's shared alert shapes.
class AlertAuthenticationPrompts final : public AuthenticationPrompts {
public:
    // Makes these the prompts of every challenge, for the life of the process.
    static void install();

    void askForLogin(const std::string& title, const std::string& message, const std::string& name,
        const std::string& password, platform::ViewController* presenter, std::function<void(LoginAnswer)>) override;
    void askForText(const std::string& title, const std::string& message, bool isSecure, platform::ViewController* presenter,
        std::function<void(std::optional<std::string>)>) override;
    void choose(const std::string& title, const std::string& message, const std::vector<std::string>& choices,
        bool addsCancel, std::optional<int> preferredChoice, platform::ViewController* presenter,
        std::function<void(std::optional<int>)>) override;
    void showMessage(const std::string& title, const std::string& message, platform::ViewController* presenter,
        std::function<void()>) override;
    void showCertificate(const CertificateSectionList&, const std::string& host, platform::ViewController* presenter,
        std::function<void()> dismissed) override;
};

} // namespace vu
