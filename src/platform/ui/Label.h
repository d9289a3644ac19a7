#pragma once

#include "platform/ui/Font.h"
#include "platform/ui/View.h"

#include <functional>
#include <optional>
#include <string>

namespace platform {

enum class TextAlignment { Natural, Left, Center, Right, Justified };
enum class LineBreakMode { ByWordWrapping, ByCharWrapping, ByClipping, ByTruncatingHead, ByTruncatingTail, ByTruncatingMiddle };

// Text measured with a fixed average glyph width (see Font), so headless layout is stable,
// unless a presenter installed the measurement of the fonts it really draws with.
Size measureText(std::string_view text, const Font&, int numberOfLines = 1, double maximumWidth = 0);
using TextMeasurer = std::function<Size(std::string_view text, const Font&, int numberOfLines, double maximumWidth)>;
// Empty goes back to the fixed glyph width.
void setTextMeasurer(TextMeasurer);

// Read-only text.
class Label : public View {
public:
    Label() = default;
    explicit Label(std::optional<std::string> text)
        : m_text(std::move(text))
    {
    }

    // Absent when no text was ever set (or it was cleared).
    const std::optional<std::string>& text() const { return m_text; }
    void setText(std::optional<std::string> text)
    {
        m_text = std::move(text);
        setNeedsLayout();
        notifyChange(kViewChangeText);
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
    void setTextAlignment(TextAlignment alignment)
    {
        m_textAlignment = alignment;
        notifyChange(kViewChangeText);
    }
    // 0 means as many lines as the text needs.
    int numberOfLines() const { return m_numberOfLines; }
    void setNumberOfLines(int lines)
    {
        m_numberOfLines = lines;
        notifyChange(kViewChangeText);
    }
    LineBreakMode lineBreakMode() const { return m_lineBreakMode; }
    void setLineBreakMode(LineBreakMode mode) { m_lineBreakMode = mode; }
    bool adjustsFontSizeToFitWidth() const { return m_adjustsFontSizeToFitWidth; }
    void setAdjustsFontSizeToFitWidth(bool adjusts) { m_adjustsFontSizeToFitWidth = adjusts; }

    Size intrinsicContentSize() const override;

private:
    std::optional<std::string> m_text;
    Font m_font { Font::preferredFont(Font::TextStyle::Body) };
    Color m_textColor { Color::label() };
    TextAlignment m_textAlignment { TextAlignment::Natural };
    int m_numberOfLines { 1 };
    LineBreakMode m_lineBreakMode { LineBreakMode::ByTruncatingTail };
    bool m_adjustsFontSizeToFitWidth { false };
};

} // namespace platform
