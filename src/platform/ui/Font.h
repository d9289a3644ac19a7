#pragma once

namespace platform {

// A font as layout needs it: a point size and a weight. Text is measured with a fixed average
// glyph width so that headless layout is the same on every machine.
struct Font {
    enum class TextStyle { Body, Callout, Headline, Subheadline, Footnote, Caption1, Title3 };

    double pointSize { 17 };
    bool isBold { false };

    static Font systemFont(double pointSize) { return Font { pointSize, false }; }
    static Font boldSystemFont(double pointSize) { return Font { pointSize, true }; }
    // The font of a text style at the user's preferred text size.
    static Font preferredFont(TextStyle);
    // The user's text size, as the point size of body text (17 by default).
    static void setPreferredBodyPointSize(double);

    double lineHeight() const { return pointSize * 1.2; }
    double averageGlyphWidth() const { return pointSize * (isBold ? 0.58 : 0.55); }

    bool operator==(const Font&) const = default;
};

} // namespace platform
