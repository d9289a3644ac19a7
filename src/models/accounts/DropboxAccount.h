#pragma once

#include "models/accounts/DropboxAccountSecureStorage.h"
#include "models/accounts/DropboxClient.h"
#include "commands/DropboxAuthorization.h"
#include "users/AccountObject.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vu {

class SignInSheet;

// One user's Dropbox: the sign-in through the service's page shown in the app, the token in the
// user's keychain dictionary, and the files that go up into the user's folder
// ("dropboxSandboxPath") or come back from it. Each user has a client and token store of its
// own. Without an application key configured nobody signs in.
class DropboxAccount final : public AccountObject {
public:
    static constexpr std::string_view kIdentifier = "dropbox";

    explicit DropboxAccount(User&);
    ~DropboxAccount() override;

    std::optional<std::string> identifier() const override { return std::string(kIdentifier); }
    // A token is stored and a key is configured.
    bool isLoggedIn() const override;
    // Signed in, and the user may use Dropbox ("dropboxEnabled").
    bool isConfigured() const override;
    void login(platform::ViewController* presenter, Completion) override;
    void logout() override;
    // "keyInfo": why nobody can sign in when no application key is configured.
    std::optional<std::string> stringValue(std::string_view key) const override;
    // "isMissingKey": no application key is configured.
    bool boolValue(std::string_view key) const override;

    // The signed-in client, nothing while signed out or without a key.
    DropboxClient* authorizedClient();

    // "/" + the folder setting + "/" + the file name, with "//" made "/" and no trailing "/":
    // with no folder set a.pdf goes to "/a.pdf", and the folder itself is "".
    std::string folderPath(std::optional<std::string_view> fileName = std::nullopt) const;

    void uploadDownload(const std::filesystem::path&, DropboxAuthorization::UploadCompletion);
    void uploadExport(platform::Data, const std::string& fileName, DropboxAuthorization::UploadCompletion);
    void importFile(const std::string& fileName, DropboxAuthorization::ImportCompletion);

    // The sign-in page's redirect, and the end of the sign-in.
    void handleRedirectURL(const platform::URL&);
    void finishLogin(DropboxClient::AuthorizationResult);

    // Makes the process's Dropbox answer reach each user's own account.
    static void install();

private:
    DropboxClient* client();
    void upload(DropboxClient::UploadSource, std::string_view fileName, DropboxAuthorization::UploadCompletion);

    DropboxAccountSecureStorage m_storage;
    std::shared_ptr<DropboxClient> m_client;
    std::optional<DropboxClient::PendingAuthorization> m_pendingAuthorization;
    std::shared_ptr<SignInSheet> m_signInSheet;
    Completion m_loginFinishedHandler;
};

} // namespace vu
