#pragma once

#include "foundation/text/CookieHeader.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"
#include "platform/net/HTTPCookie.h"
#include "platform/net/URLAuthenticationChallenge.h"
#include "platform/net/URLRequest.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class URLSession;
class URLSessionDownloadTask;
class URLSessionTask;
}

namespace vu {

class Download;
class DownloadManager;
class User;

// The one background transfer session of the app: every download of an address that the app
// starts itself runs here, goes on while the app runs and after a restart (its records are in
// the caches folder, and a new session resumes them with Range and If-Range). It turns each
// task event into a change of the entry that holds the task, for the download managers that
// listen (one per logged-in user); with none listening, finished and failed transfers are
// filed into the index of the user who owns them. Main loop only.
class BackgroundDownloadSession {
public:
    // The session, made on first use.
    static BackgroundDownloadSession& shared();
    // Lets the session go (its transfers stop and keep their records); the next shared() makes
    // a new one on the folders of the moment. Tests of another data root.
    static void resetShared();
    // Takes the manager out of the listeners of the session, when there is one (none is made).
    static void forgetListener(DownloadManager&);
    // The closure handed over with the system's background events; called once they are done.
    static std::function<void()>& backgroundEventsCompletionHandler();

    ~BackgroundDownloadSession();
    BackgroundDownloadSession(const BackgroundDownloadSession&) = delete;
    BackgroundDownloadSession& operator=(const BackgroundDownloadSession&) = delete;

    const std::shared_ptr<platform::URLSession>& urlSession() const { return m_urlSession; }
    const std::vector<DownloadManager*>& listeners() const { return m_listeners; }
    void addListener(DownloadManager&);
    void removeListener(DownloadManager&);

    // A running download task of the address, with the referrer and the cookies that belong to it.
    std::shared_ptr<platform::URLSessionDownloadTask> makeDownloadTask(
        const platform::URL&, const std::optional<platform::URL>& referrer, const std::vector<platform::HTTPCookie>&);
    // A running task that goes on from the session's resume data, with the cookies of now.
    std::shared_ptr<platform::URLSessionDownloadTask> makeDownloadTask(
        const platform::Data& resumeData, const std::vector<platform::HTTPCookie>&);
    // Resume data with the request's cookies and credentials taken out, as an index keeps it.
    static platform::Data storableResumeData(const platform::Data&);

    // Attaches each task of the session to the entry of its owner that waits for it.
    void reattachTasks(const std::vector<std::shared_ptr<platform::URLSessionTask>>&, const std::vector<User*>& users);

    // The entry that holds the task in one of the manager's live folders (or waits for it by its
    // identifier, which then gets the task).
    static std::shared_ptr<Download> entryForTask(DownloadManager&, const platform::URLSessionTask&);

private:
    class Delegate;
    friend class Delegate;

    BackgroundDownloadSession();

    void handleFinishedFile(platform::URLSessionDownloadTask&, const std::filesystem::path& keptFile,
        std::optional<std::string> mime, std::optional<std::string> suggestedName);
    void handleProgress(platform::URLSessionDownloadTask&, std::int64_t totalWritten, std::int64_t totalExpected);
    void handleCompletion(platform::URLSessionTask&, const std::optional<platform::Error>&);
    void handleTaskChallenge(
        platform::URLSessionTask&, const platform::URLAuthenticationChallenge&, platform::AuthChallengeCompletion);
    void handleSessionChallenge(const platform::URLAuthenticationChallenge&, platform::AuthChallengeCompletion);
    void redirect(platform::URLSessionTask&, platform::URLRequest& newRequest) const;
    // Offers a finished file or a failure that no listener took to the users in turn.
    bool offerToUsers(const platform::URLSessionTask&, const std::optional<std::filesystem::path>& keptFile,
        const std::optional<std::string>& mime, const std::optional<std::string>& suggestedName,
        const std::optional<std::string>& error, bool ownersOnly);

    std::optional<std::filesystem::path> m_storageFolder;
    std::shared_ptr<platform::URLSession> m_urlSession;
    std::shared_ptr<Delegate> m_delegate;
    std::vector<DownloadManager*> m_listeners;
    // The cookies each task was started with, to compute its Cookie header again at a redirect.
    std::map<std::uint64_t, std::vector<RequestCookie>> m_taskCookies;
};

} // namespace vu
