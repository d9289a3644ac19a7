/*
 * Answers questions about a response's "Content-Disposition" header; the tests and the file name
 * all start from contentDisposition(), so a missing header gives false or nothing.
 */
#include "foundation/net/SuggestedFileName.h"

#include "foundation/net/ContentDisposition.h"
#include "platform/net/HTTPURLResponse.h"

namespace vu {

std::optional<std::string> contentDisposition(const platform::URLResponse& response)
{
    auto* http = response.httpResponse();
    if (!http)
        return std::nullopt;
    return http->valueForHTTPHeaderField("Content-Disposition");
}

bool contentDispositionContains(const platform::URLResponse& response, std::string_view word)
{
    auto header = contentDisposition(response);
    // Passes text, so this picks the overload for header text and does not call itself.
    return header && contentDispositionContains(*header, word);
}

bool isAttachment(const platform::URLResponse& response) { return contentDispositionContains(response, "attachment"); }

bool hasContentDispositionFilename(const platform::URLResponse& response)
{
    // Also true for "filename*=", which contains the word.
    return contentDispositionContains(response, "filename");
}

std::optional<std::string> contentDispositionFilename(const platform::URLResponse& response)
{
    auto header = contentDisposition(response);
    if (!header)
        return std::nullopt;
    return contentDispositionFilename(*header);
}

} // namespace vu
