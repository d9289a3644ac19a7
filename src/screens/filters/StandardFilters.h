#pragma once

#include "screens/filters/FilterEngineView.h"

#include <utility>

namespace vu {

// The subscribed filter lists in the collection editor, one row per source address: the records
// an import split by kind or size share their address and are shown, switched, edited and
// removed together. Offers the catalogue of standard lists, subscribing by address, two pages of
// filter-list projects and updating a list.
class StandardFilters final : public FilterEngineView {
public:
    static constexpr std::string_view kEasyListPage = "https://easylist.to/";
    static constexpr std::string_view kAdblockPlusListsPage = "https://adblockplus.org/subscriptions";

    using FilterEngineView::FilterEngineView;

    // The distinct addresses in order of first occurrence, and every record's address.
    std::pair<std::vector<std::string>, std::vector<std::string>> listURLs() const;
    // "News (Resources), 2/3" becomes "News": the kind suffix and the part numbering go.
    static std::string cleanedTitle(std::string_view);
    void loadFilterList(const platform::URL&, std::optional<std::string> title, std::string pattern,
        platform::ViewController* presenter, AddActionCompletion);

    int count() const override;
    std::optional<platform::Dictionary> item(int index) const override;
    void moveItem(int from, int to) override;
    void removeItem(int index) override;
    void replaceItem(int index, const platform::Dictionary&, bool notifyRemoval, bool backup) override;
    void setEnabled(int index, bool all, bool enabled) override;
    std::shared_ptr<CollectionCell> makeCell(const platform::Dictionary&, int row) override;
    // The item editor's read-only texts: "lastUpdate" and "numberFilters".
    std::optional<std::string> footerText(std::string_view key, std::optional<int> index) const override;
    using ItemsCollection::addActions;
    std::vector<platform::Dictionary> addActions(std::optional<std::string_view>, std::optional<int>) const override;
    using ItemsCollection::performAddAction;
    void performAddAction(std::optional<int>, const platform::Dictionary&, AddActionCompletion) override;
    void performAddAction(std::optional<int>, const platform::Dictionary&, const platform::PopoverSource& sender,
        platform::ViewController* presenter, AddActionCompletion) override;

private:
    // Positions in the engine's lists of the records of a row.
    std::vector<int> recordsOfRow(int row) const;
    void resetProceduralFilters();
};

} // namespace vu
