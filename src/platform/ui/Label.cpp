/*
 * Measures text with the installed measurer or, without one, from a character count and the font's
 * average glyph width. The measurer is one program-wide setting, read at measuring time. Labels
 * report this measurement as their intrinsic size.
 */
#include "platform/ui/Label.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Code points, not bytes: a glyph per character.
std::size_t characterCount(std::string_view text)
{
    // UTF-8 continuation bytes have the form 10xxxxxx and are left out: "é" is C3 A9 and counts
    // once.
    return static_cast<std::size_t>(std::ranges::count_if(text, [](char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; }));
}

TextMeasurer& installedMeasurer()
{
    static TextMeasurer measurer;
    return measurer;
}

} // namespace

void setTextMeasurer(TextMeasurer measurer)
{
    installedMeasurer() = std::move(measurer);
}

Size measureText(std::string_view text, const Font& font, int numberOfLines, double maximumWidth)
{
    if (text.empty())
        return { 0, 0 };
    if (auto& measurer = installedMeasurer())
        return measurer(text, font, numberOfLines, maximumWidth);
    double widest = 0;
    int lines = 0;
    std::size_t start = 0;
    // start may equal the size: "a\n" ends in an empty second line and counts as two.
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        auto line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        double width = std::ceil(static_cast<double>(characterCount(line)) * font.averageGlyphWidth());
        int wrapped = 1;
        if (maximumWidth > 0 && width > maximumWidth && numberOfLines != 1) {
            wrapped = static_cast<int>(std::ceil(width / maximumWidth));
            width = maximumWidth;
        }
        widest = std::max(widest, width);
        lines += wrapped;
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    if (numberOfLines > 0)
        lines = std::min(lines, numberOfLines);
    if (maximumWidth > 0)
        widest = std::min(widest, maximumWidth);
    return { widest, std::ceil(lines * font.lineHeight()) };
}

Size Label::intrinsicContentSize() const
{
    if (!m_text || m_text->empty())
        return { 0, 0 };
    // A single line passes 0, no limit, so its size does not depend on the current bounds.
    return measureText(*m_text, m_font, m_numberOfLines, m_numberOfLines == 1 ? 0 : bounds().width());
}

} // namespace platform
