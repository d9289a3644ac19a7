#pragma once

#include "screens/filters/FilterEngineView.h"

namespace vu {

// The rules of one URL rewrite rule set in the collection editor; every change is written into
// the set at once.
class URLRewritesRules final : public FilterEngineView {
public:
    static constexpr std::string_view kExportFallbackName = "URLMapping";

    URLRewritesRules(User& user, int index)
        : FilterEngineView(user)
        , m_index(index)
    {
    }

    int index() const { return m_index; }
    // The set's "rules"; empty when the set is gone or holds none.
    platform::Array rules() const;
    void setRules(platform::Array);
    // "title" made safe for a file name (or "URLMapping"), then ".plist".
    static std::string exportFileName(const platform::Dictionary& set);

    int count() const override;
    std::optional<platform::Dictionary> item(int index) const override;
    void moveItem(int from, int to) override;
    void removeItem(int index) override;
    void replaceItem(int index, const platform::Dictionary&, bool notifyRemoval, bool backup) override;
    bool showsEnabledSwitch() const override { return false; }
    std::optional<std::string> title() const override;
    std::shared_ptr<CollectionCell> makeCell(const platform::Dictionary&, int row) override;
    using ItemsCollection::addActions;
    std::vector<platform::Dictionary> addActions(std::optional<std::string_view>, std::optional<int>) const override;
    using ItemsCollection::performAddAction;
    void performAddAction(std::optional<int>, const platform::Dictionary&, AddActionCompletion) override;
    void performAddAction(std::optional<int>, const platform::Dictionary&, const platform::PopoverSource& sender,
        platform::ViewController* presenter, AddActionCompletion) override;

private:
    void exportRuleSet(platform::View* sender, platform::ViewController* presenter);

    int m_index;
};

} // namespace vu
