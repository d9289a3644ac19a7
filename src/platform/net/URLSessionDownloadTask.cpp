/*
 * Runs a load whose body goes into a file and decides what becomes of that file. The network
 * thread writes m_file while this code counts bytes and reports progress; at the end the file is
 * handed over and removed, or a partial one is described by resume data. m_resume holds the offset
 * and validators to continue from until a response comes, and afterwards the validators of that
 * response. Both ways to cancel wait for the transfer to stop before they touch the file.
 */
#include "platform/net/URLSessionDownloadTask.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/NetworkThread.h"
#include "platform/net/URLError.h"
#include "platform/net/URLSession.h"
#include "platform/runloop/RunLoop.h"

namespace platform {

namespace {

void removeFile(const std::filesystem::path& file)
{
    // A file that is missing or cannot be removed is no failure for the caller; nothing is thrown.
    std::error_code error;
    std::filesystem::remove(file, error);
}

std::int64_t downloadedFileSize(const std::filesystem::path& file)
{
    std::error_code error;
    auto size = std::filesystem::file_size(file, error);
    // A file that cannot be read counts as 0 bytes, which makeResumeData() takes as nothing to
    // resume.
    return error ? 0 : static_cast<std::int64_t>(size);
}

} // namespace

URLSessionDownloadTask::URLSessionDownloadTask(const std::shared_ptr<URLSession>& session, std::uint64_t taskIdentifier,
    URLRequest request, std::filesystem::path file, Completion completion)
    : URLSessionTask(session, taskIdentifier, std::move(request))
    , m_file(std::move(file))
    , m_completion(std::move(completion))
{
}

std::optional<Data> URLSessionDownloadTask::makeResumeData(
    const URLRequest& request, const std::filesystem::path& file, std::int64_t size, const ResumeState& state)
{
    // Without a validator a later Range request could splice two versions of the resource.
    if (request.httpMethod() != "GET" || size <= 0 || (!state.entityTag && !state.lastModified))
        return std::nullopt;
    // A list of pairs can keep the order and repeated names, which a dictionary keyed by name
    // could not.
    Array headers;
    for (const auto& [name, value] : request.allHTTPHeaderFields().fields())
        headers.push_back(Value(Array { Value(name), Value(value) }));
    Dictionary record {
        { "URL", Value(request.url().absoluteString()) },
        { "headers", Value(std::move(headers)) },
        { "file", Value(file.string()) },
        { "bytesReceived", Value(static_cast<long long>(size)) },
    };
    if (state.entityTag)
        record["entityTag"] = Value(*state.entityTag);
    if (state.lastModified)
        record["lastModified"] = Value(*state.lastModified);
    auto data = serializePropertyList(Value(std::move(record)));
    return data ? std::optional(std::move(*data)) : std::nullopt;
}

void URLSessionDownloadTask::configureTransfer(TransferParameters& parameters)
{
    parameters.downloadFile = m_file;
    parameters.deliversData = false;
    // An offset without a validator is ignored and the load starts from zero. The entity tag goes
    // before the date when both are known.
    if (m_resume.offset > 0 && (m_resume.entityTag || m_resume.lastModified)) {
        parameters.resumeOffset = m_resume.offset;
        parameters.resumeValidator = m_resume.entityTag ? m_resume.entityTag : m_resume.lastModified;
    }
}

void URLSessionDownloadTask::didReceiveResponse(std::optional<std::int64_t> resumedFileBytes)
{
    auto session = this->session();
    const auto* http = m_response->httpResponse();
    // A value means the transfer continues a file that already held that many bytes; nothing means
    // the body is written from the start, even if a resume was asked for.
    std::int64_t offset = resumedFileBytes.value_or(0);
    if (http) {
        // Resume data made later must describe the bytes of this response, so the old validators
        // are replaced, also by nothing.
        m_resume.entityTag = http->valueForHTTPHeaderField("ETag");
        m_resume.lastModified = http->valueForHTTPHeaderField("Last-Modified");
    }
    bool wasResume = resumedFileBytes.has_value();
    m_resume.offset = 0;
    // Bytes from an earlier run are not reported as written: when resuming at 400, a first
    // progress of 1000 reports 600.
    m_reportedBytes = offset;
    m_countOfBytesReceived = offset;
    // The length of a continued response covers only the rest: 600 more after 400 kept gives 1000.
    // A negative length means unknown and is not added to.
    if (m_response->expectedContentLength() >= 0)
        m_countOfBytesExpectedToReceive = m_response->expectedContentLength() + offset;
    if (!session)
        return;
    session->downloadTaskDidReceiveResponse(*this);
    if (wasResume && !m_completion) {
        if (auto* delegate = sessionDelegate())
            delegate->downloadTaskDidResume(*session, *this, offset, m_countOfBytesExpectedToReceive);
    }
}

void URLSessionDownloadTask::didReceiveData(Data) { }

void URLSessionDownloadTask::didProgress(const TransferProgress& progress)
{
    m_countOfBytesReceived = progress.bytesReceived;
    m_countOfBytesExpectedToReceive = progress.bytesExpectedToReceive;
    std::int64_t written = progress.bytesReceived - m_reportedBytes;
    if (written <= 0)
        return;
    m_reportedBytes = progress.bytesReceived;
    auto session = this->session();
    if (m_completion || !session)
        return;
    if (auto* delegate = sessionDelegate())
        delegate->downloadTaskDidWriteData(*session, *this, written, progress.bytesReceived, progress.bytesExpectedToReceive);
}

void URLSessionDownloadTask::didReceiveWholeBody(Data body)
{
    // This body came in memory, with a held redirect or authentication answer. Writing it to
    // m_file lets deliverCompletion() treat it like an ordinary download; a failed write sets
    // m_error and takes the failure path there.
    if (!writeFileAtomically(m_file, body))
        m_error = makeURLError(URLErrorCode::CannotWriteToFile, m_file.string());
    m_countOfBytesReceived = static_cast<std::int64_t>(body.size());
}

void URLSessionDownloadTask::deliverCompletion(Data, std::int64_t size)
{
    // The callbacks and the session could drop the last other reference to the task while this
    // still runs.
    auto self = shared_from_this();
    auto session = this->session();
    if (m_error) {
        const auto* http = m_response ? m_response->httpResponse() : nullptr;
        // With another status the file would hold a piece of an error page, not of the resource,
        // so it is not offered for resuming.
        bool hadBody = http && (http->statusCode() == 200 || http->statusCode() == 206);
        // Resume data from cancelByProducingResumeData() is kept as it is. A size of 0 means none
        // was passed on, so the file is measured; after cancel() the file is gone and no resume
        // data results.
        if (!m_resumeData && hadBody)
            m_resumeData = makeResumeData(currentRequest(), m_file, size ? size : downloadedFileSize(m_file), m_resume);
        // Whatever cannot be resumed is removed: no partial file stays behind.
        if (!m_resumeData)
            removeFile(m_file);
        if (session)
            session->downloadTaskDidEnd(*this);
        if (m_completion) {
            auto completion = std::move(m_completion);
            m_completion = nullptr;
            finishCompletion(false);
            completion(std::nullopt, m_response, m_error);
            return;
        }
        finishCompletion(true);
        return;
    }

    // The file must stay in place until the receiver returns, so the removal and the end of the
    // task come after the handover.
    if (session)
        session->downloadTaskWillDeliverFile(*this);
    if (m_completion) {
        auto completion = std::move(m_completion);
        m_completion = nullptr;
        completion(m_file, m_response, std::nullopt);
    } else if (auto* delegate = sessionDelegate(); delegate && session)
        delegate->downloadTaskDidFinishDownloading(*session, *this, m_file);
    removeFile(m_file);
    if (session)
        session->downloadTaskDidEnd(*this);
    finishCompletion(true);
}

void URLSessionDownloadTask::deliverFinishedFile(std::shared_ptr<const URLResponse> response)
{
    // No transfer runs here: the task is put into the running state, takes its size from the file
    // and goes through the same handover as a fresh download.
    m_response = std::move(response);
    m_state = State::Running;
    m_countOfBytesReceived = downloadedFileSize(m_file);
    deliverCompletion({}, m_countOfBytesReceived);
}

void URLSessionDownloadTask::cancel()
{
    if (m_state == State::Completed || m_state == State::Canceling)
        return;
    m_state = State::Canceling;
    m_resumeData.reset();
    // The file goes once the network thread has written the last of it (before that it could open
    // it anew), also when the task is gone by then.
    stopTransfer([weak = weak_from_this(), file = m_file](std::int64_t) {
        removeFile(file);
        auto task = std::static_pointer_cast<URLSessionDownloadTask>(weak.lock());
        if (task && task->m_state != State::Completed)
            task->failNow(makeURLError(URLErrorCode::Cancelled));
    });
}

void URLSessionDownloadTask::cancelByProducingResumeData(std::function<void(std::optional<Data>)> completion)
{
    if (m_state == State::Completed || m_state == State::Canceling) {
        // Posted, so that the caller is not called back from inside its own call. A task that has
        // ended or is being cancelled has nothing to give here.
        RunLoop::main().post([completion = std::move(completion)] { completion(std::nullopt); });
        return;
    }
    m_state = State::Canceling;
    // The resume data counts the bytes in the file once the network thread has flushed the last of them.
    stopTransfer([weak = weak_from_this(), request = currentRequest(), file = m_file, resume = m_resume,
                     completion = std::move(completion)](std::int64_t size) {
        // Zero comes, for example, from stopTransfer() when no transfer was running; the file may
        // still hold bytes from an earlier run.
        if (size <= 0)
            size = downloadedFileSize(file);
        auto resumeData = makeResumeData(request, file, size, resume);
        if (!resumeData)
            removeFile(file);
        // The resume data is made from captured copies, so the caller gets it even if the task is
        // gone by now.
        auto task = std::static_pointer_cast<URLSessionDownloadTask>(weak.lock());
        if (task)
            task->m_resumeData = resumeData;
        // The function gets its data before the task ends. The state is read again afterwards, as
        // the function may have changed it.
        completion(resumeData);
        if (task && task->m_state != State::Completed)
            task->failNow(makeURLError(URLErrorCode::Cancelled));
    });
}

} // namespace platform
