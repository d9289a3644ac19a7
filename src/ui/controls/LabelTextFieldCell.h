#pragma once

#include "ui/editors/CollectionCell.h"
#include "platform/ui/TextField.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vu {

// A row with a title and a one-line text field. Ordinary text is edited in place and reported
// when editing ends. A secret (secure entry) is never edited in place: a tap on the field (not a
// focus that comes back to it as an alert closes) asks for the new secret twice, after the user
// authenticates when a stored secret of a protected area would be replaced, and the entry alone
// reports it.
class LabelTextFieldCell : public CollectionCell, public platform::TextFieldDelegate {
public:
    using ResultHandler = std::function<void(const std::string&)>;

    // `keyboardAttachment` below 0 leaves the field's text traits and accessory bar alone.
    static std::shared_ptr<CollectionCell> make(const std::string& title, std::optional<std::string> text,
        std::optional<std::string> placeholder, bool secure, std::optional<platform::KeyboardType>, int keyboardAttachment,
        std::optional<std::string> authenticateArea, ResultHandler);
    static std::shared_ptr<platform::View> instantiateNib();

    platform::TextField* textField() const { return m_textField.lock().get(); }
    const std::optional<std::string>& authenticateArea() const { return m_authenticateArea; }

    bool textFieldShouldBeginEditing(platform::TextField&) override;
    bool textFieldShouldReturn(platform::TextField&) override;
    void textFieldDidEndEditing(platform::TextField&) override;
    void textFieldWasTapped(platform::TextField&) override;

    // Drops the result handler with the others, so the row no longer keeps its screen alive.
    void releaseHandlers() override;
    // The title at the row's leading edge as wide as it needs; the field takes the rest. Where the
    // field's text would not fit beside the title, the field stands under it across the row.
    void layoutSubviews() override;
    // The height of a row whose field stands under its title; no height of its own otherwise.
    platform::Size intrinsicContentSize() const override;
    bool standsOnTwoLines() const;

private:
    void beginSecretEntry();
    void askForNewSecret();

    std::weak_ptr<platform::TextField> m_textField;
    ResultHandler m_resultHandler;
    std::optional<std::string> m_authenticateArea;
    // The field's alignment beside the title, which under it gives way to the leading edge.
    platform::TextAlignment m_alignmentBesideTitle { platform::TextAlignment::Right };
};

} // namespace vu
