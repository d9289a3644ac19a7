#pragma once

#include "ui/tables/TableViewCell.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Button;
}

namespace vu {

// A title and a Delete button that opens a menu of deletion choices; reports the chosen entry.
class DeletePopupCell : public TableViewCell {
public:
    using ResultHandler = std::function<void(int index)>;

    // An entry without text cannot be chosen.
    static std::shared_ptr<TableViewCell> make(std::string title, std::vector<std::optional<std::string>> values, ResultHandler);
    static std::shared_ptr<platform::View> instantiateNib();

    platform::Button* deleteButton() const { return m_deleteButton.lock().get(); }

    void releaseHandlers() override;

private:
    void deleteAction(platform::Button&);

    std::weak_ptr<platform::Button> m_deleteButton;
    ResultHandler m_resultHandler;
    std::vector<std::optional<std::string>> m_values;
};

} // namespace vu
