#pragma once

#include "platform/foundation/URL.h"
#include "platform/net/URLRequest.h"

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
// of its document and its origin.
struct FrameInfo {
    bool isMainFrame { true };
    URLRequest request;
    SecurityOrigin securityOrigin;

    static FrameInfo mainFrame(const URL& documentURL)
    {
        return { true, URLRequest(documentURL), SecurityOrigin::fromURL(documentURL) };
    }
};

} // namespace platform
