// Search of the list screens: which stored rows are shown, and keeping that list current.

#include "ui/tables/TableViewController.h"

#include "platform/foundation/UnicodeText.h"
#include "platform/runloop/RunLoop.h"
#include "ui/tables/TableViewCell.h"

namespace vu {

namespace {

// refreshSearch waits this long before it filters again, so a burst of changes to the rows costs
// one filter run.
constexpr std::chrono::seconds kSearchRefreshDelay { 1 };
// While this time runs, the search bar opened by startSearch stays in view even if the list
// scrolls.
constexpr std::chrono::seconds kSearchBarPinDuration { 1 };

} // namespace

void TableViewController::installSearchController()
{
    m_searchController = std::make_shared<platform::SearchController>();
    m_searchController->setDelegate(this);
    m_searchController->setSearchResultsUpdater(this);
    m_searchController->setObscuresBackgroundDuringPresentation(false);
    m_searchController->setHidesNavigationBarDuringPresentation(false);
    auto& traits = m_searchController->searchBar().traits();
    traits.autocapitalizationType = platform::TextAutocapitalizationType::None;
    traits.autocorrectionType = platform::TextAutocorrectionType::No;
    navigationItem().setSearchController(m_searchController);
    navigationItem().setPreferredSearchBarPlacement(platform::NavigationItem::SearchBarPlacement::Stacked);
}

// A row without a cell doesn't match. The index path goes unused here, and the text arrives in
// lower case because applySearchFilter converts it first.
bool TableViewController::matchesSearch(std::string_view text, IndexPath, TableViewCell* cell)
{
    return cell && cell->matchesSearch(text);
}

void TableViewController::applySearchFilter(std::string_view text)
{
    auto lower = platform::lowercased(text);
    std::vector<DisplayedSections::Listed> filtered;
    // Each entry keeps the section's own number and the original row numbers, so results still
    // point into m_sections. If rows 1 and 3 of section 2 match, the entry is { 2, { 1, 3 } }.
    // Empty text lists every row without asking the hook.
    for (int section = 0; section < static_cast<int>(m_sections.size()); ++section) {
        DisplayedSections::Listed listed { section, {} };
        int count = static_cast<int>(m_sections[section].cells.size());
        for (int row = 0; row < count; ++row) {
            // The hook may look at other rows, never change them; read the cell afresh each time.
            if (lower.empty() || matchesSearch(lower, { section, row }, m_sections[section].cells[row].get()))
                listed.rows.push_back(row);
        }
        if (!listed.rows.empty() || m_searchKeepsEmptySections)
            filtered.push_back(std::move(listed));
    }
    // The new filter has to be in place before the reload, which reads the rows again. The
    // keyboard selection is checked last, against the list as it now stands.
    m_displayed.setFilteredSections(std::move(filtered));
    tableView().reloadData();
    dropStaleKeyboardSelection();
}

void TableViewController::startSearch(std::string text)
{
    if (!m_searchController)
        return;
    navigationItem().setHidesSearchBarWhenScrolling(false);
    m_searchController->setActive(true);
    m_searchController->searchBar().setText(text);
    // Presenting the controller filters with empty text (see willPresentSearchController), so the
    // filter for the given text comes after activation.
    applySearchFilter(text);
    std::weak_ptr<platform::Responder> weakThis = weak_from_this();
    m_searchBarTimer = platform::RunLoop::main().scheduleTimer(kSearchBarPinDuration, [weakThis] {
        if (auto screen = std::static_pointer_cast<TableViewController>(weakThis.lock()))
            screen->navigationItem().setHidesSearchBarWhenScrolling(true);
    });
}

// Filters again after rows have changed during a search. Without a filter, a search controller or
// any text in the bar there is nothing to redo.
void TableViewController::refreshSearch(bool fireNow)
{
    if (!m_displayed.isFiltered() || !m_searchController)
        return;
    auto text = m_searchController->searchBar().text();
    if (!text || text->empty())
        return;
    // A pending run already covers this call. With `fireNow` it is dropped and done at once
    // instead. Calls at 0, 0.3 and 0.8 seconds without `fireNow` give one run, at 1 second.
    if (m_searchUpdateTimer) {
        if (fireNow) {
            m_searchUpdateTimer.reset();
            applySearchFilter(*text);
        }
        return;
    }
    std::weak_ptr<platform::Responder> weakThis = weak_from_this();
    m_searchUpdateTimer = platform::RunLoop::main().scheduleTimer(kSearchRefreshDelay, [weakThis, text = *text] {
        auto screen = std::static_pointer_cast<TableViewController>(weakThis.lock());
        if (!screen)
            return;
        // Cleared before filtering, since a timer left in the field would make later calls think a
        // run is still pending.
        screen->m_searchUpdateTimer.reset();
        screen->applySearchFilter(text);
    });
}

// Flattens the filter in section order: { 0, { 2 } } and { 2, { 1, 3 } } give (0, 2), (2, 1), (2,
// 3). Having no filter and having a filter without hits both return nullopt, so a caller can't
// tell them apart.
std::optional<std::vector<platform::IndexPath>> TableViewController::searchResultIndexPaths() const
{
    auto& filtered = m_displayed.filteredSections();
    if (!filtered)
        return std::nullopt;
    std::vector<IndexPath> found;
    for (auto& listed : *filtered) {
        for (int row : listed.rows)
            found.push_back({ listed.section, row });
    }
    if (found.empty())
        return std::nullopt;
    return found;
}

void TableViewController::willPresentSearchController(platform::SearchController&) { applySearchFilter(""); }

void TableViewController::updateSearchResults(platform::SearchController& controller)
{
    applySearchFilter(controller.searchBar().text().value_or(""));
}

// nullopt removes the filter altogether, unlike an empty vector, which is a filter that lists
// nothing.
void TableViewController::willDismissSearchController(platform::SearchController&)
{
    m_displayed.setFilteredSections(std::nullopt);
    tableView().reloadData();
    dropStaleKeyboardSelection();
}

} // namespace vu
