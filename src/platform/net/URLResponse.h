#pragma once

#include "platform/foundation/URL.h"

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

class HTTPURLResponse;

// What the server said about the body before sending it.
class URLResponse {
public:
    URLResponse(URL, std::optional<std::string> mimeType, std::int64_t expectedContentLength,
        std::optional<std::string> textEncodingName);
    virtual ~URLResponse() = default;

    const URL& url() const { return m_url; }
    // Lower case, without parameters: "text/html".
    const std::optional<std::string>& mimeType() const { return m_mimeType; }
    // -1 when the length is not known.
    std::int64_t expectedContentLength() const { return m_expectedContentLength; }
    // The "charset" parameter of the content type, lower case: "utf-8".
    const std::optional<std::string>& textEncodingName() const { return m_textEncodingName; }
    // A file name for saving the body: the one the server suggests, else the last path
    // component of the address, else "Unknown".
    virtual std::string suggestedFilename() const;

    // The HTTP side of the response, or nullptr when it came over another protocol.
    virtual const HTTPURLResponse* httpResponse() const { return nullptr; }

private:
    URL m_url;
    std::optional<std::string> m_mimeType;
    std::int64_t m_expectedContentLength;
    std::optional<std::string> m_textEncodingName;
};

} // namespace platform
