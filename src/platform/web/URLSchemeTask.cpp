/*
 * Guards the order in which a handler answers a load and passes each accepted step on to the
 * backend's client. Every answering method first asks checkUsable(); a step that moves the state
 * does so before it calls the client, so a call made from inside that callback is already judged
 * by the new state.
 */
#include "platform/web/URLSchemeTask.h"

namespace platform {

static constexpr const char* kDomain = "URLSchemeTask";

URLSchemeTask::URLSchemeTask(URLRequest request, Client client)
    : m_request(std::move(request))
    , m_client(std::move(client))
{
}

Expected<void> URLSchemeTask::checkUsable() const
{
    // Tested first, so a task that completed and was then stopped reports code 1, not 2.
    if (m_isStopped)
        return unexpectedError(kDomain, 1, "This task has already been stopped");
    if (m_state == State::Completed)
        return unexpectedError(kDomain, 2, "This task has already been completed");
    return {};
}

Expected<void> URLSchemeTask::didReceiveResponse(std::shared_ptr<const URLResponse> response)
{
    if (auto usable = checkUsable(); !usable)
        return usable;
    if (m_state != State::WaitingForResponse)
        return unexpectedError(kDomain, 3, "No more responses may be sent after the first");
    // Refused before the state moves, so the handler can still send a response afterwards.
    if (!response)
        return unexpectedError(kDomain, 4, "A response is needed");
    m_state = State::ReceivingData;
    if (m_client.didReceiveResponse)
        m_client.didReceiveResponse(std::move(response));
    return {};
}

Expected<void> URLSchemeTask::didReceiveData(std::span<const std::uint8_t> bytes)
{
    if (auto usable = checkUsable(); !usable)
        return usable;
    if (m_state != State::ReceivingData)
        return unexpectedError(kDomain, 5, "No response has been sent yet");
    // The client gets its own copy of the bytes; the handler's buffer need only last for this
    // call.
    if (m_client.didReceiveData)
        m_client.didReceiveData(Data(bytes.begin(), bytes.end()));
    return {};
}

Expected<void> URLSchemeTask::didFinish()
{
    if (auto usable = checkUsable(); !usable)
        return usable;
    if (m_state != State::ReceivingData)
        return unexpectedError(kDomain, 5, "No response has been sent yet");
    m_state = State::Completed;
    if (m_client.didComplete)
        m_client.didComplete(std::nullopt);
    return {};
}

Expected<void> URLSchemeTask::didFailWithError(Error error)
{
    if (auto usable = checkUsable(); !usable)
        return usable;
    // No test for ReceivingData comes before this, because a load may fail before it has a
    // response.
    m_state = State::Completed;
    if (m_client.didComplete)
        m_client.didComplete(std::move(error));
    return {};
}

} // namespace platform
