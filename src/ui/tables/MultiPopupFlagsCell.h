#pragma once

#include "ui/tables/TableViewCell.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vu {

// A row that chooses several of fixed values, kept as a 64-bit set (value i is bit i), and
// shows them as a short summary ("Mo-We,Fr"). The start page's weekday and month rules use it.
class MultiPopupFlagsCell : public TableViewCell {
public:
    using ResultHandler = std::function<void(std::uint64_t flags)>;

    // `values` are text keys; the summary shows the first `shortSize` characters of each text.
    static std::shared_ptr<TableViewCell> make(
        std::string title, std::vector<std::string> values, std::uint64_t selectedFlags, int shortSize, ResultHandler);
    static std::shared_ptr<platform::View> instantiateNib();

    // The summary of the chosen values: runs of neighbours as "first-last", pairs as "a,b".
    static std::string summary(const std::vector<std::string>& shortTexts, std::uint64_t flags);

    platform::Label* detailLabel() const { return m_detailLabel.lock().get(); }
    std::uint64_t selectedFlags() const { return m_selectedFlags; }

    void releaseHandlers() override;
    void select(TableViewController&, bool editing) override;

private:
    void updateDetail();

    std::weak_ptr<platform::Label> m_detailLabel;
    ResultHandler m_resultHandler;
    std::vector<std::string> m_values;
    int m_shortSize { 2 };
    std::uint64_t m_selectedFlags { 0 };
};

} // namespace vu
