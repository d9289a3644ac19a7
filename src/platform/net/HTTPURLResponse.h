#pragma once

#include "platform/net/HTTPHeaderFields.h"
#include "platform/net/URLResponse.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform {

class HTTPURLResponse final : public URLResponse {
public:
    // MIME type, text encoding and expected length come from "Content-Type" and
    // "Content-Length".
    HTTPURLResponse(URL, int statusCode, HTTPHeaderFields headerFields);

    int statusCode() const { return m_statusCode; }
    const HTTPHeaderFields& allHeaderFields() const { return m_headerFields; }
    std::optional<std::string> valueForHTTPHeaderField(std::string_view field) const { return m_headerFields.value(field); }

    std::string suggestedFilename() const override;
    const HTTPURLResponse* httpResponse() const override { return this; }

    // "not found" for 404: the reason phrase in lower case, as the system words it.
    static std::string localizedStringForStatusCode(int statusCode);

private:
    int m_statusCode;
    HTTPHeaderFields m_headerFields;
};

} // namespace platform
