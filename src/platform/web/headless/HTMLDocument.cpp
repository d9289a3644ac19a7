/*
 * Pulls the title, the text and the subresource addresses out of HTML in one forward pass, without
 * building a tree. The parser jumps from one "<" to the next, adds what lies between to the raw
 * text, and lets readTag consume each tag with its attributes. The text is decoded and its white
 * space collapsed at the end, once the tags are gone. Malformed input does not stop it: an
 * unclosed comment, tag or quote runs to the end of the input.
 */
#include "platform/web/headless/HTMLDocument.h"

#include "platform/foundation/ASCIIText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>

namespace platform {

namespace {

bool isSpace(char character)
{
    return character == ' ' || character == '\t' || character == '\n' || character == '\r' || character == '\f';
}

// Position of the closing tag "</name" at or after `from`, compared without case; npos when none.
std::size_t findClosingTag(std::string_view html, std::size_t from, std::string_view name)
{
    std::string needle = "</" + std::string(name);
    auto lowered = asciiLowercased(html.substr(from));
    auto position = lowered.find(needle);
    return position == std::string::npos ? std::string_view::npos : from + position;
}

void appendUTF8(std::string& text, std::uint32_t codePoint)
{
    // Zero, surrogates and values above 0x10FFFF become U+FFFD, the replacement character, so the
    // output stays valid UTF-8.
    if (codePoint == 0 || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        codePoint = 0xFFFD;
    // Each byte after the first carries six bits: 0xA0 gives C2 A0, and 0x20AC gives E2 82 AC.
    if (codePoint < 0x80) {
        text += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        text += static_cast<char>(0xC0 | (codePoint >> 6));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        text += static_cast<char>(0xE0 | (codePoint >> 12));
        text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (codePoint >> 18));
        text += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

std::string collapsedWhiteSpace(std::string_view text)
{
    std::string result;
    bool pendingSpace = false;
    for (char character : text) {
        if (isSpace(character)) {
            // A run of white space is only remembered here, and written as one space when another
            // character follows. Leading and trailing runs therefore vanish: "  a   b " gives "a
            // b".
            pendingSpace = !result.empty();
            continue;
        }
        if (pendingSpace)
            result += ' ';
        pendingSpace = false;
        result += character;
    }
    return result;
}

struct Tag {
    std::string name;
    bool isClosing { false };
    std::map<std::string, std::string> attributes;
    std::size_t end { 0 }; // just after ">"
};

// Reads the tag that starts at html[start] == '<'; nothing when it is not a tag.
std::optional<Tag> readTag(std::string_view html, std::size_t start)
{
    Tag tag;
    std::size_t position = start + 1;
    if (position < html.size() && html[position] == '/') {
        tag.isClosing = true;
        ++position;
    }
    while (position < html.size() && (std::isalnum(static_cast<unsigned char>(html[position])) || html[position] == '-'))
        tag.name += asciiLowercase(html[position++]);
    // No name means the "<" was plain text, as in "a < b"; the caller then keeps it.
    if (tag.name.empty())
        return std::nullopt;
    // Each round either skips a separator or takes one attribute. A name can come out empty only
    // at a stray "=", which the value branch consumes, so the position always moves on.
    while (position < html.size() && html[position] != '>') {
        if (isSpace(html[position]) || html[position] == '/') {
            ++position;
            continue;
        }
        std::string name;
        while (position < html.size() && !isSpace(html[position]) && html[position] != '=' && html[position] != '>' && html[position] != '/')
            name += asciiLowercase(html[position++]);
        while (position < html.size() && isSpace(html[position]))
            ++position;
        std::string value;
        if (position < html.size() && html[position] == '=') {
            ++position;
            while (position < html.size() && isSpace(html[position]))
                ++position;
            if (position < html.size() && (html[position] == '"' || html[position] == '\'')) {
                char quote = html[position++];
                // A quoted value may contain ">" and "/". Without its closing quote it takes the
                // rest of the input, and the min below keeps the position within bounds.
                auto close = html.find(quote, position);
                if (close == std::string_view::npos)
                    close = html.size();
                value = html.substr(position, close - position);
                position = std::min(close + 1, html.size());
            } else {
                while (position < html.size() && !isSpace(html[position]) && html[position] != '>')
                    value += html[position++];
            }
        }
        // The first of several attributes with one name wins, as in HTML.
        if (!name.empty() && !tag.attributes.contains(name))
            tag.attributes.emplace(std::move(name), decodeHTMLEntities(value));
    }
    tag.end = std::min(position + 1, html.size());
    return tag;
}

std::optional<ContentResourceType> linkType(const std::string& rel)
{
    // The rel text may hold several words, so this searches inside it: "shortcut icon" gives an
    // image. A style sheet is tested first and wins when both occur.
    auto lowered = asciiLowercased(rel);
    if (lowered.find("stylesheet") != std::string::npos)
        return ContentResourceType::StyleSheet;
    if (lowered.find("icon") != std::string::npos)
        return ContentResourceType::Image;
    return std::nullopt;
}

} // namespace

std::string decodeHTMLEntities(std::string_view text)
{
    static const std::map<std::string, std::uint32_t, std::less<>> kNamed {
        { "amp", '&' }, { "lt", '<' }, { "gt", '>' }, { "quot", '"' }, { "apos", '\'' }, { "nbsp", 0xA0 },
    };
    std::string result;
    for (std::size_t position = 0; position < text.size(); ++position) {
        auto semicolon = text[position] == '&' ? text.find(';', position) : std::string_view::npos;
        // The semicolon must be at most 10 places on, which leaves names of up to 9 characters;
        // #x10FFFF, with 8, still fits. Otherwise the ampersand stays as text.
        if (semicolon == std::string_view::npos || semicolon - position > 10) {
            result += text[position];
            continue;
        }
        auto name = text.substr(position + 1, semicolon - position - 1);
        std::optional<std::uint32_t> codePoint;
        if (name.starts_with('#') && name.size() > 1) {
            bool isHex = name[1] == 'x' || name[1] == 'X';
            auto digits = name.substr(isHex ? 2 : 1);
            std::uint32_t value = 0;
            auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, isHex ? 16 : 10);
            // All the digits must be used: &#x41; gives 0x41, the letter A, while &#12a; stays as
            // it is.
            if (error == std::errc() && end == digits.data() + digits.size() && !digits.empty())
                codePoint = value;
        } else if (auto found = kNamed.find(name); found != kNamed.end())
            codePoint = found->second;
        if (!codePoint) {
            result += text[position];
            continue;
        }
        appendUTF8(result, *codePoint);
        // The loop's own step then passes the semicolon. Output is not read again, so &amp;lt;
        // gives &lt; and is not decoded twice.
        position = semicolon;
    }
    return result;
}

HTMLDocument HTMLDocument::parse(std::string_view html)
{
    HTMLDocument document;
    std::string rawText;
    std::size_t position = 0;
    while (position < html.size()) {
        auto open = html.find('<', position);
        rawText += html.substr(position, open == std::string_view::npos ? std::string_view::npos : open - position);
        if (open == std::string_view::npos)
            break;
        if (html.substr(open).starts_with("<!--")) {
            auto close = html.find("-->", open + 4);
            position = close == std::string_view::npos ? html.size() : close + 3;
            continue;
        }
        auto tag = readTag(html, open);
        if (!tag) {
            rawText += '<';
            position = open + 1;
            continue;
        }
        position = tag->end;
        // A tag separates words: two table cells "a" and "b" give "a b". A comment adds no space,
        // so the text on both sides of it joins.
        rawText += ' ';
        if (tag->isClosing)
            continue;
        // An empty attribute counts as missing. The pointer leads into this tag's map, so it ends
        // with this round of the loop.
        auto attribute = [&](const char* name) -> const std::string* {
            auto found = tag->attributes.find(name);
            return found == tag->attributes.end() || found->second.empty() ? nullptr : &found->second;
        };
        // The content of these elements is not markup, and a "<" in a script must not be read as a
        // tag. The search goes straight to the closing tag, and the content stays out of the text.
        if (tag->name == "title" || tag->name == "script" || tag->name == "style") {
            auto close = findClosingTag(html, position, tag->name);
            auto content = html.substr(position, close == std::string_view::npos ? std::string_view::npos : close - position);
            if (tag->name == "title" && !document.m_title)
                document.m_title = collapsedWhiteSpace(decodeHTMLEntities(content));
            if (tag->name == "script") {
                if (auto* source = attribute("src"))
                    document.m_subresources.push_back({ *source, ContentResourceType::Script });
            }
            if (close == std::string_view::npos)
                break;
            auto end = html.find('>', close);
            position = end == std::string_view::npos ? html.size() : end + 1;
            continue;
        }
        if (tag->name == "img") {
            if (auto* source = attribute("src"))
                document.m_subresources.push_back({ *source, ContentResourceType::Image });
        } else if (tag->name == "link") {
            auto* reference = attribute("href");
            auto* relation = attribute("rel");
            if (reference && relation) {
                if (auto type = linkType(*relation))
                    document.m_subresources.push_back({ *reference, *type });
            }
        }
    }
    // Decoding comes after the tags are out, so an encoded "<" ends up as text and cannot start a
    // tag. A decoded no-break space is not collapsed, as isSpace does not count it.
    document.m_text = collapsedWhiteSpace(decodeHTMLEntities(rawText));
    return document;
}

} // namespace platform
