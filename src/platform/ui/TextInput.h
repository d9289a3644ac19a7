#pragma once

#include "platform/ui/TextInputTraits.h"

#include <memory>
#include <string>
#include <string_view>

namespace platform {

class View;

// What text fields and text views share: editable text with a selection, the keyboard's
// traits and an accessory bar shown above the keyboard.
class TextInput {
public:
    virtual ~TextInput() = default;

    const std::string& text() const { return m_text; }
    // Sets the text as code does: no delegate questions, no change events; the caret moves to the end.
    virtual void setText(std::string);
    bool hasText() const { return !m_text.empty(); }
    TextRange selectedRange() const { return m_selectedRange; }
    void setSelectedRange(TextRange);
    std::string_view textInRange(TextRange) const;

    // Typing: replaces the selection, when the delegate allows it. Returns whether it changed.
    bool insertText(std::string_view);
    bool deleteBackward();
    // Replaces a range without asking the delegate (the way input helpers edit the text).
    void replace(TextRange, std::string_view);

    TextInputTraits& traits() { return m_traits; }
    const TextInputTraits& traits() const { return m_traits; }
    const std::shared_ptr<View>& inputAccessoryView() const { return m_inputAccessoryView; }
    void setInputAccessoryView(std::shared_ptr<View> view) { m_inputAccessoryView = std::move(view); }

protected:
    virtual bool shouldChangeText(TextRange, std::string_view) { return true; }
    virtual void textDidChange() { }
    virtual void selectionDidChange() { }

private:
    void apply(TextRange, std::string_view);

    std::string m_text;
    TextRange m_selectedRange;
    TextInputTraits m_traits;
    std::shared_ptr<View> m_inputAccessoryView;
};

} // namespace platform
