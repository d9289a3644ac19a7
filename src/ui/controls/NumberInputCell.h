/*
 * Declares a table row that keeps its number twice, in m_value and as the label's text; the
 * private setValue writes both, so they stay equal.
 */
#pragma once

#include "ui/tables/TableViewCell.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vu {

// A row that shows a whole number and opens the keypad on it when selected.
class NumberInputCell : public TableViewCell {
public:
    using ResultHandler = std::function<void(std::int64_t)>;

    static std::shared_ptr<TableViewCell> make(const std::string& title, std::int64_t value, bool hasPlusMinusKey, ResultHandler);
    static std::shared_ptr<platform::View> instantiateNib();

    // Null once the label is gone; the pointer does not keep the label alive.
    platform::Label* valueLabel() const { return m_valueLabel.lock().get(); }
    std::int64_t value() const { return m_value; }

    void select(TableViewController&, bool editing) override;
    void releaseHandlers() override;

private:
    void setValue(std::int64_t);

    std::weak_ptr<platform::Label> m_valueLabel;
    ResultHandler m_resultHandler;
    // Handed to the keypad on selection; the row itself does not act on it.
    bool m_hasPlusMinusKey { false };
    std::int64_t m_value { 0 };
};

} // namespace vu
