#pragma once

#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace platform {
class URLRequest;
class URLSession;
}

namespace vu {

class DropboxAccountSecureStorage;

// The few calls of Dropbox's HTTP API that one user's account makes: the sign-in with PKCE
// (authorization address, code exchange, refresh of short-lived tokens), folder creation,
// uploads in overwrite mode, downloads, and signing out. Tokens come from and go to the user's
// token store. Every completion runs on the main loop; a failure carries a text to show.
class DropboxClient : public std::enable_shared_from_this<DropboxClient> {
public:
    using Completion = std::function<void(std::optional<std::string> errorText)>;
    using DataCompletion = std::function<void(std::optional<platform::Data>, std::optional<std::string> errorText)>;
    // What an upload sends: bytes in memory or a file's contents.
    using UploadSource = std::variant<platform::Data, std::filesystem::path>;

    // Where the service answers: the sign-in page, the API calls, the file contents. Each is a
    // base address (scheme, host and port) taken from the service settings.
    struct Endpoints {
        std::string authorization;
        std::string api;
        std::string content;

        static Endpoints fromSettings();
    };

    // A sign-in in progress: the secret the code exchange proves and the value the redirect
    // must carry back, so a redirect that another page made up is refused.
    struct PendingAuthorization {
        std::string codeVerifier;
        std::string state;

        static PendingAuthorization make();
    };

    enum class AuthorizationResult { success, cancel, error };
    using AuthorizationCompletion = std::function<void(AuthorizationResult)>;

    DropboxClient(std::string appKey, DropboxAccountSecureStorage&, Endpoints);
    ~DropboxClient();

    const std::string& appKey() const { return m_appKey; }
    // "db-" followed by the application key: the scheme of the sign-in redirect.
    std::string redirectScheme() const;

    platform::URL authorizationURL(const PendingAuthorization&) const;
    // Takes the redirect of the sign-in page: exchanges its code for a token and stores it.
    void handleRedirect(const platform::URL&, const PendingAuthorization&, AuthorizationCompletion);

    // The store holds a token.
    bool isSignedIn() const;

    void createFolder(const std::string& path, Completion);
    void upload(const std::string& path, UploadSource, Completion);
    // The file's contents.
    void download(const std::string& path, DataCompletion);
    // Forgets the token at once and asks the service to revoke it.
    void unlink();

private:
    using TokenCompletion = std::function<void(std::optional<std::string> token, std::optional<std::string> errorText)>;
    using ReplyCompletion
        = std::function<void(std::optional<platform::Data> body, std::optional<std::string> errorText)>;

    void withAccessToken(TokenCompletion);
    void requestToken(std::string formBody, ReplyCompletion);
    void apiCall(std::string baseAddress, std::string_view endpoint, std::optional<std::string> argument,
        std::optional<std::string> jsonBody, std::optional<UploadSource> content, ReplyCompletion);
    void send(platform::URLRequest, ReplyCompletion);
    platform::URLSession& session();

    std::string m_appKey;
    DropboxAccountSecureStorage& m_storage;
    Endpoints m_endpoints;
    std::shared_ptr<platform::URLSession> m_session;
};

} // namespace vu
