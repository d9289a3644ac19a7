#pragma once

#include <memory>
#include <optional>
#include <string>

namespace platform {

class WebView;

// The find bar of a web view: the text looked for, whether the bar shows, and the match the
// page highlights. The presenter shows the bar; stepping asks the web view to find the next
// match. Main loop only.
class FindInteraction {
public:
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
    // The position of the highlighted match, counted from the first step of this search;
    // nothing before a step found one.
    std::optional<int> highlightedResultIndex() const { return m_highlightedResultIndex; }
    void findNext();
    void findPrevious();

private:
    void step(bool backwards);
    void setVisible(bool);

    WebView& m_webView;
    std::string m_searchText;
    bool m_isVisible { false };
    std::optional<int> m_highlightedResultIndex;
    // Answers of the page that come after the interaction went find nothing.
    std::shared_ptr<FindInteraction*> m_anchor { std::make_shared<FindInteraction*>(this) };
};

} // namespace platform
