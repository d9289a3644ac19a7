/*
 * Holds the request setters that do more than assign, keeping the header fields and the two body
 * sources consistent.
 */
#include "platform/net/URLRequest.h"

namespace platform {

URLRequest::URLRequest(URL url, URLRequestCachePolicy cachePolicy, double timeoutInterval)
    : m_url(std::move(url))
    , m_timeoutInterval(timeoutInterval)
    , m_cachePolicy(cachePolicy)
{
}

void URLRequest::setValue(std::string_view value, std::string_view field)
{
    if (value.empty())
        m_headerFields.remove(field);
    else
        m_headerFields.set(field, value);
}

void URLRequest::setHTTPBody(std::optional<Data> body)
{
    // Passing nullopt clears only this source and leaves a body file in place; an empty Data still
    // counts as a body.
    m_httpBody = std::move(body);
    if (m_httpBody)
        m_httpBodyFile.reset();
}

void URLRequest::setHTTPBodyFile(std::optional<std::filesystem::path> file)
{
    m_httpBodyFile = std::move(file);
    if (m_httpBodyFile)
        m_httpBody.reset();
}

} // namespace platform
