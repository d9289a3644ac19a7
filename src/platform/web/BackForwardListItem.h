#pragma once

#include "platform/foundation/URL.h"

#include <string>

namespace platform {

// One page of a web view's history.
class BackForwardListItem {
public:
    BackForwardListItem(URL url, URL initialURL, std::string title)
        : m_url(std::move(url))
        , m_initialURL(std::move(initialURL))
        , m_title(std::move(title))
    {
    }

    // Where the page ended up, after redirects.
    const URL& url() const { return m_url; }
    // What was asked for.
    const URL& initialURL() const { return m_initialURL; }
    const std::string& title() const { return m_title; }
    void setTitle(std::string title) { m_title = std::move(title); }

private:
    URL m_url;
    URL m_initialURL;
    std::string m_title;
};

} // namespace platform
