/*
 * Keeps a UTF-8 string and a selection counted in bytes, and sends edits through one path. Typing
 * and deleting ask shouldChangeText before apply, while replace goes straight to apply and setText
 * swaps the whole string.
 */
#include "platform/ui/TextInput.h"

#include <algorithm>

namespace platform {

namespace {

// Moves an offset back to the start of the UTF-8 character it falls in.
std::size_t characterStart(std::string_view text, std::size_t offset)
{
    // Continuation bytes have the form 10xxxxxx. In "aé" (61 c3 a9) offset 2 falls on a9 and moves
    // back to 1.
    while (offset > 0 && offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xc0) == 0x80)
        --offset;
    return offset;
}

} // namespace

void TextInput::setText(std::string text)
{
    m_text = std::move(text);
    m_selectedRange = { m_text.size(), 0 };
    textDidChange();
}

void TextInput::setSelectedRange(TextRange range)
{
    auto start = std::min(range.location, m_text.size());
    auto end = std::min(start + range.length, m_text.size());
    m_selectedRange = { start, end - start };
    selectionDidChange();
}

std::string_view TextInput::textInRange(TextRange range) const
{
    // substr throws for a start past the end, hence the clamp. The returned view points into
    // m_text and does not outlast the next edit.
    auto start = std::min(range.location, m_text.size());
    return std::string_view(m_text).substr(start, range.length);
}

bool TextInput::insertText(std::string_view text)
{
    if (!shouldChangeText(m_selectedRange, text))
        return false;
    apply(m_selectedRange, text);
    return true;
}

bool TextInput::deleteBackward()
{
    auto range = m_selectedRange;
    if (range.isEmpty()) {
        if (range.location == 0)
            return false;
        // With the caret at 3 in "aé" this finds 1, so both bytes of the é go.
        auto start = characterStart(m_text, range.location - 1);
        range = { start, range.location - start };
    }
    if (!shouldChangeText(range, {}))
        return false;
    apply(range, {});
    return true;
}

void TextInput::replace(TextRange range, std::string_view text)
{
    apply(range, text);
}

void TextInput::apply(TextRange range, std::string_view text)
{
    auto start = std::min(range.location, m_text.size());
    auto length = std::min(range.length, m_text.size() - start);
    m_text.replace(start, length, text);
    // The caret is placed before the hooks run, so they see text and selection in step.
    m_selectedRange = { start + text.size(), 0 };
    textDidChange();
    selectionDidChange();
}

} // namespace platform
