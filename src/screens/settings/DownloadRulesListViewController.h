#pragma once

#include "ui/tables/TableViewController.h"

#include <optional>
#include <string>

namespace vu {

// The user's download rules ("downloadsSmartFolderRules") by title: a tap opens a rule in the
// rule editor, a swipe deletes it, and the add button and row make a new one. Rows find their
// rule by its "id" when they are used, so a list changed meanwhile elsewhere never makes them act
// on another rule.
class DownloadRulesListViewController : public TableViewController {
public:
    static constexpr double kPreferredWidth = 380;

    explicit DownloadRulesListViewController(User&);

    virtual void addAction();

protected:
    void configure() override;
    void buildSections() override;
    std::optional<BarItems> rightBarItems() override;

private:
    // Gives each rule without an "id" a new one and stores the list when it did, so that two
    // such rules are told apart.
    void identifyRules();
    void openRule(const std::string& id);
    void deleteRule(const std::string& id);
    void pushEditor(std::optional<std::size_t> index);

    std::shared_ptr<platform::BarButtonItem> m_addItem;
};

} // namespace vu
