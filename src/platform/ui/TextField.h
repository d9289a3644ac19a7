#pragma once

#include "platform/ui/AttributedText.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextDropDelegate.h"
#include "platform/ui/TextInput.h"

#include <optional>

namespace platform {

class TextField;

// The answers a text field asks of its delegate; the defaults allow everything.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) { }
    virtual bool textFieldShouldEndEditing(TextField&) { return true; }
    virtual void textFieldDidEndEditing(TextField&) { }
    virtual bool textFieldShouldChangeCharacters(TextField&, TextRange, std::string_view) { return true; }
    virtual void textFieldDidChangeSelection(TextField&) { }
    virtual bool textFieldShouldClear(TextField&) { return true; }
    virtual bool textFieldShouldReturn(TextField&) { return true; }
    // The person tapped the field (clicked it, or pressed a key that activates a secret that is not
    // edited in place). A focus that comes back to it is no tap.
    virtual void textFieldWasTapped(TextField&) { }
};

// One line of editable text.
class TextField : public Control, public TextInput {
public:
    enum class ViewMode { Never, WhileEditing, UnlessEditing, Always };
    enum class BorderStyle { None, Line, Bezel, RoundedRect };

    const std::optional<std::string>& placeholder() const { return m_placeholder; }
    void setPlaceholder(std::optional<std::string> placeholder)
    {
        m_placeholder = std::move(placeholder);
        notifyChange(kViewChangeText);
    }
    ViewMode clearButtonMode() const { return m_clearButtonMode; }
    void setClearButtonMode(ViewMode mode) { m_clearButtonMode = mode; }
    BorderStyle borderStyle() const { return m_borderStyle; }
    void setBorderStyle(BorderStyle style)
    {
        m_borderStyle = style;
        notifyChange(kViewChangeColors);
    }
    const Font& font() const { return m_font; }
    void setFont(Font font)
    {
        m_font = font;
        notifyChange(kViewChangeFont);
    }
    const Color& textColor() const { return m_textColor; }
    void setTextColor(Color color)
    {
        m_textColor = std::move(color);
        notifyChange(kViewChangeColors);
    }
    TextAlignment textAlignment() const { return m_textAlignment; }
    void setTextAlignment(TextAlignment alignment) { m_textAlignment = alignment; }
    // The text with colour runs; setting a plain text drops the runs.
    AttributedText attributedText() const { return { text(), m_colorRuns }; }
    void setAttributedText(AttributedText);
    void setText(std::string) override;

    // Views at the field's ends, such as an icon button and a reload button; they become
    // subviews of the field and are shown in the given mode.
    View* leftView() const { return m_leftView.get(); }
    void setLeftView(std::shared_ptr<View>, ViewMode = ViewMode::Always);
    ViewMode leftViewMode() const { return m_leftViewMode; }
    View* rightView() const { return m_rightView.get(); }
    void setRightView(std::shared_ptr<View>, ViewMode = ViewMode::Always);
    ViewMode rightViewMode() const { return m_rightViewMode; }
    // Where the text is shown: the bounds less the room the shown left and right views take.
    Rect textRect() const;

    // Held weakly: the delegate (the cell or screen that shows the field) may go while the field
    // still is the window's first responder, and the field then asks nobody.
    std::shared_ptr<TextFieldDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<TextFieldDelegate> delegate) { m_delegate = std::move(delegate); }
    // Borrowed; nothing gives the field's own handling of dropped text.
    TextDropDelegate* textDropDelegate() const { return m_textDropDelegate; }
    void setTextDropDelegate(TextDropDelegate*);
    bool isEditing() const { return m_editing; }

    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    // What the user does besides typing (insertText, deleteBackward).
    // A tap (a click) tells the delegate; the field takes the keyboard as the focus comes to it.
    void userTap();
    // Return: asks the delegate, then reports the primary action.
    void userPressReturn();
    // The clear button: asks the delegate, then empties the field.
    void userClear();
    // Lets go of a drag over the field. Only text and addresses are taken, and only by an
    // enabled field whose drop delegate proposes a copy or move; the text goes in when the
    // field is editable for the drop. Returns whether the field took the drop.
    bool userDrop(DropSession&);

    Size intrinsicContentSize() const override;
    // The left view at the left end and the right view at the right end, each in its own size
    // and centred vertically; the other subviews by their constraints.
    void layoutSubviews() override;

protected:
    bool shouldChangeText(TextRange, std::string_view) override;
    void textDidChange() override;
    void selectionDidChange() override;

private:
    std::optional<std::string> m_placeholder;
    ViewMode m_clearButtonMode { ViewMode::Never };
    BorderStyle m_borderStyle { BorderStyle::None };
    Font m_font { Font::preferredFont(Font::TextStyle::Body) };
    Color m_textColor { Color::label() };
    TextAlignment m_textAlignment { TextAlignment::Natural };
    std::weak_ptr<TextFieldDelegate> m_delegate;
    TextDropDelegate* m_textDropDelegate { nullptr };
    std::vector<ColorRun> m_colorRuns;
    std::shared_ptr<View> m_leftView;
    std::shared_ptr<View> m_rightView;
    ViewMode m_leftViewMode { ViewMode::Never };
    ViewMode m_rightViewMode { ViewMode::Never };
    bool m_editing { false };
    bool m_changingByUser { false };
};

} // namespace platform
