/*
 * Declares a scrolling text view and the delegate it consults. The view joins ScrollView's focus
 * handling with TextInput's editing by overriding the hooks of both. Its editable flag decides
 * whether focus starts editing and whether typing is let through.
 */
#pragma once

#include "platform/ui/Font.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextInput.h"

namespace platform {

class TextView;

// Questions and news about editing; the defaults allow everything and ignore the news.
class TextViewDelegate {
public:
    virtual ~TextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(TextView&) { return true; }
    virtual void textViewDidBeginEditing(TextView&) { }
    virtual bool textViewShouldEndEditing(TextView&) { return true; }
    virtual void textViewDidEndEditing(TextView&) { }
    virtual bool textViewShouldChangeText(TextView&, TextRange, std::string_view) { return true; }
    virtual void textViewDidChange(TextView&) { }
    virtual void textViewDidChangeSelection(TextView&) { }
};

// Several lines of editable (or read-only) text.
class TextView : public ScrollView, public TextInput {
public:
    bool isEditable() const { return m_editable; }
    // Switching this off during editing refuses further typing at once, but m_editing stays set
    // until the focus goes, so the end is still reported.
    void setEditable(bool editable)
    {
        m_editable = editable;
        notifyChange(kViewChangeEnabled);
    }
    bool isSelectable() const { return m_selectable; }
    void setSelectable(bool selectable) { m_selectable = selectable; }
    const Font& font() const { return m_font; }
    void setFont(Font font)
    {
        m_font = font;
        notifyChange(kViewChangeFont);
    }
    TextViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(TextViewDelegate* delegate) { m_delegate = delegate; }
    bool isEditing() const { return m_editing; }

    // A selectable view takes the focus even when read-only, without any editing being reported.
    bool canBecomeFirstResponder() const override { return m_editable || m_selectable; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

protected:
    bool shouldChangeText(TextRange, std::string_view) override;
    void textDidChange() override;
    void selectionDidChange() override;

private:
    bool m_editable { true };
    bool m_selectable { true };
    Font m_font { Font::preferredFont(Font::TextStyle::Body) };
    // Borrowed: whoever sets it must clear it before the delegate is destroyed.
    TextViewDelegate* m_delegate { nullptr };
    bool m_editing { false };
    bool m_changingByUser { false };
};

} // namespace platform
