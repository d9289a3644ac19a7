/*
 * Keeps the state of a search in a page and turns the web view's answers into a highlighted
 * position and the text for it. A step sends the search text to the web view; the answer comes
 * back through takeAnswer, which updates index and count and then announces the change. Setting
 * another text clears that state, so answers to the earlier text no longer count.
 */
#include "platform/web/FindInteraction.h"

#include "platform/web/WebView.h"

#include <algorithm>

namespace platform {

namespace {

    // One wording serves all interactions; it is created empty on first use.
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
    // The index starts at 0 and the text at 1: index 2 of 30 matches gives "3 of 30", or "3 of
    // 30+" when there are more. An unknown count shows as "?".
    auto position = std::to_string(*m_highlightedResultIndex + 1);
    auto count = m_matchCount ? std::to_string(*m_matchCount) + (m_hasMoreMatches ? "+" : "") : std::string("?");
    return wording.position ? wording.position(position, count) : position + " of " + count;
}

void FindInteraction::setSearchText(std::string text)
{
    // Setting the same text again keeps the highlighted match and its count.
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
    auto searched = m_searchText;
    // The callback holds the anchor weakly, so an answer arriving after this object is destroyed
    // does nothing.
    std::weak_ptr<FindInteraction*> weak = m_anchor;
    m_webView.find(m_searchText, FindConfiguration { .backwards = backwards }, [weak, searched, backwards](FindResult result) {
        if (auto anchor = weak.lock())
            (*anchor)->takeAnswer(searched, backwards, result);
    });
}

int FindInteraction::steppedIndex(bool backwards) const
{
    std::optional<int> count;
    // Wrapping needs the exact count; with more matches than counted, the end is unknown.
    if (m_matchCount && *m_matchCount > 0 && !m_hasMoreMatches)
        count = static_cast<int>(*m_matchCount);
    if (!m_highlightedResultIndex)
        return backwards && count ? *count - 1 : 0;
    // With 5 matches, a step forward from index 4 gives 5 % 5 = 0, and one back from 0 gives (-1 +
    // 5) % 5 = 4. Without a count, a step back from 0 stays at 0.
    int next = *m_highlightedResultIndex + (backwards ? -1 : 1);
    if (count)
        next = (next + *count) % *count;
    return std::max(next, 0);
}

void FindInteraction::takeAnswer(const std::string& searched, bool backwards, const FindResult& result)
{
    // The text changed while the page was searching, so this answer belongs to an earlier search.
    if (searched != m_searchText)
        return;
    m_hasAnswer = true;
    if (!result.matchFound) {
        m_highlightedResultIndex.reset();
        m_matchCount = 0;
        m_webView.notifyChange(kViewChangeValue);
        return;
    }
    // An answer without a count keeps the earlier one. This comes before the index is worked out,
    // because both branches below read the count.
    if (result.matchCount) {
        m_matchCount = result.matchCount;
        m_hasMoreMatches = result.hasMoreMatches;
    }
    if (!result.matchIndex) {
        m_highlightedResultIndex = steppedIndex(backwards);
    } else {
        // Beyond the matches counted only where the engine stopped counting.
        auto index = *result.matchIndex;
        // With exactly 5 matches, a reported index of 7 becomes 4.
        if (m_matchCount && *m_matchCount > 0 && !m_hasMoreMatches)
            index = std::min(index, *m_matchCount - 1);
        m_highlightedResultIndex = static_cast<int>(index);
    }
    m_webView.notifyChange(kViewChangeValue);
}

} // namespace platform
