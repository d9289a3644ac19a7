/*
 * Ties the focus of a text view to editing and passes its edits on to the delegate. A read-only
 * view can hold the focus without editing, so m_editing, not the focus, decides whether an end is
 * asked for and reported.
 */
#include "platform/ui/TextView.h"

namespace platform {

bool TextView::becomeFirstResponder()
{
    if (isFirstResponder())
        return true;
    if (m_editable && m_delegate && !m_delegate->textViewShouldBeginEditing(*this))
        return false;
    if (!ScrollView::becomeFirstResponder())
        return false;
    m_editing = m_editable;
    if (m_editing && m_delegate)
        m_delegate->textViewDidBeginEditing(*this);
    return true;
}

bool TextView::resignFirstResponder()
{
    if (!isFirstResponder())
        return ScrollView::resignFirstResponder();
    if (m_editing && m_delegate && !m_delegate->textViewShouldEndEditing(*this))
        return false;
    ScrollView::resignFirstResponder();
    // Remembered because the flag must be down before the delegate hears of the end.
    bool wasEditing = m_editing;
    m_editing = false;
    if (wasEditing && m_delegate)
        m_delegate->textViewDidEndEditing(*this);
    return true;
}

bool TextView::shouldChangeText(TextRange range, std::string_view replacement)
{
    if (!m_editable)
        return false;
    if (m_delegate && !m_delegate->textViewShouldChangeText(*this, range, replacement))
        return false;
    // Tells textDidChange that the edit is the user's; text set by code leaves it down and is not
    // reported.
    m_changingByUser = true;
    return true;
}

void TextView::textDidChange()
{
    notifyChange(kViewChangeText);
    if (!m_changingByUser)
        return;
    m_changingByUser = false;
    if (m_delegate)
        m_delegate->textViewDidChange(*this);
}

void TextView::selectionDidChange()
{
    notifyChange(kViewChangeText);
    if (m_delegate)
        m_delegate->textViewDidChangeSelection(*this);
}

} // namespace platform
