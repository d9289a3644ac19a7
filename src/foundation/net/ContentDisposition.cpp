#include "foundation/net/ContentDisposition.h"

#include "foundation/text/TextDecoding.h"
#include "platform/foundation/ASCIIText.h"
#include "platform/foundation/TextEncoding.h"

#include <algorithm>

namespace vu {

namespace {

    bool isHeaderBlank(char character) { return character == ' ' || character == '\t'; }

    bool equalsIgnoringCase(std::string_view text, std::string_view lowerCaseWord)
    {
        return text.size() == lowerCaseWord.size()
            && std::equal(
                text.begin(), text.end(), lowerCaseWord.begin(), [](char a, char b) { return platform::asciiLowercase(a) == b; });
    }

    void skipBlanks(std::string_view& text)
    {
        while (!text.empty() && isHeaderBlank(text.front()))
            text.remove_prefix(1);
    }

    std::string_view trimmingTrailingBlanks(std::string_view text)
    {
        while (!text.empty() && isHeaderBlank(text.back()))
            text.remove_suffix(1);
        return text;
    }

    // Reads a parameter value at the start of `text` and moves past it: a text between two equal
    // quote marks (one of `quoteMarks`), or a token that ends at ";". A backslash takes the next
    // character as it is.
    std::string readValue(std::string_view& text, std::string_view quoteMarks)
    {
        std::optional<char> closingMark;
        if (!text.empty() && quoteMarks.find(text.front()) != std::string_view::npos) {
            closingMark = text.front();
            text.remove_prefix(1);
        }
        std::string value;
        while (!text.empty()) {
            char character = text.front();
            if (character == '\\') {
                text.remove_prefix(1);
                if (!text.empty()) {
                    value.push_back(text.front());
                    text.remove_prefix(1);
                }
                continue;
            }
            if (closingMark && character == *closingMark) {
                text.remove_prefix(1);
                break;
            }
            if (!closingMark && character == ';')
                break;
            value.push_back(character);
            text.remove_prefix(1);
        }
        if (!closingMark)
            value.resize(trimmingTrailingBlanks(value).size());
        // Whatever follows a closing mark up to the next ";" belongs to no parameter.
        text.remove_prefix(std::min(text.find(';'), text.size()));
        return value;
    }

    // charset'language'percent-encoded-value; the language is ignored. Nothing when the value
    // has no charset part or decodes to nothing.
    std::optional<std::string> decodeExtendedValue(std::string_view value)
    {
        auto firstMark = value.find('\'');
        if (firstMark == std::string_view::npos)
            return std::nullopt;
        std::string_view charset = value.substr(0, firstMark);
        std::string_view encoded = value.substr(firstMark + 1);
        if (auto secondMark = encoded.find('\''); secondMark != std::string_view::npos)
            encoded = encoded.substr(secondMark + 1);
        encoded = encoded.substr(0, encoded.find('\''));
        auto name = percentDecodedText(encoded, platform::TextEncoding::named(charset));
        if (name.empty())
            return std::nullopt;
        return name;
    }

} // namespace

std::optional<std::string> contentDispositionFilename(std::string_view header)
{
    std::optional<std::string> plainName;
    std::optional<std::string> extendedName;
    std::string_view rest = header;
    while (!rest.empty()) {
        while (!rest.empty() && (isHeaderBlank(rest.front()) || rest.front() == ';'))
            rest.remove_prefix(1);
        auto nameEnd = std::min(rest.find_first_of("=;"), rest.size());
        std::string_view name = trimmingTrailingBlanks(rest.substr(0, nameEnd));
        rest.remove_prefix(nameEnd);
        // The disposition type, or a parameter without a value.
        if (rest.empty() || rest.front() == ';')
            continue;
        rest.remove_prefix(1);
        skipBlanks(rest);
        if (equalsIgnoringCase(name, "filename*")) {
            auto value = readValue(rest, "\"");
            if (!extendedName)
                extendedName = decodeExtendedValue(value);
        } else {
            auto value = readValue(rest, "\"'");
            if (!plainName && equalsIgnoringCase(name, "filename"))
                plainName = std::move(value);
        }
    }

    auto name = extendedName ? std::move(extendedName) : std::move(plainName);
    if (!name || name->empty())
        return std::nullopt;
    std::replace(name->begin(), name->end(), '/', '_');
    std::replace(name->begin(), name->end(), '\\', '_');
    return name;
}

bool contentDispositionContains(std::string_view header, std::string_view word)
{
    if (word.empty())
        return true;
    // Plain iterator algorithms: the fuzzing build's compiler does not take every ranges view.
    auto found = std::search(header.begin(), header.end(), word.begin(), word.end(),
        [](char a, char b) { return platform::asciiLowercase(a) == platform::asciiLowercase(b); });
    return found != header.end();
}

} // namespace vu
