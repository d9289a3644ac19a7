#include "platform/web/FindInteraction.h"

#include "platform/web/WebView.h"

#include <algorithm>

namespace platform {

namespace {

    FindInteraction::MatchWording& installedWording()
    {
        static FindInteraction::MatchWording s_wording;
        return s_wording;
    }

} // namespace

void FindInteraction::setMatchWording(MatchWording wording) { installedWording() = std::move(wording); }

std::optional<std::string> FindInteraction::matchPositionText() const
{
    if (!m_hasAnswer || m_searchText.empty())
        return std::nullopt;
    const auto& wording = installedWording();
    if (!m_highlightedResultIndex)
        return wording.notFound ? wording.notFound() : std::string("Not found");
    auto position = std::to_string(*m_highlightedResultIndex + 1);
    auto count = m_matchCount ? std::to_string(*m_matchCount) + (m_hasMoreMatches ? "+" : "") : std::string("?");
    return wording.position ? wording.position(position, count) : position + " of " + count;
}

void FindInteraction::setSearchText(std::string text)
{
    if (text == m_searchText)
        return;
    m_searchText = std::move(text);
    m_highlightedResultIndex.reset();
    m_matchCount.reset();
    m_hasMoreMatches = false;
    m_hasAnswer = false;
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
    // The index moves at once, and goes round the matches as the engine's search does; the page's
    // answer says whether anything matched, and how many.
    int next = m_highlightedResultIndex.value_or(-1) + (backwards ? -1 : 1);
    if (m_matchCount && *m_matchCount > 0 && !m_hasMoreMatches)
        next = (next + static_cast<int>(*m_matchCount)) % static_cast<int>(*m_matchCount);
    m_highlightedResultIndex = std::max(next, 0);
    m_webView.notifyChange(kViewChangeValue);
    auto searched = m_searchText;
    std::weak_ptr<FindInteraction*> weak = m_anchor;
    m_webView.find(m_searchText, FindConfiguration { .backwards = backwards }, [weak, searched](FindResult result) {
        if (auto anchor = weak.lock())
            (*anchor)->takeAnswer(searched, result);
    });
}

void FindInteraction::takeAnswer(const std::string& searched, const FindResult& result)
{
    if (searched != m_searchText)
        return;
    m_hasAnswer = true;
    if (!result.matchFound) {
        m_highlightedResultIndex.reset();
        m_matchCount = 0;
    } else if (result.matchCount) {
        m_matchCount = result.matchCount;
        m_hasMoreMatches = result.hasMoreMatches;
    }
    m_webView.notifyChange(kViewChangeValue);
}

} // namespace platform
