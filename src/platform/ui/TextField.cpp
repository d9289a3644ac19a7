/*
 * Runs the editing life of a one-line field: focus, user actions, dropped text, and the place of
 * its side views. Focus changes, Return and the clear button first ask the weakly held delegate,
 * which is locked afresh for each call because a handler may let it go in between. Typed edits
 * come in through TextInput, which calls shouldChangeText, then textDidChange and
 * selectionDidChange. m_changingByUser carries the news that the user made the edit from the first
 * of these to the second.
 */
#include "platform/ui/TextField.h"

#include "platform/ui/DropSession.h"
#include "platform/ui/TypeIdentifier.h"

#include <algorithm>

namespace platform {

bool TextField::becomeFirstResponder()
{
    // A repeated call while the field has the focus must not report a second start of editing.
    if (isFirstResponder())
        return true;
    if (auto delegate = m_delegate.lock(); delegate && !delegate->textFieldShouldBeginEditing(*this))
        return false;
    // Editing starts only once the focus is granted, so a refusal here leaves no state to undo.
    if (!Control::becomeFirstResponder())
        return false;
    m_editing = true;
    sendActions(kControlEventEditingDidBegin);
    if (auto delegate = m_delegate.lock())
        delegate->textFieldDidBeginEditing(*this);
    return true;
}

bool TextField::resignFirstResponder()
{
    if (!isFirstResponder())
        return Control::resignFirstResponder();
    if (auto delegate = m_delegate.lock(); delegate && !delegate->textFieldShouldEndEditing(*this))
        return false;
    Control::resignFirstResponder();
    // Lowered before the events go out, so a handler that reads isEditing finds the editing over.
    m_editing = false;
    sendActions(kControlEventEditingDidEnd);
    if (auto delegate = m_delegate.lock())
        delegate->textFieldDidEndEditing(*this);
    return true;
}

void TextField::userTap()
{
    if (auto delegate = m_delegate.lock())
        delegate->textFieldWasTapped(*this);
}

void TextField::userPressReturn()
{
    if (auto delegate = m_delegate.lock(); delegate && !delegate->textFieldShouldReturn(*this))
        return;
    sendActions(kControlEventPrimaryActionTriggered | kControlEventEditingDidEndOnExit);
}

void TextField::userClear()
{
    if (auto delegate = m_delegate.lock(); delegate && !delegate->textFieldShouldClear(*this))
        return;
    // replace goes past shouldChangeText, which otherwise raises this flag; without it
    // textDidChange would take the clearing for a change by code and send no event.
    m_changingByUser = true;
    replace({ 0, text().size() }, {});
    m_changingByUser = false;
}

void TextField::setTextDropDelegate(TextDropDelegate* delegate)
{
    m_textDropDelegate = delegate;
    notifyChange(kViewChangeInteractions);
}

// Asks the drop delegate for its proposal, then for editability, then tells it of the drop. A
// field that is not editable for the drop still returns true, since the delegate has been handed
// the drop by then.
bool TextField::userDrop(DropSession& session)
{
    // Tried in this order for each item, so an item that offers both goes in as plain text.
    const std::vector<std::string> textTypes { std::string(kTypePlainText), std::string(kTypeURL) };
    if (!isEnabled() || !session.hasItemsConforming(textTypes))
        return false;
    // Keeps the field alive through the delegate calls, which may release its last other owner.
    auto keepAlive = sharedView();
    auto* dropDelegate = m_textDropDelegate;
    auto proposal = dropDelegate ? dropDelegate->proposalForDrop(*this, session) : DropProposal { DropOperation::Copy };
    if (proposal.operation != DropOperation::Copy && proposal.operation != DropOperation::Move)
        return false;
    auto editability = dropDelegate ? dropDelegate->willBecomeEditableForDrop(*this, session) : TextDropEditability::Yes;
    if (dropDelegate)
        dropDelegate->willPerformDrop(*this, session);
    if (editability == TextDropEditability::No)
        return true;
    for (auto& item : session.items()) {
        for (auto& type : textTypes) {
            if (!item.itemProvider || !item.itemProvider->hasItemConformingTo(type))
                continue;
            // The headless providers answer at once; a later answer still lands as typed text.
            std::weak_ptr<View> weakField = keepAlive;
            // The weak capture means that an answer after the field is gone inserts nothing, and
            // neither does a failed load.
            item.itemProvider->loadDataRepresentation(type, [weakField](Expected<Data> data) {
                auto field = std::static_pointer_cast<TextField>(weakField.lock());
                if (field && data)
                    field->insertText(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
            });
            // The first match ends the search: one item goes in, in one form.
            return true;
        }
    }
    return true;
}

bool TextField::shouldChangeText(TextRange range, std::string_view replacement)
{
    if (auto delegate = m_delegate.lock(); delegate && !delegate->textFieldShouldChangeCharacters(*this, range, replacement))
        return false;
    // Raised only on approval, because the edit follows at once and textDidChange lowers it again.
    m_changingByUser = true;
    return true;
}

void TextField::textDidChange()
{
    notifyChange(kViewChangeText);
    // Only edits made by the user report a change; text set by code stays silent.
    if (!m_changingByUser)
        return;
    // Lowered before the event, so a handler that calls setText does not set off another one.
    m_changingByUser = false;
    sendActions(kControlEventEditingChanged);
}

void TextField::selectionDidChange()
{
    notifyChange(kViewChangeText);
    if (auto delegate = m_delegate.lock())
        delegate->textFieldDidChangeSelection(*this);
}

Size TextField::intrinsicContentSize() const
{
    auto shown = text().empty() ? m_placeholder.value_or("") : text();
    auto size = measureText(shown, m_font);
    // Text measured at 100 by 17 with a line height of 20 gives 108 by 26; an empty field keeps
    // the height of a line.
    return { size.width + 8, std::max(size.height, m_font.lineHeight()) + 6 };
}

} // namespace platform

namespace platform {

void TextField::setAttributedText(AttributedText text)
{
    // setText clears the colour runs, so the new ones can only be stored after it.
    setText(std::move(text.string));
    m_colorRuns = std::move(text.runs);
}

void TextField::setText(std::string text)
{
    m_colorRuns.clear();
    TextInput::setText(std::move(text));
}

Rect TextField::textRect() const
{
    auto bounds = this->bounds();
    double left = bounds.minX();
    double right = bounds.maxX();
    // Both clamps keep left <= right, so the width is never negative. In bounds from 0 to 200, a
    // left view ending at 30 and a right view starting at 170 leave 140; a left view ending at 250
    // leaves 0.
    if (m_leftView && !m_leftView->isHidden())
        left = std::clamp(m_leftView->frame().maxX(), left, right);
    if (m_rightView && !m_rightView->isHidden())
        right = std::clamp(m_rightView->frame().minX(), left, right);
    return { { left, bounds.minY() }, { right - left, bounds.height() } };
}

void TextField::layoutSubviews()
{
    // Runs first, so that the frames set below have the last word for the two side views.
    Control::layoutSubviews();
    auto bounds = this->bounds();
    if (m_leftView) {
        auto size = m_leftView->frame().size;
        m_leftView->setFrame({ { bounds.minX(), bounds.midY() - size.height / 2 }, size });
    }
    if (m_rightView) {
        auto size = m_rightView->frame().size;
        m_rightView->setFrame({ { bounds.maxX() - size.width, bounds.midY() - size.height / 2 }, size });
    }
}

void TextField::setLeftView(std::shared_ptr<View> view, ViewMode mode)
{
    if (m_leftView)
        m_leftView->removeFromSuperview();
    m_leftView = std::move(view);
    m_leftViewMode = mode;
    if (m_leftView)
        addSubview(m_leftView);
}

void TextField::setRightView(std::shared_ptr<View> view, ViewMode mode)
{
    if (m_rightView)
        m_rightView->removeFromSuperview();
    m_rightView = std::move(view);
    m_rightViewMode = mode;
    if (m_rightView)
        addSubview(m_rightView);
}

} // namespace platform
