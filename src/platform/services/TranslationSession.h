#pragma once

#include "platform/foundation/Error.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// One batch translation between two languages on the device. Responses come one by one on
// the main run loop, not necessarily in request order, and the completion comes last.
class TranslationSession {
public:
    // The domain of the errors a session ends with.
    static constexpr const char* kErrorDomain = "Translation";

    // Languages as identifiers ("en", "pt-BR").
    struct Configuration {
        std::string source;
        std::string target;
    };
    struct Request {
        std::string sourceText;
        // Travels with the request and comes back with its response.
        std::optional<std::string> clientIdentifier;
    };
    struct Response {
        std::string sourceText;
        std::string targetText;
        std::optional<std::string> clientIdentifier;
    };
    using ResponseHandler = std::function<void(const Response&)>;
    // An error when the session failed; the responses delivered before it stand.
    using CompletionHandler = std::function<void(std::optional<Error>)>;

    virtual ~TranslationSession() = default;

    const Configuration& configuration() const { return m_configuration; }

    // Starts the batch and returns at once. Destroying the session stops further deliveries;
    // it may be destroyed from inside its own handlers, so implementations touch nothing of
    // the session after calling one.
    virtual void translations(std::vector<Request>, ResponseHandler, CompletionHandler) = 0;

protected:
    explicit TranslationSession(Configuration configuration)
        : m_configuration(std::move(configuration))
    {
    }

private:
    Configuration m_configuration;
};

} // namespace platform
