/*
 * Takes the body of a load that stays in memory to whoever wants it. A stored completion function
 * decides the path: with one, the pieces gather in m_wholeBody and go out once at the end; without
 * one, the delegate hears the response, the data and the end. While the delegate decides about the
 * response, later events are held, so data waits for its answer.
 */
#include "platform/net/URLSessionDataTask.h"

#include "platform/net/NetworkThread.h"
#include "platform/net/URLSession.h"

namespace platform {

URLSessionDataTask::URLSessionDataTask(
    const std::shared_ptr<URLSession>& session, std::uint64_t taskIdentifier, URLRequest request, Completion completion)
    : URLSessionTask(session, taskIdentifier, std::move(request))
    , m_completion(std::move(completion))
{
}

void URLSessionDataTask::configureTransfer(TransferParameters& parameters)
{
    parameters.deliversData = !m_completion && taskDelegate();
}

void URLSessionDataTask::didReceiveResponse(std::optional<std::int64_t>)
{
    auto session = this->session();
    auto* delegate = taskDelegate();
    if (m_completion || !delegate || !session)
        return;
    // The hold must be in place before the call, as the delegate may answer from inside it.
    holdEvents();
    delegate->dataTaskDidReceiveResponse(*session, *this, *m_response,
        [weak = weak_from_this(), generation = generation()](URLSessionResponseDisposition disposition) {
            auto task = std::static_pointer_cast<URLSessionDataTask>(weak.lock());
            if (!task || task->isStale(generation))
                return;
            if (disposition == URLSessionResponseDisposition::Allow)
                task->releaseEvents();
            else
                task->cancel();
        });
}

void URLSessionDataTask::didReceiveData(Data data)
{
    if (m_completion) {
        // A completion's body usually comes whole, from the network thread: it is taken as it is,
        // as copying tens of MiB held the main loop for a quarter of a second.
        if (m_wholeBody.empty())
            m_wholeBody = std::move(data);
        else
            m_wholeBody.insert(m_wholeBody.end(), data.begin(), data.end());
        return;
    }
    auto session = this->session();
    if (auto* delegate = taskDelegate(); delegate && session)
        delegate->dataTaskDidReceiveData(*session, *this, data);
}

void URLSessionDataTask::didProgress(const TransferProgress& progress)
{
    // Progress carries running totals, so totals of 100 and then 250 are reported as 100 and 150
    // new bytes. A report without newly sent bytes ends here.
    std::int64_t sent = progress.bytesSent - m_countOfBytesSent;
    if (sent <= 0)
        return;
    m_countOfBytesSent = progress.bytesSent;
    m_countOfBytesExpectedToSend = progress.bytesExpectedToSend;
    auto session = this->session();
    if (auto* delegate = taskDelegate(); delegate && session)
        delegate->taskDidSendBodyData(*session, *this, sent, m_countOfBytesSent, m_countOfBytesExpectedToSend);
}

void URLSessionDataTask::didReceiveWholeBody(Data body)
{
    if (!body.empty())
        didReceiveData(std::move(body));
}

void URLSessionDataTask::deliverCompletion(Data body, std::int64_t)
{
    if (!body.empty()) {
        m_countOfBytesReceived += static_cast<std::int64_t>(body.size());
        didReceiveData(std::move(body));
    }
    if (!m_completion) {
        finishCompletion(true);
        return;
    }
    // The function is moved out and the task finished before it runs, so a cancel() from inside it
    // does nothing.
    auto completion = std::move(m_completion);
    m_completion = nullptr;
    auto self = shared_from_this();
    std::optional<Data> result;
    // An empty body that loaded well still gives an empty Data; only a failure gives nothing.
    if (!m_error)
        result = std::move(m_wholeBody);
    finishCompletion(false);
    completion(std::move(result), m_response, m_error);
}

} // namespace platform
