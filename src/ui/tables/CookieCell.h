#pragma once

#include "platform/foundation/Date.h"
#include "ui/tables/TableViewCell.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class Button;
}

namespace vu {

// A row of the website-data screen: a cookie's name, a detail line, its expiry (or the mark of a
// session cookie) and a filter button. Choosing the row does nothing by itself.
class CookieCell : public TableViewCell {
public:
    using FilterHandler = std::function<void()>;

    static std::shared_ptr<TableViewCell> make(std::string name, std::string detail, std::optional<platform::Date> expires, FilterHandler);
    static std::shared_ptr<platform::View> instantiateNib();

    platform::Label* detail() const { return m_detail.lock().get(); }
    platform::Label* dateLabel() const { return m_dateLabel.lock().get(); }
    platform::Button* filterButton() const { return m_filterButton.lock().get(); }

    void releaseHandlers() override;

private:
    std::weak_ptr<platform::Label> m_detail;
    std::weak_ptr<platform::Label> m_dateLabel;
    std::weak_ptr<platform::Button> m_filterButton;
    FilterHandler m_filterHandler;
};

} // namespace vu
