/*
 * Runs file downloads in one background URL session and brings their events to the right download
 * entries. makeDownloadTask starts a transfer and remembers its cookies; the delegate passes the
 * session's events to the handlers here. These search the lists of the registered download
 * managers with entryForTask and, for a finished file or an error that no list claims, turn to the
 * users through offerToUsers. Cookies stay in m_taskCookies until the transfer ends, because a
 * redirect needs them again. The session object is shared, and is replaced when the cache folder
 * changes.
 */
#include "models/downloads/BackgroundDownloadSession.h"

#include "models/loading/PageCookies.h"
#include "models/downloads/Download.h"
#include "models/downloads/DownloadFolder.h"
#include "models/downloads/DownloadManager.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/net/SuggestedFileName.h"
#include "foundation/storage/StorageManager.h"
#include "models/loading/AuthenticationManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLSession.h"
#include "platform/net/URLSessionConfiguration.h"
#include "platform/net/URLSessionDelegate.h"
#include "platform/net/URLSessionDownloadTask.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "ui/controls/AlertController.h"
#include "ui/tables/ViewControllerPresentation.h"
#include "users/User.h"
#include "users/UserManager.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

namespace vu {

namespace {

    // In seconds, the unit of a request's timeout interval.
    constexpr double kDownloadRequestTimeout = 60;

    std::unique_ptr<BackgroundDownloadSession>& sharedSessionSlot()
    {
        // Never destroyed: the managers that the users still hold at exit leave it as they go, and
        // its transfers end with the process, their records kept for the next start.
        static auto& s_session = *std::make_unique<std::unique_ptr<BackgroundDownloadSession>>().release();
        return s_session;
    }

    platform::ViewController* sessionPromptPresenter()
    {
        // Null without a key window or root controller; the authentication context is then built
        // without a presenter.
        auto* window = platform::Application::shared().keyWindow();
        auto* root = window ? window->rootViewController() : nullptr;
        return root ? &topmostViewController(*root) : nullptr;
    }

    void postDownloadFinishedNotification()
    {
        AlertController::postLocalNotification(localizedString("Download"), localizedString("DownloadHasFinished"),
            platform::Bundle::reverseDomainPrefix() + ".notification", true);
    }

    std::optional<std::string> cookieHeader(const platform::URL& url, const std::vector<RequestCookie>& cookies)
    {
        // The cookies are matched at the time of the call, so a redirect late in a transfer is
        // judged by the clock of that moment and not by that of the start.
        return cookieHeaderValue(url, cookies, platform::Date::now());
    }

} // namespace

// Hands the session's events to the owner while it lives. Every call comes on the main loop.
class BackgroundDownloadSession::Delegate final : public platform::URLSessionDelegate {
public:
    explicit Delegate(BackgroundDownloadSession& owner)
        : m_owner(&owner)
    {
    }
    // The URL session shares ownership of the delegate and can keep it longer than the owner
    // lives. After this call the events find a null owner and are dropped or get a default answer.
    void detach() { m_owner = nullptr; }
    BackgroundDownloadSession* owner() const { return m_owner; }

    void downloadTaskDidFinishDownloading(
        platform::URLSession&, platform::URLSessionDownloadTask& task, const std::filesystem::path& location) override
    {
        if (!m_owner)
            return;
        // An error page of the server is no download: the transfer failed.
        const auto* http = task.response() ? task.response()->httpResponse() : nullptr;
        if (http && http->statusCode() >= 400) {
            // Reported like a failed transfer, and the file is not kept. A missing response, or
            // one that is not HTTP, passes this test and counts as a download.
            m_owner->handleCompletion(task,
                platform::makeError("HTTP", http->statusCode(),
                    fmt::format("The server answered with status {}.", http->statusCode())));
            return;
        }
        // The session removes its file when this returns: keep it beside, under ".dl".
        auto kept = location;
        // Appends to the whole path, so "x.tmp" becomes "x.tmp.dl" in the same folder and the
        // rename does not cross file systems.
        kept += ".dl";
        std::error_code error;
        // The form with an error code does not throw, so a failed rename cannot leave the callback
        // as an exception.
        std::filesystem::rename(location, kept, error);
        std::optional<std::string> mime;
        std::optional<std::string> suggested;
        if (const auto& response = task.response()) {
            mime = response->mimeType();
            suggested = contentDispositionFilename(*response);
        }
        m_owner->handleFinishedFile(task, kept, std::move(mime), std::move(suggested));
    }

    void downloadTaskDidWriteData(platform::URLSession&, platform::URLSessionDownloadTask& task, std::int64_t,
        std::int64_t totalWritten, std::int64_t totalExpected) override
    {
        if (m_owner)
            m_owner->handleProgress(task, totalWritten, totalExpected);
    }

    void taskDidComplete(
        platform::URLSession&, platform::URLSessionTask& task, const std::optional<platform::Error>& error) override
    {
        if (m_owner)
            m_owner->handleCompletion(task, error);
    }

    void taskWillPerformHTTPRedirection(platform::URLSession&, platform::URLSessionTask& task,
        const platform::HTTPURLResponse&, platform::URLRequest newRequest,
        std::function<void(std::optional<platform::URLRequest>)> completion) override
    {
        // The headers have to be changed before the request is moved into the completion. The
        // redirect is followed even when the owner is gone.
        if (m_owner)
            m_owner->redirect(task, newRequest);
        completion(std::move(newRequest));
    }

    void taskDidReceiveChallenge(platform::URLSession&, platform::URLSessionTask& task,
        const platform::URLAuthenticationChallenge& challenge, platform::AuthChallengeCompletion completion) override
    {
        if (!m_owner) {
            // A challenge has to be answered even without an owner, or the transfer would wait for
            // its completion.
            completion(platform::AuthChallengeDisposition::PerformDefaultHandling, std::nullopt);
            return;
        }
        m_owner->handleTaskChallenge(task, challenge, std::move(completion));
    }

    void didReceiveChallenge(platform::URLSession&, const platform::URLAuthenticationChallenge& challenge,
        platform::AuthChallengeCompletion completion) override
    {
        if (!m_owner) {
            completion(platform::AuthChallengeDisposition::PerformDefaultHandling, std::nullopt);
            return;
        }
        m_owner->handleSessionChallenge(challenge, std::move(completion));
    }

    void didFinishEventsForBackgroundSession(platform::URLSession&) override
    {
        // Taken out and cleared before it runs, so that it is called once and a handler set during
        // the call is not wiped. The explicit null is needed because a moved-from function has an
        // unspecified content.
        auto handler = std::move(backgroundEventsCompletionHandler());
        backgroundEventsCompletionHandler() = nullptr;
        if (handler)
            handler();
    }

private:
    BackgroundDownloadSession* m_owner;
};

BackgroundDownloadSession& BackgroundDownloadSession::shared()
{
    // The reference holds until the slot is reset, so callers should ask again instead of keeping
    // it.
    auto& slot = sharedSessionSlot();
    // The session's records live in the data root's caches: another root (a test's) is another session.
    if (slot && slot->m_storageFolder != StorageManager::shared().cacheFolder())
        slot.reset();
    if (!slot)
        slot.reset(new BackgroundDownloadSession);
    return *slot;
}

void BackgroundDownloadSession::resetShared() { sharedSessionSlot().reset(); }

void BackgroundDownloadSession::forgetListener(DownloadManager& manager)
{
    // Looks at the slot directly: going through shared() would create a session just to leave it.
    if (auto& slot = sharedSessionSlot())
        slot->removeListener(manager);
}

std::function<void()>& BackgroundDownloadSession::backgroundEventsCompletionHandler()
{
    // Kept outside the session object, so it can be set before a session exists and survives the
    // replacement of one.
    static std::function<void()> s_handler;
    return s_handler;
}

BackgroundDownloadSession::BackgroundDownloadSession()
    : m_delegate(std::make_shared<Delegate>(*this))
{
    // A background session is found again by its identifier after a restart, so this value has to
    // stay the same from one start to the next.
    auto configuration = platform::URLSessionConfiguration::background(platform::Bundle::bundleIdentifier());
    configuration.setTLSMinimumSupportedProtocolVersion(platform::TLSProtocolVersion::TLSv12);
    // Lets the system wake the app when transfers are done; didFinishEventsForBackgroundSession
    // then runs the stored handler.
    configuration.setSessionSendsLaunchEvents(true);
    // The user is waiting for these transfers, so the system is not to put them off to a time it
    // finds better.
    configuration.setDiscretionary(false);
    // In the data root, on the file system of the data, so that filing a file is a rename.
    m_storageFolder = StorageManager::shared().cacheFolder();
    if (m_storageFolder)
        configuration.setBackgroundStorageFolder(*m_storageFolder);
    m_urlSession = platform::URLSession::create(std::move(configuration), m_delegate);

    auto users = UserManager::shared().loggedInUsers();
    if (users.empty())
        return;
    // Asks for the transfers that went on from an earlier run. The answer can come after this
    // object is gone, so the callback holds the delegate weakly and tests its owner instead of
    // capturing this.
    m_urlSession->getAllTasks([weak = std::weak_ptr(m_delegate), users](auto tasks) {
        if (auto delegate = weak.lock(); delegate && delegate->owner())
            delegate->owner()->reattachTasks(tasks, users);
    });
}

BackgroundDownloadSession::~BackgroundDownloadSession() { m_delegate->detach(); }

void BackgroundDownloadSession::addListener(DownloadManager& manager)
{
    // A manager registered twice would be handled twice for every event.
    if (std::ranges::find(m_listeners, &manager) == m_listeners.end())
        m_listeners.push_back(&manager);
}

void BackgroundDownloadSession::removeListener(DownloadManager& manager)
{
    if (auto found = std::ranges::find(m_listeners, &manager); found != m_listeners.end())
        m_listeners.erase(found);
}

std::shared_ptr<platform::URLSessionDownloadTask> BackgroundDownloadSession::makeDownloadTask(const platform::URL& url,
    const std::optional<platform::URL>& referrer, const std::vector<platform::HTTPCookie>& cookies)
{
    platform::URLRequest request(url);
    request.setTimeoutInterval(kDownloadRequestTimeout);
    if (referrer)
        request.setValue(referrer->absoluteString(), "Referer");
    // The whole list is kept for the task, although the header carries just what fits this
    // address: a redirect to another host may need cookies that do not match here.
    auto carried = requestCookies(cookies);
    if (auto header = cookieHeader(url, carried))
        request.setValue(*header, "Cookie");
    auto task = m_urlSession->downloadTask(std::move(request));
    // Stored before the task is resumed, so that a redirect finds them from the start.
    m_taskCookies[task->taskIdentifier()] = std::move(carried);
    task->resume();
    return task;
}

std::shared_ptr<platform::URLSessionDownloadTask> BackgroundDownloadSession::makeDownloadTask(
    const platform::Data& resumeData, const std::vector<platform::HTTPCookie>& cookies)
{
    auto carried = requestCookies(cookies);
    // Starts as an unchanged copy, which is what is used when the data names no address or its
    // header cannot be edited.
    auto data = resumeData;
    // The index keeps no cookies: those of now go with the request.
    if (auto url = platform::URLSession::resumeDataURL(resumeData)) {
        if (auto withCookies
            = platform::URLSession::resumeDataSettingHeaderField(resumeData, "Cookie", cookieHeader(*url, carried)))
            data = std::move(*withCookies);
    }
    auto task = m_urlSession->downloadTask(data);
    m_taskCookies[task->taskIdentifier()] = std::move(carried);
    task->resume();
    return task;
}

platform::Data BackgroundDownloadSession::storableResumeData(const platform::Data& resumeData)
{
    // Cookies and credentials are taken out before the data is stored; the resuming
    // makeDownloadTask puts current cookies back. Data that the first step cannot edit is returned
    // as it came, and if just the second step fails, the result of the first is returned.
    auto data = platform::URLSession::resumeDataSettingHeaderField(resumeData, "Cookie", std::nullopt);
    if (!data)
        return resumeData;
    return platform::URLSession::resumeDataSettingHeaderField(*data, "Authorization", std::nullopt).value_or(*data);
}

void BackgroundDownloadSession::redirect(platform::URLSessionTask& task, platform::URLRequest& newRequest) const
{
    // The cookies of the new address, not those of the first one.
    if (auto found = m_taskCookies.find(task.taskIdentifier()); found != m_taskCookies.end()) {
        auto header = cookieHeader(newRequest.url(), found->second);
        // An empty value replaces the Cookie header that the new request may have brought along,
        // so when no cookie fits the new address, those of the old one are not sent there.
        newRequest.setValue(header.value_or(""), "Cookie");
        return;
    }
    // A task found again after a restart: its cookies are not known, and go to no other host.
    if (newRequest.url().host() != task.currentRequest().url().host())
        newRequest.setValue("", "Cookie");
}

std::shared_ptr<Download> BackgroundDownloadSession::entryForTask(
    DownloadManager& manager, const platform::URLSessionTask& task)
{
    // Finds the entry of a task in two passes: first an entry that already holds the task, then an
    // idle one that carries its identifier. The second pass changes the entry by attaching the
    // task, so the next event of the same task is answered by the first pass.
    auto folders = DownloadFolder::liveFolders(manager.user());
    if (auto root = manager.loadedRootFolder()) {
        // Moves the root folder to the front, or adds it when it is not among the live ones, so
        // that its entries win over those of other folders.
        std::erase(folders, root);
        folders.insert(folders.begin(), root);
    }
    for (const auto& folder : folders) {
        if (auto entry = folder->entryForTransfer(&task))
            return entry;
    }
    auto* downloadTask = dynamic_cast<const platform::URLSessionDownloadTask*>(&task);
    if (!downloadTask)
        return nullptr;
    // A transfer that went on after a restart: its entry waits for it, idle, by its identifier.
    for (const auto& folder : folders) {
        for (const auto& entry : folder->files()) {
            // The identifier alone is not enough: an entry that is finished, running or holding
            // resume data may carry the same number and must not take over this transfer.
            if (!entry->isRunning() && !entry->resumeData() && !entry->isDownloadFinished()
                && entry->identifier() == static_cast<std::int64_t>(task.taskIdentifier())) {
                // attachTask takes shared ownership, while the event brought just a reference;
                // shared_from_this joins the existing owners instead of creating a second count.
                entry->attachTask(std::static_pointer_cast<platform::URLSessionDownloadTask>(
                    const_cast<platform::URLSessionDownloadTask*>(downloadTask)->shared_from_this()));
                return entry;
            }
        }
    }
    return nullptr;
}

void BackgroundDownloadSession::reattachTasks(
    const std::vector<std::shared_ptr<platform::URLSessionTask>>& tasks, const std::vector<User*>& users)
{
    for (const auto& task : tasks) {
        // The download index of the users decides who owns a task; a task that no logged-in user
        // claims is left alone.
        auto owner = std::ranges::find_if(
            users, [&](User* user) { return DownloadManager::ownsTask(task->taskIdentifier(), *user); });
        if (owner == users.end())
            continue;
        auto& manager = (*owner)->downloadManager();
        if (auto root = manager.rootFolder()) {
            // Searches the files of the root folder alone. An entry in another live folder is
            // attached by entryForTask when the first event of its task arrives.
            auto entry = std::ranges::find_if(root->files(), [&](const auto& file) {
                return file->identifier() == static_cast<std::int64_t>(task->taskIdentifier());
            });
            auto downloadTask = std::dynamic_pointer_cast<platform::URLSessionDownloadTask>(task);
            // An entry that is already running keeps the task it has.
            if (entry != root->files().end() && downloadTask && !(*entry)->isRunning())
                (*entry)->attachTask(std::move(downloadTask));
        }
        manager.updateLiveActivity();
    }
}

void BackgroundDownloadSession::handleFinishedFile(platform::URLSessionDownloadTask& task,
    const std::filesystem::path& keptFile, std::optional<std::string> mime, std::optional<std::string> suggestedName)
{
    bool filed = false;
    if (!m_listeners.empty()) {
        // A copy is walked, because a manager that is added or removed during these calls would
        // invalidate a loop over the member itself.
        auto listeners = m_listeners;
        for (auto* listener : listeners) {
            if (!filed) {
                if (auto entry = entryForTask(*listener, task)) {
                    // Read before the entry is finished and the rules run, so the folder that held
                    // it is marked as modified even if they move the entry elsewhere.
                    auto folder = entry->parentFolder();
                    entry->finish(std::nullopt, std::nullopt, keptFile, suggestedName, mime);
                    // A file that could not be put in its folder failed: no rule runs on it.
                    if (entry->isDownloadFinished()) {
                        listener->applyDownloadRules(*entry);
                        postDownloadFinishedNotification();
                    }
                    if (folder)
                        folder->markModified(false, false);
                    // Set even when the entry ended as failed: the event has found its entry and
                    // must not be offered to another one.
                    filed = true;
                }
            }
            listener->updateLiveActivity();
        }
        // No listener's list holds it: the user whose index names it gets it, file and all.
        if (!filed)
            filed = offerToUsers(task, keptFile, mime, suggestedName, std::nullopt, true);
    } else {
        filed = offerToUsers(task, keptFile, mime, suggestedName, std::nullopt, false);
    }
    // A finished transfer has no more redirects, so its cookies are dropped.
    m_taskCookies.erase(task.taskIdentifier());
    // The kept file is gone once it was filed; one that was not, or that could not be moved into
    // its folder, would otherwise stay among the temporaries for ever.
    std::error_code error;
    // The form with an error code takes a file that is already gone as no failure.
    std::filesystem::remove(keptFile, error);
}

void BackgroundDownloadSession::handleProgress(
    platform::URLSessionDownloadTask& task, std::int64_t totalWritten, std::int64_t totalExpected)
{
    // Walked as a copy, as in handleFinishedFile. Progress that belongs to no listed entry is
    // dropped and not offered to the users, as the later end of the transfer carries all they
    // need.
    auto listeners = m_listeners;
    for (auto* listener : listeners) {
        if (auto entry = entryForTask(*listener, task))
            entry->updateProgress(totalWritten, totalExpected);
        listener->updateLiveActivity();
    }
}

void BackgroundDownloadSession::handleCompletion(
    platform::URLSessionTask& task, const std::optional<platform::Error>& error)
{
    m_taskCookies.erase(task.taskIdentifier());
    if (m_listeners.empty()) {
        // A success needs no work here: its file has come through handleFinishedFile, and this
        // event carries nothing to file.
        if (error)
            offerToUsers(task, std::nullopt, std::nullopt, std::nullopt, error->message, false);
        return;
    }
    bool filed = false;
    auto listeners = m_listeners;
    for (auto* listener : listeners) {
        // The first manager with a matching entry takes the error; the others just refresh their
        // live activity, as all of them do after a success.
        if (error && !filed) {
            if (auto entry = entryForTask(*listener, task)) {
                // Set before the test for a stop, so that the error of a stopped transfer is not
                // offered to the users below.
                filed = true;
                // A stop cancelled it: the entry waits for its resume data, not for this end.
                if (!entry->isStopping()) {
                    auto folder = entry->parentFolder();
                    entry->finish(error->message, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
                    if (folder)
                        folder->markModified(false, false);
                }
            }
        }
        listener->updateLiveActivity();
    }
    if (error && !filed)
        offerToUsers(task, std::nullopt, std::nullopt, std::nullopt, error->message, true);
}

bool BackgroundDownloadSession::offerToUsers(const platform::URLSessionTask& task,
    const std::optional<std::filesystem::path>& keptFile, const std::optional<std::string>& mime,
    const std::optional<std::string>& suggestedName, const std::optional<std::string>& error, bool ownersOnly)
{
    bool taken = false;
    auto identifier = static_cast<std::int64_t>(task.taskIdentifier());
    UserManager::shared().forEachUser([&](User& user) {
        // The callback cannot end the walk over the users, so once one has taken the event the
        // remaining calls return at once. With ownersOnly, a user whose index does not name the
        // task is passed over too.
        if (taken || (ownersOnly && !DownloadManager::ownsTask(task.taskIdentifier(), user)))
            return;
        // Reports through the reference to "taken" whether this user accepted the event.
        DownloadManager::fileBackgroundTaskEvent(user, taken, task, keptFile, mime, suggestedName, identifier, error);
    });
    return taken;
}

void BackgroundDownloadSession::handleTaskChallenge(platform::URLSessionTask& task,
    const platform::URLAuthenticationChallenge& challenge, platform::AuthChallengeCompletion completion)
{
    for (auto* listener : m_listeners) {
        // The first manager whose list holds the task answers in the name of its user. The return
        // is needed because the completion has been moved away and must not be called again below.
        if (entryForTask(*listener, task)) {
            AuthenticationManager::shared().handleChallenge(
                AuthenticationManager::Context(&listener->user(), sessionPromptPresenter()), challenge, std::move(completion));
            return;
        }
    }
    // No list holds the task, so there is no user to ask for; the system's default handling keeps
    // the transfer from waiting.
    completion(platform::AuthChallengeDisposition::PerformDefaultHandling, std::nullopt);
}

void BackgroundDownloadSession::handleSessionChallenge(
    const platform::URLAuthenticationChallenge& challenge, platform::AuthChallengeCompletion completion)
{
    // This challenge comes without a task, so no entry and no user can be found for it, and the
    // context gets a null user.
    AuthenticationManager::shared().handleChallenge(
        AuthenticationManager::Context(nullptr, sessionPromptPresenter()), challenge, std::move(completion));
}

} // namespace vu
