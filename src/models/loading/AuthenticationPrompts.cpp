/*
 * Chooses which prompts object callers of shared() talk to: the one given to setShared, or a
 * fallback that shows nothing. The fallback runs the handler before the prompt method returns, so
 * a caller must have its own state ready before it asks. The choice is made at each call of
 * shared().
 */
#include "models/loading/AuthenticationPrompts.h"

namespace vu {

namespace {

// Nothing can be presented: every prompt answers as if cancelled, at once.
class UnpresentablePrompts final : public AuthenticationPrompts {
public:
    void askForLogin(const std::string&, const std::string&, const std::string&, const std::string&,
        platform::ViewController*, std::function<void(LoginAnswer)> handler) override
    {
        handler(std::nullopt);
    }
    void askForText(const std::string&, const std::string&, bool, platform::ViewController*,
        std::function<void(std::optional<std::string>)> handler) override
    {
        handler(std::nullopt);
    }
    void choose(const std::string&, const std::string&, const std::vector<std::string>&, bool, std::optional<int>,
        platform::ViewController*, std::function<void(std::optional<int>)> handler) override
    {
        handler(std::nullopt);
    }
    void showMessage(const std::string&, const std::string&, platform::ViewController*, std::function<void()> handler) override
    {
        handler();
    }
    void showCertificate(const CertificateSectionList&, const std::string&, platform::ViewController*,
        std::function<void()> dismissed) override
    {
        dismissed();
    }
};

// Not owned here, so the installer keeps the object alive until it installs another or null.
AuthenticationPrompts* s_installed = nullptr;

} // namespace

AuthenticationPrompts& AuthenticationPrompts::shared()
{
    static UnpresentablePrompts unpresentable;
    return s_installed ? *s_installed : unpresentable;
}

// Null brings the fallback back.
void AuthenticationPrompts::setShared(AuthenticationPrompts* prompts) { s_installed = prompts; }

} // namespace vu
