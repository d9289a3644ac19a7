#pragma once

#include "ui/tables/TableViewController.h"

#include <functional>

namespace vu {

// The form of one start-page tile: its title, its address and its group. It edits a copy and
// writes it back when the screen goes, only when something changed; there is no Cancel.
class QuickstarterEditViewController final : public TableViewController {
public:
    QuickstarterEditViewController(User&, platform::Dictionary tile, int groupIndex, std::function<void()> finishedHandler);

    const platform::Dictionary& bookmark() const { return m_bookmark; }
    int groupIdx() const { return m_groupIdx; }
    int destinationGroupIdx() const { return m_destinationGroupIdx; }
    bool modified() const { return m_modified; }

    void viewWillDisappear(bool animated) override;

protected:
    void configure() override;
    void buildSections() override;

private:
    void setText(std::string_view key, const std::string& text);

    platform::Dictionary m_bookmark;
    int m_groupIdx { 0 };
    int m_destinationGroupIdx { 0 };
    std::function<void()> m_finishedHandler;
    bool m_modified { false };
};

} // namespace vu
