/*
 * Answers what a share sheet asks about one page from the optional address and title kept at
 * construction, with a fallback of its own for each missing part.
 */
#include "ui/shell/WebActivityItemSource.h"

#include "platform/ui/TypeIdentifier.h"

namespace vu {

WebActivityItemSource::WebActivityItemSource(std::optional<platform::URL> url, std::optional<std::string> title)
    : m_url(std::move(url))
    , m_title(std::move(title))
{
}

platform::URL WebActivityItemSource::placeholderItem() const
{
    return m_url ? *m_url : *platform::URL::create("about:blank");
}

std::optional<platform::URL> WebActivityItemSource::item() const
{
    return m_url;
}

std::string WebActivityItemSource::dataTypeIdentifier() const
{
    // Without an address the type is the plain URL one, since isFileURL() is asked only after the
    // check.
    return std::string(m_url && m_url->isFileURL() ? platform::kTypeFileURL : platform::kTypeURL);
}

std::string WebActivityItemSource::subject() const
{
    if (m_title)
        return *m_title;
    return m_url ? m_url->absoluteString() : std::string();
}

LinkMetadata WebActivityItemSource::linkMetadata() const
{
    return { m_url, m_url, m_title };
}

} // namespace vu
