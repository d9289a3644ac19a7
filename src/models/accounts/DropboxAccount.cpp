/*
 * Connects a user's Dropbox account with sign-in, uploads and imports. DropboxAccounts finds the
 * account of the given user and passes the request on; the account creates its client on demand
 * and refuses transfers while it is not signed in. A login stores its completion and a pending
 * authorization, presents the sign-in sheet, and ends in finishLogin once the redirect has been
 * handled. Callbacks that come later hold weak references and look the account or client up again.
 */
#include "models/accounts/DropboxAccount.h"

#include "models/accounts/ServiceSettings.h"
#include "models/accounts/SignInPages.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/Application.h"
#include "users/Settings.h"
#include "users/User.h"

namespace vu {

namespace {

// Null when the object under the identifier is of another type, so callers have to test the
// result.
DropboxAccount* dropboxAccount(User& user)
{
    return dynamic_cast<DropboxAccount*>(user.account(DropboxAccount::kIdentifier));
}

// Tests the lock and also the pointer it holds, because either can be null by the time a callback
// runs.
DropboxAccount* dropboxAccount(const std::weak_ptr<User*>& weakUser)
{
    auto user = weakUser.lock();
    return user && *user ? dropboxAccount(**user) : nullptr;
}

std::string notSignedIn() { return std::string(DropboxAuthorization::kNotSignedInErrorText); }

// The process's answer to what the downloads, the window and the export ask of Dropbox: each
// user's own account.
class DropboxAccounts final : public DropboxAuthorization {
public:
    bool isAuthorized(User& user) const override
    {
        auto* account = dropboxAccount(user);
        return account && account->isLoggedIn();
    }
    void uploadFile(User& user, const std::filesystem::path& file, UploadCompletion completion) override
    {
        if (auto* account = dropboxAccount(user))
            return account->uploadDownload(file, std::move(completion));
        completion(false, notSignedIn());
    }
    void exportData(User& user, platform::Data data, const std::string& fileName, UploadCompletion completion) override
    {
        if (auto* account = dropboxAccount(user))
            return account->uploadExport(std::move(data), fileName, std::move(completion));
        completion(false, notSignedIn());
    }
    void importData(User& user, const std::string& fileName, ImportCompletion completion) override
    {
        if (auto* account = dropboxAccount(user))
            return account->importFile(fileName, std::move(completion));
        completion(std::nullopt, notSignedIn());
    }
};

} // namespace

DropboxAccount::DropboxAccount(User& user)
    : AccountObject(user)
    , m_storage(user)
{
}

DropboxAccount::~DropboxAccount() = default;

void DropboxAccount::install()
{
    // Static because setCurrent is given its address, which must stay valid after this call.
    static DropboxAccounts accounts;
    DropboxAuthorization::setCurrent(&accounts);
}

// Needs both a configured app key and a stored token. It reads the storage directly, so asking
// does not create a client.
bool DropboxAccount::isLoggedIn() const
{
    return ServiceSettings::configuredValue(ServiceSettings::kDropboxAppKey) && m_storage.accessToken("");
}

bool DropboxAccount::isConfigured() const { return isLoggedIn() && user().settings().dropboxEnabled(); }

// The client is kept until the configured app key changes, and is then replaced. The returned
// pointer is therefore good only for immediate use; work that finishes later must hold m_client
// weakly, as upload does.
DropboxClient* DropboxAccount::client()
{
    auto key = ServiceSettings::configuredValue(ServiceSettings::kDropboxAppKey);
    if (!key)
        return nullptr;
    if (!m_client || m_client->appKey() != *key)
        m_client = std::make_shared<DropboxClient>(*key, m_storage, DropboxClient::Endpoints::fromSettings());
    return m_client.get();
}

DropboxClient* DropboxAccount::authorizedClient()
{
    auto* client = this->client();
    return client && client->isSignedIn() ? client : nullptr;
}

void DropboxAccount::login(platform::ViewController* presenter, Completion completion)
{
    auto* client = this->client();
    if (!client)
        return completion(false);
    // Completion and pending authorization are stored before the sheet is presented, because the
    // redirect needs both when it arrives.
    m_loginFinishedHandler = std::move(completion);
    m_pendingAuthorization = DropboxClient::PendingAuthorization::make();
    // The sheet may call this after the user is gone, so it captures the weak user and finds the
    // account anew.
    auto openURL = [weak = user().weakUser()](const platform::URL& url) {
        if (auto* account = dropboxAccount(weak))
            account->handleRedirectURL(url);
    };
    if (auto& present = signInPages().presentSheet) {
        m_signInSheet = present(
            presenter, client->authorizationURL(*m_pendingAuthorization), client->redirectScheme(), openURL, &user());
    }
}

void DropboxAccount::handleRedirectURL(const platform::URL& url)
{
    auto* client = this->client();
    // An address with another scheme is not the answer to the sign-in. It is opened through the
    // application, and the login stays pending.
    if (!client || url.scheme() != client->redirectScheme()) {
        platform::Application::shared().openURL(url.absoluteString());
        return;
    }
    // Without a pending authorization there is nothing to check the redirect against, so the login
    // ends as failed.
    if (!m_pendingAuthorization)
        return finishLogin(DropboxClient::AuthorizationResult::error);
    client->handleRedirect(url, *m_pendingAuthorization, [weak = user().weakUser()](auto result) {
        if (auto* account = dropboxAccount(weak))
            account->finishLogin(result);
    });
}

void DropboxAccount::finishLogin(DropboxClient::AuthorizationResult result)
{
    m_pendingAuthorization.reset();
    // The member is emptied before the handler runs. The handler can thus start a new login
    // without losing its completion, and a second finish finds nothing to call.
    auto handler = std::exchange(m_loginFinishedHandler, nullptr);
    if (handler)
        handler(result == DropboxClient::AuthorizationResult::success);
}

std::optional<std::string> DropboxAccount::stringValue(std::string_view key) const
{
    // The text exists only while the app key is missing; otherwise there is no value.
    if (key == "keyInfo")
        return boolValue("isMissingKey") ? std::optional(localizedString("DropboxKeyMissing")) : std::nullopt;
    return AccountObject::stringValue(key);
}

bool DropboxAccount::boolValue(std::string_view key) const
{
    if (key == "isMissingKey")
        return !ServiceSettings::configuredValue(ServiceSettings::kDropboxAppKey);
    return AccountObject::boolValue(key);
}

void DropboxAccount::logout()
{
    // Without a signed-in client there is nothing to unlink and logout does nothing.
    if (auto* client = authorizedClient())
        client->unlink();
}

// Joins setting and file name with slashes and then removes the doubled ones, so the setting may
// be written with or without outer slashes. "/Backup/" and "a.txt" first give "//Backup//a.txt",
// then "/Backup/a.txt".
std::string DropboxAccount::folderPath(std::optional<std::string_view> fileName) const
{
    auto path = "/" + user().settings().stringForKey("dropboxSandboxPath").value_or("") + "/";
    if (fileName)
        path += *fileName;
    std::string collapsed;
    for (std::size_t index = 0; index < path.size(); ++index) {
        collapsed += path[index];
        // Skips the second slash of a pair.
        if (path[index] == '/' && index + 1 < path.size() && path[index + 1] == '/')
            ++index;
    }
    // A folder path carries no final slash: "/Backup/" becomes "/Backup", and an empty setting
    // without a file name ends as the empty string.
    if (!collapsed.empty() && collapsed.back() == '/')
        collapsed.pop_back();
    return collapsed;
}

// The upload starts in the callback of createFolder, so the folder request has finished first. The
// file path is worked out beforehand, so a change of the folder setting in between does not split
// the two steps.
void DropboxAccount::upload(
    DropboxClient::UploadSource source, std::string_view fileName, DropboxAuthorization::UploadCompletion completion)
{
    auto* client = authorizedClient();
    if (!client)
        return completion(false, notSignedIn());
    // An existing folder answers with an error, which changes nothing for the upload.
    client->createFolder(folderPath(),
        [weak = std::weak_ptr(m_client), path = folderPath(fileName), source = std::move(source),
            completion = std::move(completion)](std::optional<std::string>) mutable {
            // The client may have been replaced or destroyed while the folder request ran; the
            // completion is then still called, with the not-signed-in text.
            auto client = weak.lock();
            if (!client)
                return completion(false, notSignedIn());
            client->upload(
                path, std::move(source), [completion = std::move(completion)](std::optional<std::string> errorText) {
                    // No error text means success.
                    completion(!errorText, std::move(errorText));
                });
        });
}

// Only the file's own name goes into the Dropbox path, not its local directories.
void DropboxAccount::uploadDownload(
    const std::filesystem::path& file, DropboxAuthorization::UploadCompletion completion)
{
    upload(file, file.filename().string(), std::move(completion));
}

void DropboxAccount::uploadExport(
    platform::Data data, const std::string& fileName, DropboxAuthorization::UploadCompletion completion)
{
    upload(std::move(data), fileName, std::move(completion));
}

void DropboxAccount::importFile(const std::string& fileName, DropboxAuthorization::ImportCompletion completion)
{
    auto* client = authorizedClient();
    if (!client)
        return completion(std::nullopt, notSignedIn());
    // The file comes straight into memory, so two imports at once never share a temporary file.
    client->download(folderPath(fileName), std::move(completion));
}

} // namespace vu
