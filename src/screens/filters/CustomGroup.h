#pragma once

#include "screens/filters/FilterEngineView.h"

namespace vu {

// The filter records of one filter group in the collection editor.
class CustomGroup final : public FilterEngineView {
public:
    CustomGroup(User& user, int index)
        : FilterEngineView(user)
        , m_index(index)
    {
    }

    int index() const { return m_index; }

    int count() const override;
    std::optional<platform::Dictionary> item(int index) const override;
    void moveItem(int from, int to) override;
    void removeItem(int index) override;
    void replaceItem(int index, const platform::Dictionary&, bool notifyRemoval, bool backup) override;
    void setEnabled(int index, bool all, bool enabled) override;
    std::optional<std::string> title() const override;
    std::shared_ptr<CollectionCell> makeCell(const platform::Dictionary&, int row) override;
    std::optional<std::string> itemProblem(const platform::Dictionary&) const override;
    using ItemsCollection::addActions;
    std::vector<platform::Dictionary> addActions(std::optional<std::string_view>, std::optional<int>) const override;
    using ItemsCollection::performAddAction;
    void performAddAction(std::optional<int>, const platform::Dictionary&, AddActionCompletion) override;
    void performAddAction(std::optional<int>, const platform::Dictionary&, const platform::PopoverSource& sender,
        platform::ViewController* presenter, AddActionCompletion) override;

    // The addresses the current page loaded from other sites, offered in a menu at the sender;
    // the one chosen becomes a filter of the group.
    void showPageResources(const platform::PopoverSource& sender, platform::ViewController* presenter, AddActionCompletion);

private:
    int m_index;
};

} // namespace vu
