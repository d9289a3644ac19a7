#pragma once

#include "ui/tables/TableViewController.h"

namespace vu {

// The visibility rules of one start-page group as a compact list: the switch that turns them
// on, whether all or one must match, one row per rule and the button that adds a rule. Every
// change is written into the start page at once, with a backup.
class QuickstarterGroupPopupController final : public TableViewController {
public:
    QuickstarterGroupPopupController(User&, int groupIndex);

    // Wide enough for a date rule's row: its title and two dates with their times.
    static constexpr double kPreferredWidth = 480;

    int groupIdx() const { return m_groupIdx; }

    // The rule the add menu makes for a choice: 0 date, 1 time, 2 weekdays, 3 months, 4 location.
    static platform::Dictionary makeRule(int kind, const class Quickstarter&);
    // The location row's detail: "48.500,11.250 (< 500)".
    static std::string locationDetail(const platform::Dictionary& rule);

protected:
    void configure() override;
    void buildSections() override;

private:
    // Stores the edited filters record (and the rules when given) into the group.
    void save(platform::Dictionary filters, std::optional<platform::Array> rules);
    void showMap(int ruleIndex);
    void showAddMenu(platform::Button&);

    int m_groupIdx { 0 };
};

} // namespace vu
