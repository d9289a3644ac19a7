#pragma once

#include "platform/web/FindConfiguration.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class WebView;

// The find bar of a web view: the text looked for, whether the bar shows, the match the page
// highlights and how many there are. The presenter shows the bar; stepping asks the web view to
// find the next match, which the page brings into view. Main loop only.
class FindInteraction {
public:
    // The words the bar shows: the highlighted match's position among the matches ("3 of 30"; the
    // count of a page with more than the engine counts ends in "+"), and that there is none. The
    // app gives its interface texts; without them (empty functions) the words are English.
    struct MatchWording {
        std::function<std::string(const std::string& position, const std::string& count)> position;
        std::function<std::string()> notFound;
    };
    static void setMatchWording(MatchWording);

    explicit FindInteraction(WebView& webView)
        : m_webView(webView)
    {
    }

    const std::string& searchText() const { return m_searchText; }
    // A new text starts a new search: no match is highlighted until the next step.
    void setSearchText(std::string);
    bool isFindNavigatorVisible() const { return m_isVisible; }
    // The web view tells its presenter, which shows or hides the bar.
    void presentFindNavigator() { setVisible(true); }
    void dismissFindNavigator() { setVisible(false); }
    // The position of the highlighted match among the page's matches, 0 for the first, as the
    // page tells it with its answer to a step; where it cannot, counted by the steps from the
    // first match, or the last for a first step backwards. Nothing before a step found one.
    std::optional<int> highlightedResultIndex() const { return m_highlightedResultIndex; }
    // How many matches the page holds, once a step's answer counted them.
    std::optional<std::size_t> matchCount() const { return m_matchCount; }
    // What the bar says of the matches ("3 of 30", "Not found"); nothing before the first answer.
    std::optional<std::string> matchPositionText() const;
    void findNext();
    void findPrevious();

private:
    void step(bool backwards);
    void setVisible(bool);
    void takeAnswer(const std::string& searched, bool backwards, const FindResult&);
    // The match a step stands on when the page does not say: the next or previous one round the
    // matches counted, the first or the last for the search's first step.
    int steppedIndex(bool backwards) const;

    WebView& m_webView;

    std::string m_searchText;
    bool m_isVisible { false };
    std::optional<int> m_highlightedResultIndex;
    std::optional<std::size_t> m_matchCount;
    bool m_hasMoreMatches { false };
    bool m_hasAnswer { false };
    // Answers of the page that come after the interaction went find nothing.
    std::shared_ptr<FindInteraction*> m_anchor { std::make_shared<FindInteraction*>(this) };
};

} // namespace platform
