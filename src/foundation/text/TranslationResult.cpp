/*
 * Extracts the translated text from a translation response that is either a nested array or an
 * HTML page. The start of the response selects the array reader; otherwise known markers are
 * searched for in the page, in a fixed order. Each reader returns nothing when its expected
 * delimiters are missing, and a localized message then takes the place of the result.
 */
#include "foundation/text/TranslationResult.h"

#include "foundation/text/HTMLEntities.h"

#include <optional>

namespace vu {

namespace {

constexpr std::size_t kNotFound = std::string_view::npos;

std::string replacingEscapes(std::string text)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        // A backslash at the very end, or before another character, is kept as it is.
        if (text[index] == '\\' && index + 1 < text.size()) {
            char escaped = text[index + 1];
            if (escaped == 'n' || escaped == 'r') {
                result.push_back('\n');
                ++index;
                continue;
            }
            if (escaped == 't') {
                result.push_back(' ');
                ++index;
                continue;
            }
        }
        result.push_back(text[index]);
    }
    return result;
}

// The first string of each segment: "[[" segments "]]", each segment "[\"text\",...]".
std::optional<std::string> arrayFormResult(std::string_view response)
{
    // Relies on the caller having checked for the leading "[[".
    std::string_view rest = response.substr(2);
    auto end = rest.find("]]");
    if (end == kNotFound)
        return std::nullopt;
    rest = rest.substr(0, end);
    std::string result;
    // Takes the first string after each "[" and joins them without a blank. From
    // [[["Hallo","hello"],["du","you"]]] the loop picks "Hallo" and "du"; "hello" and "you" are
    // passed over because no bracket stands directly before them.
    for (auto open = rest.find("[\""); open != kNotFound; open = rest.find("[\"")) {
        rest.remove_prefix(open + 2);
        auto quote = rest.find('"');
        if (quote == kNotFound)
            break;
        result.append(rest.substr(0, quote));
        rest.remove_prefix(quote + 1);
    }
    return replacingEscapes(std::move(result));
}

std::string withoutTags(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    while (true) {
        auto open = text.find('<');
        if (open == kNotFound)
            break;
        result.append(text.substr(0, open));
        // Removing at least the "<" in each round makes the loop end. Without a later ">" the text
        // behind it is kept, so "a<b" gives "ab".
        text.remove_prefix(open + 1);
        auto close = text.find('>');
        if (close != kNotFound)
            text.remove_prefix(close + 1);
    }
    result.append(text);
    return result;
}

std::optional<std::string> resultBoxResult(std::string_view response, std::size_t markerEnd)
{
    std::string_view rest = response.substr(markerEnd);
    // The marker sits inside an opening tag, so the remaining attributes are skipped up to its
    // ">".
    auto tagEnd = rest.find('>');
    if (tagEnd == kNotFound)
        return std::nullopt;
    rest.remove_prefix(tagEnd + 1);
    auto divEnd = rest.find("</div");
    if (divEnd == kNotFound)
        return std::nullopt;
    std::string text = withoutTags(rest.substr(0, divEnd));
    if (text.empty())
        return std::nullopt;
    // Entities are decoded after the tags are removed; the other way round, an encoded "&lt;b&gt;"
    // would be taken for a tag and lost.
    return decodingHTMLEntities(text);
}

std::optional<std::string> plainDivResult(std::string_view response)
{
    // The marker includes the closing ">", so the text begins right behind it. Tags inside the
    // text are kept here.
    constexpr std::string_view kMarker = "class=\"t0\">";
    auto start = response.find(kMarker);
    if (start == kNotFound)
        return std::nullopt;
    std::string_view rest = response.substr(start + kMarker.size());
    auto divEnd = rest.find("</div");
    if (divEnd == kNotFound)
        return std::nullopt;
    return decodingHTMLEntities(rest.substr(0, divEnd));
}

std::optional<std::string> translatedText(std::string_view response)
{
    if (response.starts_with("[["))
        return arrayFormResult(response);
    // The first marker found decides: if its box cannot be read or is empty, the other forms are
    // not tried.
    for (std::string_view marker :
        { std::string_view("id=result_box"), std::string_view("class=\"result-container") }) {
        if (auto found = response.find(marker); found != kNotFound)
            return resultBoxResult(response, found + marker.size());
    }
    return plainDivResult(response);
}

} // namespace

std::string parseTranslationResult(std::string_view response, const LocalizedTextLookup& localizedText)
{
    if (auto text = translatedText(response))
        return *text;
    // The lookup runs just for a failed parse, but must then hold a callable, as calling an empty
    // std::function throws.
    return localizedText("NoTranslationFound");
}

} // namespace vu
