#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"
#include "platform/net/URLAuthenticationChallenge.h"
#include "users/AccountObject.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class URLRequest;
class URLSession;
class ViewController;
}

namespace vu {

// Sends files to a WebDAV server of the user's choice and fetches them back for import. The
// server's address and the upload folder are user settings ("webDavServer",
// "webDavSandboxPath"); the name and password live in the account's keychain dictionary
// ("name", "password"). Uploads create the folder level by level with MKCOL and write each file
// with PUT; downloads use GET. Challenges of the server go to the installed
// WebDAVChallengeHandler, which may store what the user types through the account.
//
// Every step of an upload holds the account weakly: when the account goes away in the middle,
// the upload ends without calling its completion.
class WebDAVAccount : public AccountObject {
public:
    static constexpr std::string_view kIdentifier = "webdav";
    static constexpr std::string_view kServerKey = "webDavServer";
    static constexpr std::string_view kSandboxPathKey = "webDavSandboxPath";
    static constexpr std::string_view kNameKey = "name";
    static constexpr std::string_view kPasswordKey = "password";
    static constexpr double kRequestTimeoutInterval = 60;
    // The domain of the error made of an HTTP status outside 200 to 299.
    static constexpr std::string_view kHTTPStatusErrorDomain = "NSNetworkErrorDomain";

    // Whether the upload succeeded, and the error's description when it did not.
    using UploadCompletion = std::function<void(bool success, std::optional<std::string> errorText)>;
    using RequestCompletion = std::function<void(std::optional<platform::Error>)>;
    using DataCompletion = std::function<void(std::optional<platform::Data>, std::optional<platform::Error>)>;
    using ImportCompletion = std::function<void(std::optional<platform::Data>, std::optional<std::string> errorText)>;
    using UploadStep = std::function<void()>;

    explicit WebDAVAccount(User&);
    ~WebDAVAccount() override;

    std::optional<std::string> identifier() const override { return std::string(kIdentifier); }
    // A name, a password and a server address are set.
    bool isConfigured() const override;
    // Configured, and switched on for the user.
    bool isLoggedIn() const override;

    // "webDavSandboxPath" without one leading and one trailing "/"; empty when unset.
    virtual std::string remoteFolderPath() const;
    // The address of the file of that name in remoteFolderPath() on the server; nothing while
    // the server address names no scheme and host.
    std::optional<platform::URL> fileURL(std::string_view fileName) const;
    // GETs the resource. The bytes come only with a 2xx HTTP answer; a network error is passed
    // along either way.
    virtual void checkServer(const platform::URL&, DataCompletion);
    // PUTs the bytes with "Content-Length" and the "Content-Type" of the destination's extension.
    virtual void putData(const platform::URL& destination, platform::Data, RequestCompletion);
    // PUTs the file streamed from disk, with the "Content-Type" of the destination's extension.
    virtual void putFile(const platform::URL& destination, const platform::URL& fileURL, RequestCompletion);
    // Runs the request on the account's session. The completion gets the network error, an
    // error of kHTTPStatusErrorDomain with the status as code for an HTTP status outside 200
    // to 299, or nothing.
    virtual void perform(platform::URLRequest, RequestCompletion);

    // The upload entries. Each sends into remoteFolderPath() below the server address, creating
    // the folders first, and calls its completion with the outcome. When the server address is
    // unusable, each shows its alert and completes with failure.
    // The downloads list: the selected entries, and one entry.
    void uploadSelectedDownloads(const platform::URL& fileURL, UploadCompletion);
    void uploadDownload(const platform::URL& fileURL, UploadCompletion);
    // The export action of the download rules.
    void uploadFiles(const platform::URL& fileURL, UploadCompletion);
    // A page, PDF, screenshot or photo the browser window saves.
    void uploadPageFile(platform::Data, std::string fileName, platform::ViewController* presenter, UploadCompletion);
    // One kind of the user's exported data.
    void uploadExport(platform::Data, std::string fileName, platform::ViewController* presenter, UploadCompletion);

    // The upload steps.
    void uploadFile(
        const platform::URL& server, std::string_view folderPath, const platform::URL& fileURL, UploadCompletion);
    void uploadData(const platform::URL& server, std::string_view folderPath, std::string_view fileName, platform::Data,
        UploadCompletion);
    // MKCOL for each level of the folder path, one after the other whatever each answers, then
    // the upload step.
    void createFolders(const platform::URL& server, std::string_view folderPath, UploadStep);

    // The import's view of checkServer: the bytes and the error's description.
    static void completeWithError(
        std::optional<platform::Data>, const std::optional<platform::Error>&, ImportCompletion);

    // Every challenge of the account's session, for the server and for each task.
    void answerChallenge(const platform::URLAuthenticationChallenge&, platform::AuthChallengeCompletion);

private:
    class SessionDelegate;
    using Anchor = std::shared_ptr<WebDAVAccount*>;
    using WeakAccount = std::weak_ptr<WebDAVAccount*>;

    enum class UnusableServerReport {
        exportNotification, // the downloads list and the download rules
        pageNotification, // the browser window
        exportMessage, // the data export
    };
    struct UploadItem {
        std::optional<platform::URL> fileURL;
        platform::Data bytes;
        std::string fileName;
    };

    // The server address when it names a scheme and a host.
    std::optional<platform::URL> serverURL() const;
    void upload(UploadItem, UnusableServerReport, platform::ViewController* presenter, UploadCompletion);
    void reportUnusableServer(UnusableServerReport, platform::ViewController* presenter) const;
    void createNextFolder(platform::URL current, std::vector<std::string> components, UploadStep);
    platform::URLSession& session();
    WeakAccount weakAccount() const { return m_anchor; }
    static WebDAVAccount* account(const WeakAccount&);

    Anchor m_anchor;
    std::shared_ptr<SessionDelegate> m_sessionDelegate;
    std::shared_ptr<platform::URLSession> m_session;
};

} // namespace vu
