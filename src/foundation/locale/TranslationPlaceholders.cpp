/*
 * Splits HTML into readable text and a table of the pieces cut out of it, and puts the pieces back
 * after translation. The split makes two passes, protected regions first and tags second, which
 * share one counter, so no number is used twice. Both passes lean on a scanner that skips white
 * space before each step, which is why spacing after a tag needs care of its own.
 */
#include "foundation/locale/TranslationPlaceholders.h"

#include "foundation/text/TextReplacement.h"
#include "platform/foundation/UnicodeText.h"

#include <fmt/format.h>

namespace vu {

namespace {

    constexpr std::string_view kRegionStart = "<!--[-->";
    constexpr std::string_view kRegionEnd = "<!--]-->";

    bool isWhitespaceAt(std::string_view text, std::size_t index)
    {
        if (index >= text.size())
            return false;
        return platform::isWhitespaceOrNewline(platform::nextCodePoint(text, index));
    }

    // Reads a text the way the platform's scanner does with its default settings: white
    // space and line breaks are skipped before every scanning step.
    class TextScanner {
    public:
        explicit TextScanner(std::string_view text)
            : m_text(text)
        {
        }

        std::size_t location() const { return m_location; }

        bool isAtEnd()
        {
            skipWhitespace();
            return m_location >= m_text.size();
        }

        // Everything up to the next `marker` (or to the end); nothing when the scanner
        // already stands at the marker or at the end.
        std::optional<std::string_view> scanUpTo(std::string_view marker)
        {
            skipWhitespace();
            // A missing marker makes find return npos, which min turns into the end of the text,
            // so the rest is scanned.
            auto end = std::min(m_text.find(marker, m_location), m_text.size());
            if (end == m_location)
                return std::nullopt;
            auto scanned = m_text.substr(m_location, end - m_location);
            m_location = end;
            return scanned;
        }

        bool scanString(std::string_view marker)
        {
            skipWhitespace();
            if (m_text.substr(m_location).starts_with(marker)) {
                m_location += marker.size();
                return true;
            }
            return false;
        }

    private:
        void skipWhitespace()
        {
            while (m_location < m_text.size()) {
                // Decoding advances a copy, so the scanner stays in front of a code point that is
                // no white space.
                auto next = m_location;
                if (!platform::isWhitespaceOrNewline(platform::nextCodePoint(m_text, next)))
                    return;
                m_location = next;
            }
        }

        // A view, as are the scanned pieces: the text must outlive them.
        std::string_view m_text;
        std::size_t m_location { 0 };
    };

    std::string replaceProtectedRegions(std::string_view html, PlaceholderTable& table, int& counter)
    {
        std::string output;
        TextScanner scanner(html);
        while (!scanner.isAtEnd()) {
            if (auto text = scanner.scanUpTo(kRegionStart))
                output.append(*text);
            if (auto region = scanner.scanUpTo(kRegionEnd)) {
                scanner.scanString(kRegionEnd);
                auto placeholder = fmt::format("[{}]", counter++);
                // The region still begins with its start marker, which is cut off here, and the
                // end marker was skipped above. "a<!--[-->x<!--]-->b" becomes "a[0]b", with "x"
                // stored for "[0]".
                table[placeholder] = std::string(region->substr(std::min(kRegionStart.size(), region->size())));
                output.append(placeholder);
            }
        }
        return output;
    }

    // Turns "<p>Hello <b>you</b></p>", with the counter at 0, into "<0>Hello <1>you<2><3>".
    std::string replaceTags(std::string_view text, PlaceholderTable& table, int& counter)
    {
        std::string output;
        TextScanner scanner(text);
        while (!scanner.isAtEnd()) {
            if (auto readable = scanner.scanUpTo("<"))
                output.append(*readable);
            // The scanner now stands at "<" or at the end, so nothing is scanned only at the end,
            // and the loop stops.
            auto tag = scanner.scanUpTo(">");
            if (!tag)
                continue;
            // The piece starts with "<" but lacks its ">", which is added below. White space after
            // the tag has to be looked at there, before the next scanning step skips it.
            std::string piece(*tag);
            // An unclosed "<" at the end of the text keeps its form, so restoring gives it back.
            if (scanner.scanString(">"))
                piece.append(isWhitespaceAt(text, scanner.location()) ? "> " : ">");
            auto placeholder = fmt::format("<{}>", counter++);
            table[placeholder] = std::move(piece);
            output.append(placeholder);
        }
        return output;
    }

} // namespace

HTMLTranslationSplit splitHTMLForTranslation(std::string_view html)
{
    HTMLTranslationSplit split;
    int counter = 0;
    // Regions go first so that tags inside them are not numbered separately.
    auto withoutRegions = replaceProtectedRegions(html, split.placeholders, counter);
    split.text = replaceTags(withoutRegions, split.placeholders, counter);
    return split;
}

std::optional<std::string> restoreTranslationPlaceholders(
    const std::optional<std::string>& text, const PlaceholderTable& table)
{
    if (!text)
        return std::nullopt;
    auto restored = *text;
    // The map's order matters: "<" sorts before "[", so tags are restored before regions. A region
    // inside a tag thus works: "<1>" becomes "<a [0]>", and then "[0]" gets its content.
    for (const auto& [placeholder, piece] : table)
        replaceAll(restored, placeholder, piece);
    return restored;
}

} // namespace vu
