#include "platform/web/FindInteraction.h"

#include "platform/web/WebView.h"

#include <algorithm>

namespace platform {

void FindInteraction::setSearchText(std::string text)
{
    if (text == m_searchText)
        return;
    m_searchText = std::move(text);
    m_highlightedResultIndex.reset();
    m_webView.notifyChange(kViewChangeValue);
}

void FindInteraction::setVisible(bool isVisible)
{
    if (isVisible == m_isVisible)
        return;
    m_isVisible = isVisible;
    // Closing the bar ends the search: no highlight of it stays on the page.
    if (!isVisible)
        m_webView.finishFind();
    m_webView.notifyChange(kViewChangeValue);
}

void FindInteraction::findNext() { step(false); }

void FindInteraction::findPrevious() { step(true); }

void FindInteraction::step(bool backwards)
{
    if (m_searchText.empty())
        return;
    // The index moves at once; the page's answer only says whether anything matched.
    int next = m_highlightedResultIndex.value_or(-1) + (backwards ? -1 : 1);
    m_highlightedResultIndex = std::max(next, 0);
    auto searched = m_searchText;
    std::weak_ptr<FindInteraction*> weak = m_anchor;
    m_webView.find(m_searchText, FindConfiguration { .backwards = backwards }, [weak, searched](FindResult result) {
        auto anchor = weak.lock();
        if (!anchor || result.matchFound || searched != (*anchor)->m_searchText)
            return;
        (*anchor)->m_highlightedResultIndex.reset();
    });
}

} // namespace platform
