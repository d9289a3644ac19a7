#pragma once

#include "platform/foundation/URL.h"
#include "platform/net/URLRequest.h"

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// Scheme, host and port of a document, as the engine reports a frame's origin.
struct SecurityOrigin {
    std::string protocol;
    std::string host;
    int port { 0 };

    static SecurityOrigin fromURL(const URL& url)
    {
        return { url.scheme().value_or(""), url.host().value_or(""), url.port().value_or(0) };
    }
    bool operator==(const SecurityOrigin&) const = default;
};

// A frame of a page at the moment of an event: whether it is the main frame, the request
// of its document and its origin. The engine's id of the frame when it is known; a script
// for a sub-frame without one runs in the first frame whose document has the request's address.
struct FrameInfo {
    bool isMainFrame { true };
    URLRequest request;
    SecurityOrigin securityOrigin;
    std::optional<std::uint64_t> frameID;

    static FrameInfo mainFrame(const URL& documentURL)
    {
        return { true, URLRequest(documentURL), SecurityOrigin::fromURL(documentURL), std::nullopt };
    }
};

} // namespace platform
