#pragma once

#include "ui/editors/CollectionCell.h"
#include "platform/ui/TextField.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vu {

// An editable text (a site pattern, a file type) beside a choice shown as the detail. Choosing
// the row opens the choices; both the end of editing and a choice report (chosen index, text).
class TextFieldPopupCell : public CollectionCell, public platform::TextFieldDelegate {
public:
    using ResultHandler = std::function<void(int selectedIndex, const std::string& text)>;

    // A plain collection cell when the description yields no such cell. An accessory kind from 0
    // to 7 installs that keyboard row (0 removes it); other kinds leave the field alone. A
    // value without title is a choice that cannot be chosen.
    static std::shared_ptr<CollectionCell> make(std::string text, std::optional<platform::KeyboardType>,
        int keyboardAttachment, std::vector<std::optional<std::string>> values, int selectedIndex, ResultHandler);
    static std::shared_ptr<platform::View> instantiateNib();

    platform::Label* detailLabel() const { return m_detailLabel.lock().get(); }
    platform::TextField* textField() const { return m_textField.lock().get(); }
    int selectedIndex() const { return m_selectedIndex; }

    void select(TableViewController&, bool editing) override;
    // Drops the result handler with the others, so the row no longer keeps its screen alive.
    void releaseHandlers() override;
    bool textFieldShouldReturn(platform::TextField&) override;
    void textFieldDidEndEditing(platform::TextField&) override;

private:
    void updateDetailLabel();
    void chose(int index);
    void report();

    std::weak_ptr<platform::Label> m_detailLabel;
    std::weak_ptr<platform::TextField> m_textField;
    ResultHandler m_resultHandler;
    std::vector<std::optional<std::string>> m_values;
    int m_selectedIndex { 0 };
};

} // namespace vu
