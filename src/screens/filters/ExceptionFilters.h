/*
 * Declares the editor's view of the exception groups, one row for each group. It adds no data of
 * its own: the inherited constructor takes the user, and the methods work on that user's engine.
 */
#pragma once

#include "screens/filters/FilterEngineView.h"

namespace vu {

// The user's exception groups in the collection editor.
class ExceptionFilters final : public FilterEngineView {
public:
    using FilterEngineView::FilterEngineView;

    int count() const override;
    std::optional<platform::Dictionary> item(int index) const override;
    void moveItem(int from, int to) override;
    void removeItem(int index) override;
    // Both flags belong to the shared interface; this view ignores them.
    void replaceItem(int index, const platform::Dictionary&, bool notifyRemoval, bool backup) override;
    void setEnabled(int index, bool all, bool enabled) override;
    std::shared_ptr<CollectionCell> makeCell(const platform::Dictionary&, int row) override;
    using ItemsCollection::addActions;
    std::vector<platform::Dictionary> addActions(std::optional<std::string_view>, std::optional<int>) const override;
    using ItemsCollection::performAddAction;
    // Ignores the row and the action, and adds a group.
    void performAddAction(std::optional<int>, const platform::Dictionary&, AddActionCompletion) override;
};

} // namespace vu
