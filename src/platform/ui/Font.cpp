/*
 * Derives the fonts of the text styles from one body size shared by the whole process.
 */
#include "platform/ui/Font.h"

namespace platform {

namespace {
double s_preferredBodyPointSize = 17;
}

void Font::setPreferredBodyPointSize(double pointSize)
{
    // Only fonts requested afterwards use the new size; a Font made earlier keeps its own number.
    s_preferredBodyPointSize = pointSize;
}

Font Font::preferredFont(TextStyle style)
{
    // The styles differ from body by fixed points, not by a ratio: at 17, Callout is 16, Footnote
    // 13 and Title3 20; at 23, Footnote is 19.
    double body = s_preferredBodyPointSize;
    switch (style) {
    case TextStyle::Body:
        return Font { body, false };
    case TextStyle::Callout:
        return Font { body - 1, false };
    case TextStyle::Headline:
        return Font { body, true };
    case TextStyle::Subheadline:
        return Font { body - 2, false };
    case TextStyle::Footnote:
        return Font { body - 4, false };
    case TextStyle::Caption1:
        return Font { body - 5, false };
    case TextStyle::Title3:
        return Font { body + 3, false };
    }
    // Reached only by a value outside the enumerators.
    return Font { body, false };
}

} // namespace platform
