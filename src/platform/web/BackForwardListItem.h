#pragma once

#include "platform/foundation/URL.h"

#include <cstdint>
#include <string>

namespace platform {

// A number that grows with every change of any web view's history in the process, so that a
// reader who kept the revision of a list knows, without reading it, whether it changed since.
std::uint64_t nextHistoryRevision();

// One page of a web view's history.
class BackForwardListItem {
public:
    BackForwardListItem(URL url, URL initialURL, std::string title)
        : m_url(std::move(url))
        , m_initialURL(std::move(initialURL))
        , m_title(std::move(title))
        , m_revision(nextHistoryRevision())
    {
    }

    // Where the page ended up, after redirects.
    const URL& url() const { return m_url; }
    // What was asked for.
    const URL& initialURL() const { return m_initialURL; }
    const std::string& title() const { return m_title; }
    void setTitle(std::string title)
    {
        m_title = std::move(title);
        m_revision = nextHistoryRevision();
    }
    std::uint64_t revision() const { return m_revision; }

private:
    URL m_url;
    URL m_initialURL;
    std::string m_title;
    std::uint64_t m_revision;
};

} // namespace platform
