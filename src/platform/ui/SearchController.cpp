/*
 * Connects a search bar with its controller: what the user does in the bar activates or ends the
 * search, and the controller informs its delegate and updater. A bar without a controller still
 * edits its text.
 */
#include "platform/ui/SearchController.h"

namespace platform {

SearchController::SearchController(std::shared_ptr<ViewController> searchResultsController)
    : m_searchBar(std::make_shared<SearchBar>())
    , m_searchResultsController(std::move(searchResultsController))
{
    m_searchBar->m_controller = this;
}

void SearchController::setActive(bool active)
{
    if (active == m_active)
        return;
    if (active) {
        if (m_delegate)
            m_delegate->willPresentSearchController(*this);
        m_active = true;
        updateResults();
        if (m_delegate)
            m_delegate->didPresentSearchController(*this);
        return;
    }
    if (m_delegate)
        m_delegate->willDismissSearchController(*this);
    m_active = false;
    // Clearing through setText does not ask for results, so the updater is not called on
    // dismissal.
    m_searchBar->setText(std::nullopt);
    if (m_delegate)
        m_delegate->didDismissSearchController(*this);
}

void SearchController::updateResults()
{
    if (m_updater)
        m_updater->updateSearchResults(*this);
}

void SearchBar::userBeginEditing()
{
    if (m_controller)
        m_controller->setActive(true);
}

void SearchBar::userType(std::string_view text)
{
    userSetText(m_text.value_or("") + std::string(text));
}

void SearchBar::userSetText(std::string text)
{
    // Activation comes before the new text is stored, so the first typed character asks for
    // results twice: with the old text, then with the new.
    userBeginEditing();
    setText(std::move(text));
    if (m_controller)
        m_controller->updateResults();
}

void SearchBar::userCancel()
{
    if (m_controller)
        m_controller->setActive(false);
    else
        setText(std::nullopt);
}

} // namespace platform
