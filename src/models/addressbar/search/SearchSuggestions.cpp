/*
 * Turns a typed text into a request address for a suggestion service, and the reply body into a
 * list of titles. The setting's number picks the service, and the service picks the address prefix
 * to which the encoded term is appended. The parser is not told which service answered: it tells
 * the reply form from the text itself. It first cuts out raw pieces as views into the decoded
 * text, then copies each into its own string while unescaping it. Nothing is kept between calls.
 */
#include "models/addressbar/search/SearchSuggestions.h"

#include "models/addressbar/search/SearchEngines.h"
#include "foundation/url/ServiceHosts.h"
#include "foundation/url/TextParts.h"
#include "foundation/text/HTMLEntities.h"
#include "foundation/text/HTMLTagReader.h"
#include "foundation/text/TextDecoding.h"
#include "platform/foundation/UnicodeText.h"

#include <charconv>

namespace vu {

namespace {

// Must stay equal to the "cb" value in the Baidu address below, since the parser knows that reply
// by this prefix.
constexpr std::string_view kBaiduCallback = "window.bdsug.sug";

// Each prefix ends in an open query parameter, so the encoded term can be appended directly.
std::string requestPrefix(SuggestionService service)
{
    const auto& hosts = ServiceHosts::current();
    switch (service) {
    case SuggestionService::none:
        return {};
    case SuggestionService::duckDuckGo:
        return "https://" + hosts.duckDuckGoSuggestions + "/ac/?type=list&q=";
    case SuggestionService::google:
        return "https://" + hosts.googleSuggestions + "/complete/search?output=toolbar&q=";
    case SuggestionService::bing:
        return "https://" + hosts.bingSuggestions + "/osjson.aspx?query=";
    case SuggestionService::baidu:
        return "https://" + hosts.baiduSuggestions + "/su?p=3&cb=window.bdsug.sug&wd=";
    }
    return {};
}

// Every piece of the array text between double quotation marks from `start` on that begins
// neither with "," nor with "]": the strings of the array after the query.
std::vector<std::string_view> arrayStrings(std::string_view text, std::size_t start)
{
    std::vector<std::string_view> strings;
    // ["q",["a","b"]] splits into [ then q then ,[ then a then , then b then ]] so a start of 2
    // passes over the query and the filter leaves a and b.
    auto pieces = splitAt(text, '"');
    for (std::size_t index = start; index < pieces.size(); ++index) {
        if (!pieces[index].starts_with(',') && !pieces[index].starts_with(']'))
            strings.push_back(pieces[index]);
    }
    return strings;
}

// A text with n separators gives n + 1 pieces, so the result is never empty and its first piece is
// what precedes the first separator.
std::vector<std::string_view> splitAtText(std::string_view text, std::string_view separator)
{
    std::vector<std::string_view> pieces;
    while (true) {
        auto position = text.find(separator);
        pieces.push_back(text.substr(0, position));
        if (position == std::string_view::npos)
            return pieces;
        text.remove_prefix(position + separator.size());
    }
}

// The text of every element after a start marker, up to its end marker.
std::vector<std::string_view> elementStrings(std::string_view text)
{
    auto pieces = splitAtText(text, "data=\"");
    std::string_view endMarker = "\"";
    // A single piece means the marker did not occur, so the other element form is tried.
    if (pieces.size() < 2) {
        pieces = splitAtText(text, "<Result>");
        endMarker = "</Result>";
    }
    std::vector<std::string_view> strings;
    // Piece 0 lies before the first marker and holds no suggestion. A piece without its end
    // marker, as in a reply cut short, is left out.
    for (std::size_t index = 1; index < pieces.size(); ++index) {
        auto end = pieces[index].find(endMarker);
        if (end != std::string_view::npos)
            strings.push_back(pieces[index].substr(0, end));
    }
    return strings;
}

std::optional<char32_t> hexCodeUnit(std::string_view text)
{
    if (text.size() < 4)
        return std::nullopt;
    unsigned value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + 4, value, 16);
    // The conversion stops at the first character that is no hexadecimal digit, so the end is
    // compared too: "00eg" would otherwise pass as 0x00e.
    if (error != std::errc() || end != text.data() + 4)
        return std::nullopt;
    return static_cast<char32_t>(value);
}

// "\u" and four hexadecimal digits (a surrogate pair as one character) as their character; a
// "\u" without them stays as written.
std::string unescapedUnicode(std::string_view text)
{
    std::string result;
    for (std::size_t index = 0; index < text.size();) {
        auto unit = text.substr(index).starts_with("\\u") ? hexCodeUnit(text.substr(index + 2)) : std::nullopt;
        if (!unit) {
            result += text[index++];
            continue;
        }
        index += 6;
        char32_t codePoint = *unit;
        if (codePoint >= 0xD800 && codePoint < 0xDC00 && text.substr(index).starts_with("\\u")) {
            if (auto low = hexCodeUnit(text.substr(index + 2)); low && *low >= 0xDC00 && *low < 0xE000) {
                codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (*low - 0xDC00);
                index += 6;
            }
        }
        // A surrogate still unpaired here has no valid UTF-8 form, so the replacement character
        // takes its place.
        if (codePoint >= 0xD800 && codePoint < 0xE000)
            codePoint = 0xFFFD;
        platform::appendUTF8(result, codePoint);
    }
    return result;
}

// The text a fragment of HTML shows: references decoded, markup dropped.
std::string plainText(std::string_view html)
{
    std::string result;
    std::size_t position = 0;
    while (position < html.size()) {
        auto text = readHTMLText(html, position);
        result += text.text;
        position = text.endPosition;
        if (position >= html.size())
            break;
        auto tag = parseHTMLTag(html, position);
        // What does not parse as a tag is kept as text to the end of the fragment, which also ends
        // the loop.
        if (!tag) {
            result += decodingHTMLEntities(html.substr(position));
            break;
        }
        position = tag->endPosition;
    }
    return result;
}

std::string suggestionText(std::string_view raw)
{
    auto text = decodingHTMLEntities(raw);
    if (!text.contains("\\u"))
        return text;
    return plainText(unescapedUnicode(text));
}

} // namespace

SuggestionService suggestionServiceFromSetting(int value)
{
    switch (value) {
    case 0:
        return SuggestionService::none;
    case 1:
        return SuggestionService::duckDuckGo;
    case 3:
        return SuggestionService::bing;
    case 4:
        return SuggestionService::baidu;
    default:
        return SuggestionService::google;
    }
}

std::optional<platform::URL> suggestionRequestURL(SuggestionService service, std::string_view text)
{
    // Without this check the prefix would be empty and the typed term alone would be parsed as an
    // address.
    if (service == SuggestionService::none)
        return std::nullopt;
    return platform::URL::create(requestPrefix(service) + encodedSearchTerm(text));
}

std::vector<platform::Dictionary> parseSuggestionReply(
    std::span<const std::uint8_t> data, const platform::TextEncoding& encoding, int maximum)
{
    auto decoded = decodeText(data, encoding);
    if (!decoded)
        return {};
    std::string_view text = *decoded;
    // In the plain array the first quoted string is the query. The callback form is cut to its
    // first "[", where the first quoted string is already a suggestion, hence 1.
    std::size_t start = 2;
    if (text.starts_with(kBaiduCallback) && text.contains('[')) {
        text.remove_prefix(text.find('['));
        start = 1;
    }
    auto raw = text.starts_with('[') ? arrayStrings(text, start) : elementStrings(text);

    std::vector<platform::Dictionary> suggestions;
    for (auto piece : raw) {
        // Empty strings are skipped before the count, so they use up none of the maximum.
        if (piece.empty())
            continue;
        suggestions.push_back({ { "title", platform::Value(suggestionText(piece)) } });
        if (static_cast<int>(suggestions.size()) >= maximum)
            break;
    }
    return suggestions;
}

} // namespace vu
