/*
 * Uploads files and bytes to the user's WebDAV server and fetches resources from it. Each upload
 * entry goes through upload(), which checks the server address, has the folder levels created one
 * after another, and then runs a step that PUTs the content through perform(). All requests share
 * one session, made on first use, whose challenges come back to answerChallenge(). Work that
 * finishes later reaches the account through a weak reference to m_anchor, so it can tell when the
 * account is gone.
 */
#include "users/WebDAVAccount.h"

#include "foundation/locale/LocalizedString.h"
#include "foundation/net/WebDAVAlerts.h"
#include "foundation/net/WebDAVChallengeHandler.h"
#include "foundation/text/FileTypes.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLSession.h"
#include "users/Settings.h"
#include "users/User.h"

#include <fmt/format.h>

namespace vu {

namespace {

    constexpr std::string_view kUnusableServerErrorText = "error";

    // Redirects count as failures here just as errors do: 201 and 207 pass, 301 and 404 do not.
    bool isDAVSuccessStatus(int status) { return status >= 200 && status <= 299; }

    platform::Error httpStatusError(int status)
    {
        // The message is what an upload's completion finally receives as its error text. Status
        // 404 gives "The operation couldn’t be completed. (NSNetworkErrorDomain error 404.)", with
        // 404 as the error's code as well.
        return platform::makeError(std::string(WebDAVAccount::kHTTPStatusErrorDomain), status,
            fmt::format(
                "The operation couldn’t be completed. ({} error {}.)", WebDAVAccount::kHTTPStatusErrorDomain, status));
    }

    platform::URLRequest putRequest(const platform::URL& destination)
    {
        platform::URLRequest request(destination, platform::URLRequestCachePolicy::UseProtocolCachePolicy,
            WebDAVAccount::kRequestTimeoutInterval);
        request.setHTTPMethod("PUT");
        // The type follows the name the file gets on the server, not the local file, so bytes and
        // files are labelled by the same rule.
        request.setValue(mimeTypeForExtension(destination.pathExtension()), "Content-Type");
        return request;
    }

    // The folder path's components, empty ones kept.
    std::vector<std::string> pathComponents(std::string_view path)
    {
        // "a/b" gives "a" and "b", "a//b" gives "a", "" and "b". An empty path still gives one
        // empty component, never an empty list, which is why upload() does not call
        // createFolders() for an empty folder path.
        std::vector<std::string> components;
        while (true) {
            auto slash = path.find('/');
            components.emplace_back(path.substr(0, slash));
            if (slash == std::string_view::npos)
                return components;
            path.remove_prefix(slash + 1);
        }
    }

    platform::URL destinationURL(const platform::URL& server, std::string_view folderPath, std::string_view name)
    {
        // An empty folder path must leave the server address as it is; the file name is then
        // appended directly to it.
        auto folder = folderPath.empty() ? server : server.appendingPathComponent(folderPath, true);
        return folder.appendingPathComponent(name);
    }

    void finishUpload(const WebDAVAccount::UploadCompletion& completion, const std::optional<platform::Error>& error)
    {
        // Callers may pass no completion, and calling an empty std::function would throw.
        if (!completion)
            return;
        if (error)
            completion(false, error->message);
        else
            completion(true, std::nullopt);
    }

} // namespace

// Hands the session's challenges to the account while it exists; the session keeps its
// delegate until it is invalidated, so the delegate must not keep the account.
class WebDAVAccount::SessionDelegate final : public platform::URLSessionDelegate {
public:
    explicit SessionDelegate(WeakAccount account)
        : m_account(std::move(account))
    {
    }

    void didReceiveChallenge(platform::URLSession&, const platform::URLAuthenticationChallenge& challenge,
        platform::AuthChallengeCompletion completion) override
    {
        answer(challenge, std::move(completion));
    }

    void taskDidReceiveChallenge(platform::URLSession&, platform::URLSessionTask&,
        const platform::URLAuthenticationChallenge& challenge, platform::AuthChallengeCompletion completion) override
    {
        answer(challenge, std::move(completion));
    }

private:
    // Both challenge callbacks end here. Each branch has to call or hand over the completion,
    // because the request waits for its answer; with the account gone there are no credentials to
    // offer, so the challenge is cancelled.
    void answer(const platform::URLAuthenticationChallenge& challenge, platform::AuthChallengeCompletion completion)
    {
        if (auto* account = WebDAVAccount::account(m_account))
            account->answerChallenge(challenge, std::move(completion));
        else
            completion(platform::AuthChallengeDisposition::CancelAuthenticationChallenge, std::nullopt);
    }

    WeakAccount m_account;
};

WebDAVAccount::WebDAVAccount(User& user)
    : AccountObject(user)
    , m_anchor(std::make_shared<WebDAVAccount*>(this))
{
}

WebDAVAccount::~WebDAVAccount()
{
    // Running requests end as cancelled; the steps waiting for them find the account gone.
    m_anchor.reset();
    // There is no session when no request was ever made. The anchor is dropped before this call so
    // that a completion run by the cancelling already finds no account.
    if (m_session)
        m_session->invalidateAndCancel();
}

WebDAVAccount* WebDAVAccount::account(const WeakAccount& weak)
{
    // The lock keeps alive only the shared cell that holds the pointer, not the account itself.
    // Use the result at once and look it up again in each later callback instead of storing it.
    auto anchor = weak.lock();
    return anchor ? *anchor : nullptr;
}

bool WebDAVAccount::isConfigured() const
{
    // The server address only has to be non-empty here, while serverURL() also wants a scheme and
    // a host. An account can therefore count as configured and still have its uploads end in
    // reportUnusableServer().
    return !stringValue(kNameKey).value_or("").empty() && !stringValue(kPasswordKey).value_or("").empty()
        && !user().settings().stringForKey(kServerKey).value_or("").empty();
}

bool WebDAVAccount::isLoggedIn() const { return isConfigured() && user().settings().webDavEnabled(); }

std::string WebDAVAccount::remoteFolderPath() const
{
    // This view points into `stored`, which has to live until the copy is made at the end. "/a/b/"
    // becomes "a/b" and "/" becomes empty; only one slash goes at each end, so "//a" becomes "/a".
    std::string_view path;
    auto stored = user().settings().stringForKey(kSandboxPathKey);
    if (stored)
        path = *stored;
    if (path.starts_with('/'))
        path.remove_prefix(1);
    if (path.ends_with('/'))
        path.remove_suffix(1);
    return std::string(path);
}

platform::URLSession& WebDAVAccount::session()
{
    if (!m_session) {
        // The delegate gets only a weak account, so the session holding it does not keep the
        // account in use. It is also kept in m_sessionDelegate because each task is given the same
        // delegate.
        m_sessionDelegate = std::make_shared<SessionDelegate>(weakAccount());
        m_session = platform::URLSession::create(
            platform::URLSessionConfiguration::defaultConfiguration(), m_sessionDelegate);
    }
    return *m_session;
}

void WebDAVAccount::checkServer(const platform::URL& url, DataCompletion completion)
{
    platform::URLRequest request(url, platform::URLRequestCachePolicy::UseProtocolCachePolicy, kRequestTimeoutInterval);
    auto task = session().dataTask(std::move(request),
        [completion = std::move(completion)](std::optional<platform::Data> body,
            std::shared_ptr<const platform::URLResponse> response, std::optional<platform::Error> error) {
            auto* http = response ? response->httpResponse() : nullptr;
            // The body of a failed answer, such as a 404 page, must not pass for the resource. No
            // error is made of the status, so without a network error the completion then receives
            // neither bytes nor an error.
            if (!http || !isDAVSuccessStatus(http->statusCode()))
                body.reset();
            completion(std::move(body), std::move(error));
        });
    // m_sessionDelegate is set by session(), so this has to come after the call above, and before
    // resume() so that the task's first challenge already finds its delegate.
    task->setDelegate(m_sessionDelegate);
    task->resume();
}

void WebDAVAccount::putData(const platform::URL& destination, platform::Data bytes, RequestCompletion completion)
{
    auto request = putRequest(destination);
    request.setValue(std::to_string(bytes.size()), "Content-Length");
    request.setHTTPBody(std::move(bytes));
    perform(std::move(request), std::move(completion));
}

// The body is named by its path and not loaded into memory, and unlike putData() this sets no
// "Content-Length" itself.
void WebDAVAccount::putFile(
    const platform::URL& destination, const platform::URL& fileURL, RequestCompletion completion)
{
    auto request = putRequest(destination);
    request.setHTTPBodyFile(std::filesystem::path(fileURL.path()));
    perform(std::move(request), std::move(completion));
}

void WebDAVAccount::perform(platform::URLRequest request, RequestCompletion completion)
{
    auto task = session().dataTask(std::move(request),
        [completion = std::move(completion)](std::optional<platform::Data>,
            std::shared_ptr<const platform::URLResponse> response, std::optional<platform::Error> error) {
            // The network error goes first, as it explains more than a status would. After that
            // only an HTTP status outside the success range fails the request: a 201 completes
            // with nothing, and so does a response that is not HTTP.
            if (error)
                return completion(std::move(error));
            auto* http = response ? response->httpResponse() : nullptr;
            if (http && !isDAVSuccessStatus(http->statusCode()))
                return completion(httpStatusError(http->statusCode()));
            completion(std::nullopt);
        });
    task->setDelegate(m_sessionDelegate);
    task->resume();
}

std::optional<platform::URL> WebDAVAccount::serverURL() const
{
    auto text = user().settings().stringForKey(kServerKey).value_or("");
    auto url = platform::URL::create(text);
    // Text without a scheme or host can still parse as a URL, so parsing alone does not show that
    // requests can be sent there. An unset address is read as empty text and goes through the same
    // checks.
    if (!url || !url->scheme() || !url->host())
        return std::nullopt;
    return url;
}

std::optional<platform::URL> WebDAVAccount::fileURL(std::string_view fileName) const
{
    auto server = serverURL();
    if (!server)
        return std::nullopt;
    return destinationURL(*server, remoteFolderPath(), fileName);
}

// The three entries that take a file URL work alike: the name on the server is the URL's last path
// component, and no presenter is passed on for the alert.
void WebDAVAccount::uploadSelectedDownloads(const platform::URL& fileURL, UploadCompletion completion)
{
    upload({ fileURL, {}, {} }, UnusableServerReport::exportNotification, nullptr, std::move(completion));
}

void WebDAVAccount::uploadDownload(const platform::URL& fileURL, UploadCompletion completion)
{
    upload({ fileURL, {}, {} }, UnusableServerReport::exportNotification, nullptr, std::move(completion));
}

void WebDAVAccount::uploadFiles(const platform::URL& fileURL, UploadCompletion completion)
{
    upload({ fileURL, {}, {} }, UnusableServerReport::exportNotification, nullptr, std::move(completion));
}

// This and uploadExport() send bytes already in memory under a name the caller chooses; they
// differ only in the alert shown for an unusable server.
void WebDAVAccount::uploadPageFile(
    platform::Data bytes, std::string fileName, platform::ViewController* presenter, UploadCompletion completion)
{
    upload({ std::nullopt, std::move(bytes), std::move(fileName) }, UnusableServerReport::pageNotification, presenter,
        std::move(completion));
}

void WebDAVAccount::uploadExport(
    platform::Data bytes, std::string fileName, platform::ViewController* presenter, UploadCompletion completion)
{
    upload({ std::nullopt, std::move(bytes), std::move(fileName) }, UnusableServerReport::exportMessage, presenter,
        std::move(completion));
}

void WebDAVAccount::upload(
    UploadItem item, UnusableServerReport report, platform::ViewController* presenter, UploadCompletion completion)
{
    auto server = serverURL();
    if (!server) {
        reportUnusableServer(report, presenter);
        // The caller still learns that nothing was sent.
        if (completion)
            completion(false, std::nullopt);
        return;
    }
    auto folderPath = remoteFolderPath();
    // The step owns copies of the server and folder path, as it may run long after upload() has
    // returned. It moves the bytes and the completion out when it runs, so it must run at most
    // once.
    UploadStep step = [weak = weakAccount(), server = *server, folderPath, item = std::move(item),
                          completion = std::move(completion)]() mutable {
        auto* account = WebDAVAccount::account(weak);
        if (!account)
            return;
        // A file URL decides for sending from disk; without one, the item's bytes and file name
        // are used.
        if (item.fileURL)
            account->uploadFile(server, folderPath, *item.fileURL, std::move(completion));
        else
            account->uploadData(server, folderPath, item.fileName, std::move(item.bytes), std::move(completion));
    };
    if (folderPath.empty())
        step();
    else
        createFolders(*server, folderPath, std::move(step));
}

void WebDAVAccount::reportUnusableServer(UnusableServerReport report, platform::ViewController* presenter) const
{
    // Without an alerts object nothing is shown, but upload() still completes with failure.
    auto* alerts = WebDAVAlerts::current();
    if (!alerts)
        return;
    std::string errorText(kUnusableServerErrorText);
    switch (report) {
    case UnusableServerReport::exportNotification:
        alerts->notify(localizedString("Export"), localizedString("ExportSuccessful"), errorText, nullptr);
        return;
    case UnusableServerReport::pageNotification:
        alerts->notify("WebDAV", localizedString("ExportSuccessful"), errorText, presenter);
        return;
    case UnusableServerReport::exportMessage:
        alerts->showMessage(localizedString("Export"), errorText, presenter);
        return;
    }
}

void WebDAVAccount::uploadFile(
    const platform::URL& server, std::string_view folderPath, const platform::URL& fileURL, UploadCompletion completion)
{
    // The destination is built before the request starts, so the folder path view need not outlive
    // this call. The callback holds the completion itself and the account weakly, and drops the
    // outcome when the account is gone.
    putFile(destinationURL(server, folderPath, fileURL.lastPathComponent()), fileURL,
        [weak = weakAccount(), completion = std::move(completion)](std::optional<platform::Error> error) {
            if (WebDAVAccount::account(weak))
                finishUpload(completion, error);
        });
}

void WebDAVAccount::uploadData(const platform::URL& server, std::string_view folderPath, std::string_view fileName,
    platform::Data bytes, UploadCompletion completion)
{
    putData(destinationURL(server, folderPath, fileName), std::move(bytes),
        [weak = weakAccount(), completion = std::move(completion)](std::optional<platform::Error> error) {
            if (WebDAVAccount::account(weak))
                finishUpload(completion, error);
        });
}

void WebDAVAccount::createFolders(const platform::URL& server, std::string_view folderPath, UploadStep step)
{
    // The path is split into strings of its own here, so the caller's view may end while the
    // requests are still running.
    createNextFolder(server, pathComponents(folderPath), std::move(step));
}

// Each call sends one MKCOL and continues from its completion, so the levels never overlap: a
// server refuses a folder whose parent does not exist yet. For "a/b" it requests "a" below the
// server, then "a/b", then finds no components left and runs the step.
void WebDAVAccount::createNextFolder(platform::URL current, std::vector<std::string> components, UploadStep step)
{
    if (components.empty()) {
        step();
        return;
    }
    auto next = current.appendingPathComponent(components.front(), true);
    components.erase(components.begin());
    platform::URLRequest request(
        next, platform::URLRequestCachePolicy::UseProtocolCachePolicy, kRequestTimeoutInterval);
    request.setHTTPMethod("MKCOL");
    // Created, already there or refused: the next level is tried all the same, and the upload
    // reports what really matters.
    perform(std::move(request),
        [weak = weakAccount(), next, components = std::move(components), step = std::move(step)](
            std::optional<platform::Error>) mutable {
            if (auto* account = WebDAVAccount::account(weak))
                account->createNextFolder(std::move(next), std::move(components), std::move(step));
        });
}

void WebDAVAccount::completeWithError(
    std::optional<platform::Data> bytes, const std::optional<platform::Error>& error, ImportCompletion completion)
{
    // Only the error's message is passed on, not its code or domain. The completion is called
    // unchecked and has to be set.
    completion(std::move(bytes), error ? std::optional(error->message) : std::nullopt);
}

void WebDAVAccount::answerChallenge(
    const platform::URLAuthenticationChallenge& challenge, platform::AuthChallengeCompletion completion)
{
    auto* handler = WebDAVChallengeHandler::current();
    // With no handler installed, the session treats the challenge as it would without a delegate.
    if (!handler) {
        completion(platform::AuthChallengeDisposition::PerformDefaultHandling, std::nullopt);
        return;
    }
    // The values are read when the handler asks for them, not when the challenge arrives, so
    // credentials stored in between are the ones used.
    auto storedCredentials = [weak = weakAccount()]() -> std::optional<WebDAVChallengeHandler::StoredCredentials> {
        auto* account = WebDAVAccount::account(weak);
        if (!account)
            return std::nullopt;
        return WebDAVChallengeHandler::StoredCredentials { account->stringValue(kNameKey),
            account->stringValue(kPasswordKey), localizedString("EnterWebDavPassword") };
    };
    auto storeCredentials
        = [weak = weakAccount()](std::optional<std::string> name, std::optional<std::string> password) {
              if (auto* account = WebDAVAccount::account(weak)) {
                  // A missing name or password is stored as empty text, which isConfigured()
                  // counts as not set.
                  account->setSettings(platform::Dictionary { { std::string(kNameKey), name.value_or("") },
                      { std::string(kPasswordKey), password.value_or("") } });
              }
          };
    handler->handleChallenge(
        user(), challenge, std::move(storedCredentials), std::move(storeCredentials), std::move(completion));
}

} // namespace vu
