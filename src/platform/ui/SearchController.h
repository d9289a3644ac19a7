/*
 * Declares a search controller and the two interfaces it reports to. The controller shares
 * ownership of its bar and of the optional results controller, while the bar points back to it
 * with a raw pointer. The delegate hears of the search starting and ending; the updater is asked
 * for results on activation and after user edits.
 */
#pragma once

#include "platform/ui/SearchBar.h"
#include "platform/ui/ViewController.h"

namespace platform {

class SearchController;

// The "will" calls arrive before isActive() changes and the "did" calls after. On dismissal the
// bar's text is still there in the first call and gone in the second.
class SearchControllerDelegate {
public:
    virtual ~SearchControllerDelegate() = default;
    virtual void willPresentSearchController(SearchController&) { }
    virtual void didPresentSearchController(SearchController&) { }
    virtual void willDismissSearchController(SearchController&) { }
    virtual void didDismissSearchController(SearchController&) { }
};

// Implementers read the current text from the controller's search bar, as the call does not carry
// it.
class SearchResultsUpdating {
public:
    virtual ~SearchResultsUpdating() = default;
    virtual void updateSearchResults(SearchController&) = 0;
};

// A search bar that a screen shows in its navigation item, and the state of the search.
class SearchController : public ViewController {
public:
    explicit SearchController(std::shared_ptr<ViewController> searchResultsController = nullptr);

    SearchBar& searchBar() { return *m_searchBar; }
    ViewController* searchResultsController() const { return m_searchResultsController.get(); }
    bool isActive() const { return m_active; }
    // Activating tells the delegate and asks for results; deactivating clears the text.
    void setActive(bool);
    SearchControllerDelegate* delegate() const { return m_delegate; }
    // The delegate is not owned, so it must outlive its use here or be reset to nullptr.
    void setDelegate(SearchControllerDelegate* delegate) { m_delegate = delegate; }
    SearchResultsUpdating* searchResultsUpdater() const { return m_updater; }
    // Not owned either. Setting an updater during an active search does not ask it for results;
    // the next edit does.
    void setSearchResultsUpdater(SearchResultsUpdating* updater) { m_updater = updater; }
    bool obscuresBackgroundDuringPresentation() const { return m_obscuresBackground; }
    void setObscuresBackgroundDuringPresentation(bool obscures) { m_obscuresBackground = obscures; }
    bool hidesNavigationBarDuringPresentation() const { return m_hidesNavigationBar; }
    void setHidesNavigationBarDuringPresentation(bool hides) { m_hidesNavigationBar = hides; }

private:
    // Lets the bar call updateResults() after an edit, which is not open to other callers.
    friend class SearchBar;
    void updateResults();

    std::shared_ptr<SearchBar> m_searchBar;
    std::shared_ptr<ViewController> m_searchResultsController;
    SearchControllerDelegate* m_delegate { nullptr };
    SearchResultsUpdating* m_updater { nullptr };
    bool m_active { false };
    bool m_obscuresBackground { true };
    bool m_hidesNavigationBar { true };
};

} // namespace platform
