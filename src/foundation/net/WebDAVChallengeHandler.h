#pragma once

#include "platform/net/URLAuthenticationChallenge.h"

#include <functional>
#include <optional>
#include <string>

namespace vu {

class User;

// Answers the authentication challenges of the WebDAV account's session. The app's
// authentication manager implements it with its password prompt and its certificate and trust
// handling; until one is installed, challenges get the session's default handling.
class WebDAVChallengeHandler {
public:
    // What the account has stored for the server, and the text the password prompt shows.
    struct StoredCredentials {
        std::optional<std::string> name;
        std::optional<std::string> password;
        std::string prompt;
    };
    // Nothing once the account is gone.
    using CredentialProvider = std::function<std::optional<StoredCredentials>()>;
    // The name and password the user entered.
    using CredentialSaver = std::function<void(std::optional<std::string> name, std::optional<std::string> password)>;

    virtual ~WebDAVChallengeHandler() = default;

    // The one installed (borrowed), or nullptr.
    static WebDAVChallengeHandler* current() { return s_current; }
    static void setCurrent(WebDAVChallengeHandler* handler) { s_current = handler; }

    // Must call the completion exactly once.
    virtual void handleChallenge(User&, const platform::URLAuthenticationChallenge&, CredentialProvider,
        CredentialSaver, platform::AuthChallengeCompletion)
        = 0;

private:
    static inline WebDAVChallengeHandler* s_current { nullptr };
};

} // namespace vu
