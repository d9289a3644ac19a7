#pragma once

#include "platform/net/URLAuthenticationChallenge.h"
#include "platform/net/URLSessionConfiguration.h"
#include "platform/net/URLSessionDataTask.h"
#include "platform/net/URLSessionDelegate.h"
#include "platform/net/URLSessionDownloadTask.h"
#include "platform/net/URLSessionUploadTask.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class BackgroundTaskStore;

// Makes and runs loads. Every transfer of the process runs on one network thread; the
// delegate's calls and the completion functions come on the main loop. A session keeps
// its delegate until it is invalidated. Destroying a background session stops its
// transfers but keeps their records, so that the next session of that identifier goes on.
class URLSession : public std::enable_shared_from_this<URLSession> {
public:
    using AuthChallengeDisposition = platform::AuthChallengeDisposition;

    static std::shared_ptr<URLSession> create(URLSessionConfiguration, std::shared_ptr<URLSessionDelegate> = nullptr);
    // The process-wide session without a delegate, on the default configuration.
    static const std::shared_ptr<URLSession>& shared();
    // The User-Agent of every request that names none itself or in its session's configuration,
    // asked for with the request's address as it is sent (the app answers with its user's
    // browser identity, the one pages get). Without a provider, or when it answers nothing, the
    // request goes without the field. Main loop only.
    using UserAgentProvider = std::function<std::optional<std::string>(const URL&)>;
    static void setUserAgentProvider(UserAgentProvider);
    static std::optional<std::string> defaultUserAgent(const URL&);
    ~URLSession();
    URLSession(const URLSession&) = delete;
    URLSession& operator=(const URLSession&) = delete;

    const URLSessionConfiguration& configuration() const { return m_configuration; }
    URLSessionDelegate* delegate() const { return m_delegate.get(); }

    // Tasks are made suspended; resume() starts them. A session that was invalidated makes
    // tasks that fail at once.
    std::shared_ptr<URLSessionDataTask> dataTask(URLRequest, URLSessionDataTask::Completion = nullptr);
    std::shared_ptr<URLSessionUploadTask> uploadTask(URLRequest, Data body, URLSessionDataTask::Completion = nullptr);
    std::shared_ptr<URLSessionUploadTask> uploadTask(
        URLRequest, const std::filesystem::path& bodyFile, URLSessionDataTask::Completion = nullptr);
    std::shared_ptr<URLSessionDownloadTask> downloadTask(URLRequest, URLSessionDownloadTask::Completion = nullptr);
    // Resume data that does not read fails the task when it is resumed.
    std::shared_ptr<URLSessionDownloadTask> downloadTask(const Data& resumeData, URLSessionDownloadTask::Completion = nullptr);

    // What resume data says: the address it goes on from; and a copy of it with one header field
    // of the request set (or, with nothing, removed). Data that does not read gives nothing.
    static std::optional<URL> resumeDataURL(const Data& resumeData);
    static std::optional<Data> resumeDataSettingHeaderField(
        const Data& resumeData, std::string_view name, const std::optional<std::string>& value);
    // Resume data for the first `size` bytes of a file that another loader wrote for the request:
    // a task made from it goes on with a Range request validated by the entity tag (else the
    // date), as after one of the session's own. Nothing without a validator or a GET.
    static std::optional<Data> resumeData(const URLRequest&, const std::filesystem::path& file, std::int64_t size,
        std::optional<std::string> entityTag, std::optional<std::string> lastModified);

    // A background session's files that no task and no record uses any more: what stopped
    // downloads left for resume data that was dropped, and what crashed runs left.
    void removeLeftoverDownloadFiles();

    // The tasks that have not completed, in the order they were made; delivered on the main loop.
    void getAllTasks(std::function<void(std::vector<std::shared_ptr<URLSessionTask>>)>);

    // No new tasks; the running ones finish, then the delegate hears didBecomeInvalid and is let go.
    void finishTasksAndInvalidate();
    // The same, cancelling the running tasks (a background session forgets their records).
    void invalidateAndCancel();

protected:
    URLSession(URLSessionConfiguration, std::shared_ptr<URLSessionDelegate>);

private:
    friend class URLSessionTask;
    friend class URLSessionDataTask;
    friend class URLSessionDownloadTask;

    void restoreBackgroundTasks();
    std::uint64_t nextTaskIdentifier();
    std::filesystem::path newDownloadFile(std::uint64_t taskIdentifier) const;
    template<typename Task>
    std::shared_ptr<Task> adopt(std::shared_ptr<Task>);
    std::shared_ptr<URLSessionDownloadTask> makeDownloadTask(
        URLRequest, std::filesystem::path file, URLSessionDownloadTask::Completion, std::uint64_t taskIdentifier);
    Dictionary backgroundRecord(const URLSessionDownloadTask&, const char* state) const;

    // For the tasks.
    std::vector<Data> acceptedServerCertificates(const std::string& host, int port) const;
    void acceptServerCertificate(const std::string& host, int port, Data sha256Fingerprint);
    struct ClientCertificateDecision {
        std::optional<Identity> identity;
    };
    std::optional<ClientCertificateDecision> clientCertificateDecision(const std::string& host, int port) const;
    void setClientCertificateDecision(const std::string& host, int port, ClientCertificateDecision);
    void taskDidComplete(URLSessionTask&);
    void downloadTaskDidReceiveResponse(URLSessionDownloadTask&);
    void downloadTaskWillDeliverFile(URLSessionDownloadTask&);
    void downloadTaskDidEnd(URLSessionDownloadTask&);
    void checkInvalidation();

    URLSessionConfiguration m_configuration;
    std::shared_ptr<URLSessionDelegate> m_delegate;
    std::vector<std::shared_ptr<URLSessionTask>> m_tasks;
    std::uint64_t m_nextTaskIdentifier { 1 };
    bool m_isInvalidated { false };
    bool m_hasToldInvalidation { false };
    std::map<std::string, std::vector<Data>> m_acceptedServerCertificates;
    std::map<std::string, ClientCertificateDecision> m_clientCertificateDecisions;
    std::unique_ptr<BackgroundTaskStore> m_backgroundStore;
};

} // namespace platform
