/*
 * Runs one file transfer in a session of its own and moves the result to the place the app's
 * delegate picks. Session events come in through SessionDelegate and go on to the download while
 * it has not ended. Two things are needed before the file can be placed, the finished file and a
 * destination, and they may come in either order, so both paths lead to placeFileIfReady.
 * m_hasEnded marks the one end, be it success, failure or cancel, and it is set before anyone is
 * told. Ending also invalidates the session, which opens the ring of ownership between download,
 * session and delegate.
 */
#include "platform/web/headless/HeadlessDownload.h"

#include "platform/net/URLError.h"
#include "platform/net/URLSession.h"
#include "platform/runloop/RunLoop.h"
#include "platform/web/WebsiteDataStore.h"
#include "platform/web/headless/HeadlessWebEngine.h"

namespace platform {

// Holds the download while its transfer runs; the session lets it go when invalidated.
class HeadlessDownload::SessionDelegate final : public URLSessionDelegate {
public:
    std::shared_ptr<HeadlessDownload> download;

    void didReceiveChallenge(URLSession&, const URLAuthenticationChallenge& challenge, AuthChallengeCompletion completion) override
    {
        askDelegate(challenge, std::move(completion));
    }
    void taskDidReceiveChallenge(URLSession&, URLSessionTask&, const URLAuthenticationChallenge& challenge, AuthChallengeCompletion completion) override
    {
        askDelegate(challenge, std::move(completion));
    }
    void taskWillPerformHTTPRedirection(URLSession&, URLSessionTask&, const HTTPURLResponse& response, URLRequest newRequest,
        std::function<void(std::optional<URLRequest>)> completion) override
    {
        auto delegate = download ? download->delegate() : nullptr;
        if (!delegate)
            return completion(std::move(newRequest));
        // The callback holds the download, since the app may answer long after this call has
        // returned.
        delegate->willPerformHTTPRedirection(*download, response, newRequest,
            [keep = download, newRequest, completion](DownloadRedirectPolicy policy) {
                if (policy == DownloadRedirectPolicy::Allow)
                    return completion(newRequest);
                // The task is cancelled as well as refused its new request, so it does not go on
                // with the redirect response.
                keep->m_task->cancel();
                completion(std::nullopt);
            });
    }
    void downloadTaskDidWriteData(URLSession&, URLSessionDownloadTask&, std::int64_t, std::int64_t totalWritten, std::int64_t totalExpected) override
    {
        if (download)
            download->didWriteData(totalWritten, totalExpected);
    }
    void downloadTaskDidFinishDownloading(URLSession&, URLSessionDownloadTask&, const std::filesystem::path& location) override
    {
        if (download)
            download->didFinishDownloading(location);
    }
    void taskDidComplete(URLSession&, URLSessionTask&, const std::optional<Error>& error) override
    {
        if (download)
            download->didComplete(error);
    }

private:
    void askDelegate(const URLAuthenticationChallenge& challenge, AuthChallengeCompletion completion)
    {
        auto delegate = download ? download->delegate() : nullptr;
        if (!delegate)
            return completion(AuthChallengeDisposition::PerformDefaultHandling, std::nullopt);
        delegate->didReceiveAuthenticationChallenge(*download, challenge, std::move(completion));
    }
};

HeadlessDownload::HeadlessDownload(URLRequest request, std::weak_ptr<WebView> webView)
    : Download(std::move(request), std::move(webView))
{
}

HeadlessDownload::~HeadlessDownload()
{
    // A finished file still held here never reached a destination, for example after a cancel
    // while the app was choosing one, so it goes with the download. The error is ignored, as a
    // destructor must not throw.
    if (m_finishedFile) {
        std::error_code error;
        std::filesystem::remove(*m_finishedFile, error);
    }
}

std::shared_ptr<HeadlessDownload> HeadlessDownload::make(URLRequest request, std::weak_ptr<WebView> webView, const WebsiteDataStore& store)
{
    auto download = std::shared_ptr<HeadlessDownload>(new HeadlessDownload(std::move(request), std::move(webView)));
    auto delegate = std::make_shared<SessionDelegate>();
    // From here the delegate owns the download and the download owns the session, so it lives
    // without its caller until end() runs. The task is left to create and resume, which start from
    // different data.
    delegate->download = download;
    download->m_session = URLSession::create(HeadlessWebEngine::sessionConfiguration(store), delegate);
    return download;
}

std::shared_ptr<HeadlessDownload> HeadlessDownload::create(URLRequest request, std::weak_ptr<WebView> webView, const WebsiteDataStore& store)
{
    auto download = make(request, std::move(webView), store);
    download->m_task = download->m_session->downloadTask(std::move(request));
    return download;
}

std::shared_ptr<HeadlessDownload> HeadlessDownload::resume(const Data& resumeData, std::weak_ptr<WebView> webView, const WebsiteDataStore& store)
{
    // The address is read from the resume data itself: a task made from the data to read it would
    // take the partial file away with it.
    auto url = URLSession::resumeDataURL(resumeData);
    // Resume data without a readable address still gives a download, with about:blank as its
    // request.
    auto download = make(URLRequest(url ? *url : *URL::create("about:blank")), std::move(webView), store);
    download->m_task = download->m_session->downloadTask(resumeData);
    return download;
}

void HeadlessDownload::start()
{
    m_task->resume();
}

void HeadlessDownload::cancel(std::function<void(std::optional<Data>)> completion)
{
    // Already over, so there is no resume data; the answer still comes on a later turn, not inside
    // this call.
    if (m_hasEnded) {
        if (completion)
            RunLoop::main().post([completion] { completion(std::nullopt); });
        return;
    }
    // Set before the task is cancelled, so that the error this causes is not reported by
    // didComplete as a failure.
    m_hasEnded = true;
    // The callback holds the download until the resume data has come, because end() below gives up
    // the session's hold on it.
    m_task->cancelByProducingResumeData([keep = shared_from_this(), completion](std::optional<Data> resumeData) {
        if (completion)
            completion(std::move(resumeData));
    });
    end();
}

void HeadlessDownload::didWriteData(std::int64_t totalWritten, std::int64_t totalExpected)
{
    if (m_hasEnded)
        return;
    decideDestinationIfNeeded();
    setProgress(totalWritten, totalExpected);
}

void HeadlessDownload::didFinishDownloading(const std::filesystem::path& location)
{
    if (m_hasEnded)
        return;
    // The session removes its file when this returns; keep it under another name until it
    // has a destination.
    auto kept = location;
    // The new name is in the same folder: "/tmp/x" becomes "/tmp/x.finished".
    kept += ".finished";
    std::error_code error;
    std::filesystem::rename(location, kept, error);
    if (error)
        return fail(makeURLError(URLErrorCode::CannotMoveFile, error.message()), std::nullopt);
    m_finishedFile = kept;
    // A transfer may finish without a progress event before it, and then the destination is first
    // asked for here.
    decideDestinationIfNeeded();
    placeFileIfReady();
}

void HeadlessDownload::didComplete(const std::optional<Error>& error)
{
    // Success needs nothing here: didFinishDownloading has already taken the file.
    if (m_hasEnded || !error)
        return;
    fail(*error, m_task->resumeData());
}

void HeadlessDownload::decideDestinationIfNeeded()
{
    // m_isDecidingDestination is not set back after the answer, so the app is asked once per
    // download.
    if (m_isDecidingDestination || m_destination)
        return;
    m_isDecidingDestination = true;
    auto delegate = this->delegate();
    auto response = m_task->response();
    // With nobody to ask, the missing destination ends the download as cancelled.
    if (!delegate || !response)
        return destinationWasDecided(std::nullopt);
    // The callback holds the download weakly, so an app that keeps it without answering does not
    // keep the download alive. The shared flag lets just the first answer through.
    auto weak = std::weak_ptr(std::static_pointer_cast<HeadlessDownload>(shared_from_this()));
    auto called = std::make_shared<bool>(false);
    auto suggestedFilename = m_suggestedFilename.empty() ? response->suggestedFilename() : m_suggestedFilename;
    delegate->decideDestination(
        *this, *response, suggestedFilename, [weak, called](std::optional<std::filesystem::path> destination) {
            if (*called)
                return;
            *called = true;
            if (auto download = weak.lock())
                download->destinationWasDecided(std::move(destination));
        });
}

void HeadlessDownload::destinationWasDecided(std::optional<std::filesystem::path> destination)
{
    if (m_hasEnded)
        return;
    if (!destination)
        return fail(makeURLError(URLErrorCode::Cancelled), std::nullopt);
    std::error_code error;
    // An existing file is not replaced; the download fails instead.
    if (std::filesystem::exists(*destination, error))
        return fail(makeURLError(URLErrorCode::CannotCreateFile, "A file exists at the destination"), std::nullopt);
    m_destination = std::move(destination);
    placeFileIfReady();
}

void HeadlessDownload::placeFileIfReady()
{
    // If the file finishes while the app is still choosing, the first call returns here for lack
    // of a destination, and the call from destinationWasDecided then moves the file.
    if (!m_destination || !m_finishedFile || m_hasEnded)
        return;
    std::error_code error;
    std::filesystem::rename(*m_finishedFile, *m_destination, error);
    if (error) {
        // Another file system: copy, then drop the kept file.
        error.clear();
        std::filesystem::copy_file(*m_finishedFile, *m_destination, error);
        if (error)
            return fail(makeURLError(URLErrorCode::CannotMoveFile, error.message()), std::nullopt);
        std::filesystem::remove(*m_finishedFile, error);
    }
    // Forgotten once it has been moved, so the destructor has nothing to remove.
    m_finishedFile.reset();
    auto size = static_cast<std::int64_t>(std::filesystem::file_size(*m_destination, error));
    // With a negative total the file's own size serves as the total, so 500 bytes are reported as
    // 500 of 500.
    if (!error)
        setProgress(size, totalUnitCount() < 0 ? size : totalUnitCount());
    m_hasEnded = true;
    if (auto delegate = this->delegate())
        delegate->downloadDidFinish(*this);
    end();
}

void HeadlessDownload::fail(Error error, std::optional<Data> resumeData)
{
    if (m_hasEnded)
        return;
    m_hasEnded = true;
    // A refused destination can come in the middle of the transfer, and the task must then be
    // stopped.
    if (m_task->state() != URLSessionTask::State::Completed)
        m_task->cancel();
    if (auto delegate = this->delegate())
        delegate->didFailWithError(*this, error, resumeData);
    end();
}

void HeadlessDownload::end()
{
    // Lets the session drop its delegate, and with it the reference that kept this alive.
    m_session->finishTasksAndInvalidate();
}

} // namespace platform
