#pragma once

#include "platform/ui/TextField.h"
#include "ui/tables/FilterOperatorCell.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vu {

// A rule-editor row with an operator popup and a text field; the text is reported when
// editing ends.
class FilterPopupTextfieldCell : public FilterOperatorCell, public platform::TextFieldDelegate {
public:
    using ResultHandler = std::function<void(int operatorIndex, const std::string& text)>;

    static std::shared_ptr<TableViewCell> makeCell(std::string label, std::vector<std::string> operatorValues, int operatorIndex,
        std::string text, ResultHandler);
    static std::shared_ptr<platform::View> instantiateNib();

    platform::TextField* textField() const { return m_textField.lock().get(); }

    void releaseHandlers() override;

    // TextFieldDelegate
    bool textFieldShouldReturn(platform::TextField&) override;
    void textFieldDidEndEditing(platform::TextField&) override;

protected:
    void reportOperatorChange() override;

private:
    std::weak_ptr<platform::TextField> m_textField;
    ResultHandler m_resultHandler;
};

} // namespace vu
