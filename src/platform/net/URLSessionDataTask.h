#pragma once

#include "platform/net/URLSessionTask.h"

#include <functional>
#include <memory>
#include <optional>

namespace platform {

// Loads into memory: the body goes to the delegate as it comes, or whole to the completion
// function. With a completion function the delegate hears no response, data or completion.
class URLSessionDataTask : public URLSessionTask {
public:
    // Body (nothing after a failure), response (when one came), error.
    using Completion = std::function<void(std::optional<Data>, std::shared_ptr<const URLResponse>, std::optional<Error>)>;

protected:
    friend class URLSession;
    URLSessionDataTask(const std::shared_ptr<URLSession>&, std::uint64_t taskIdentifier, URLRequest, Completion);

    void configureTransfer(TransferParameters&) override;
    void didReceiveResponse(std::optional<std::int64_t>) override;
    void didReceiveData(Data) override;
    void didProgress(const TransferProgress&) override;
    void didReceiveWholeBody(Data) override;
    void deliverCompletion(Data body, std::int64_t fileSize) override;

private:
    Completion m_completion;
    Data m_wholeBody;
};

} // namespace platform
