#pragma once

#include "ui/tables/TableViewCell.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vu {

// A row that chooses several of fixed values, kept as the chosen indexes in the order they were
// chosen; it shows their count. The settings' multiple-choice rows use it.
class MultiPopupCell : public TableViewCell {
public:
    using ResultHandler = std::function<void(const std::vector<int>& indexes)>;

    static std::shared_ptr<TableViewCell> make(std::string title, std::vector<std::string> values, std::vector<int> selectedIndexes,
        ResultHandler);
    static std::shared_ptr<platform::View> instantiateNib();

    platform::Label* detailLabel() const { return m_detailLabel.lock().get(); }
    const std::vector<int>& selectedIndexes() const { return m_selectedIndexes; }

    void releaseHandlers() override;
    void select(TableViewController&, bool editing) override;

private:
    void updateDetail();

    std::weak_ptr<platform::Label> m_detailLabel;
    ResultHandler m_resultHandler;
    std::vector<std::string> m_values;
    std::vector<int> m_selectedIndexes;
};

} // namespace vu
