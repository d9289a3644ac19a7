#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLResponse.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace platform {

// One load that a URL-scheme handler answers: first a response, then any number of data
// pieces, then the end or a failure. Calls out of that order, or after the web view stopped
// the task, are refused with an error (the engine raises an exception for them) and change
// nothing. Used on the main loop.
class URLSchemeTask : public std::enable_shared_from_this<URLSchemeTask> {
public:
    // How the backend hears the answer.
    struct Client {
        std::function<void(std::shared_ptr<const URLResponse>)> didReceiveResponse;
        std::function<void(Data)> didReceiveData;
        // Nothing for success.
        std::function<void(std::optional<Error>)> didComplete;
    };

    URLSchemeTask(URLRequest, Client);

    const URLRequest& request() const { return m_request; }

    Expected<void> didReceiveResponse(std::shared_ptr<const URLResponse>);
    Expected<void> didReceiveData(std::span<const std::uint8_t>);
    Expected<void> didFinish();
    Expected<void> didFailWithError(Error);

    // For the backend: the web view no longer wants the answer.
    void stop() { m_isStopped = true; }
    bool isStopped() const { return m_isStopped; }
    bool isCompleted() const { return m_state == State::Completed; }

private:
    enum class State { WaitingForResponse, ReceivingData, Completed };
    Expected<void> checkUsable() const;

    URLRequest m_request;
    Client m_client;
    State m_state { State::WaitingForResponse };
    bool m_isStopped { false };
};

} // namespace platform
