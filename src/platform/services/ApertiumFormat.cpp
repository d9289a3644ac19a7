#include "platform/services/ApertiumFormat.h"

#include "platform/services/TranslationSession.h"

#include <glib.h>

#include <algorithm>
#include <optional>

#include <fmt/format.h>

namespace platform {

namespace {

    // What the stream gives a meaning of its own: escaped in text and inside blocks of format.
    constexpr std::string_view kReservedCharacters = "\\[]^$/@<>{}";
    constexpr std::string_view kPrintfLengths[] = { "hh", "ll", "h", "l", "q", "L", "z", "t", "j" };
    constexpr std::string_view kPrintfConversions = "@dDiuUxXoOfFeEgGcCsSpaA%";
    // Put after a paragraph and at the end, as the translator's own text deformatter does: the
    // sentence then ends there, and the empty block after the period marks it as ours to take away.
    // The blank between them matters: some pairs' analysers (English to Serbo-Croatian) drop the
    // word before a period that a block follows at once.
    constexpr std::string_view kSentenceEnd = ". []";

    bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }
    bool isASCIILetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

    std::size_t countWhile(std::string_view text, std::size_t from, bool (*predicate)(char))
    {
        std::size_t end = from;
        while (end < text.size() && predicate(text[end]))
            ++end;
        return end - from;
    }

    // "%@", "%1$@", "%-5.2lf", "%%": a printf placeholder at the start of the text, or 0.
    std::size_t printfPlaceholderLength(std::string_view text)
    {
        std::size_t end = 1;
        if (auto digits = countWhile(text, end, isDecimalDigit); digits && end + digits < text.size() && text[end + digits] == '$')
            end += digits + 1;
        while (end < text.size() && std::string_view("-+#0").find(text[end]) != std::string_view::npos)
            ++end;
        if (end < text.size() && text[end] == '*')
            ++end;
        else
            end += countWhile(text, end, isDecimalDigit);
        if (end < text.size() && text[end] == '.') {
            ++end;
            if (end < text.size() && text[end] == '*')
                ++end;
            else
                end += countWhile(text, end, isDecimalDigit);
        }
        for (auto length : kPrintfLengths) {
            if (text.substr(end).starts_with(length)) {
                end += length.size();
                break;
            }
        }
        if (end < text.size() && kPrintfConversions.find(text[end]) != std::string_view::npos)
            return end + 1;
        return 0;
    }

    // `open`, a run of at least one character the predicate takes, `close`: "#c#", "%version%",
    // "{{URL}}", "<3>", "[0]".
    std::size_t delimitedTokenLength(std::string_view text, std::string_view open, bool (*predicate)(char),
        std::string_view close)
    {
        if (!text.starts_with(open))
            return 0;
        auto run = countWhile(text, open.size(), predicate);
        if (!run || !text.substr(open.size() + run).starts_with(close))
            return 0;
        return open.size() + run + close.size();
    }

    // The length of what must come back unchanged at the start of the text, or 0.
    std::size_t protectedTokenLength(std::string_view text)
    {
        switch (text.front()) {
        case '%':
            if (auto length = delimitedTokenLength(text, "%", isASCIILetter, "%"))
                return length;
            return printfPlaceholderLength(text);
        case '#':
            return delimitedTokenLength(text, "#", isASCIILetter, "#");
        case '{':
            return delimitedTokenLength(text, "{{", [](char c) { return isASCIILetter(c) || c == '_'; }, "}}");
        case '<':
            return delimitedTokenLength(text, "<", isDecimalDigit, ">");
        case '[':
            return delimitedTokenLength(text, "[", isDecimalDigit, "]");
        case '~':
            // The translator's last step joins words at a "~" and drops it.
            return 1;
        default:
            return 0;
        }
    }

    // A document's tag or protected region as the locale's HTML split leaves them: "<3>", "[0]".
    bool isDocumentPlaceholder(std::string_view text)
    {
        return !text.empty() && (text.front() == '<' || text.front() == '[') && protectedTokenLength(text) > 0;
    }

    void appendEscaped(std::string& stream, std::string_view text)
    {
        for (char c : text) {
            if (kReservedCharacters.find(c) != std::string_view::npos)
                stream += '\\';
            stream += c;
        }
    }

    void appendBlock(std::string& stream, std::string_view content)
    {
        stream += '[';
        appendEscaped(stream, content);
        stream += ']';
    }

    std::string mark(std::size_t index) { return fmt::format("[vu-{}]", index); }

    std::unexpected<Error> malformed(std::string message) { return unexpectedError(TranslationSession::kErrorDomain, 2, std::move(message)); }

} // namespace

std::string ApertiumFormat::deformat(std::string_view text, std::size_t index)
{
    std::string stream = mark(index);
    stream.reserve(stream.size() + text.size() + text.size() / 8 + kSentenceEnd.size());
    std::size_t position = 0;
    // Whether words came since the last sentence end.
    bool inSentence = false;
    while (position < text.size()) {
        auto rest = text.substr(position);
        if (auto length = protectedTokenLength(rest)) {
            // Two of a document's tags in a row ("</h1><p>") end a block and start the next: the
            // sentence ends there, else the translator reads a heading and the text under it as
            // one sentence and moves words across. A single tag ("<em>") sits inside a sentence.
            if (inSentence && isDocumentPlaceholder(rest) && isDocumentPlaceholder(rest.substr(length))) {
                stream += kSentenceEnd;
                inSentence = false;
            }
            appendBlock(stream, rest.substr(0, length));
            position += length;
            continue;
        }
        if (rest.front() == '\n' || rest.front() == '\r') {
            auto breaks = rest.substr(0, rest.find_first_not_of("\r\n"));
            if (std::ranges::count(breaks, '\n') >= 2) {
                stream += kSentenceEnd;
                inSentence = false;
            }
            appendBlock(stream, breaks);
            position += breaks.size();
            continue;
        }
        appendEscaped(stream, rest.substr(0, 1));
        inSentence = true;
        ++position;
    }
    stream += kSentenceEnd;
    return stream;
}

Expected<std::string> ApertiumFormat::reformat(std::string_view answer, std::size_t index)
{
    if (!g_utf8_validate_len(answer.data(), static_cast<gssize>(answer.size()), nullptr))
        return malformed("The translator answered with text that is not UTF-8");
    auto expectedMark = mark(index);
    if (!answer.starts_with(expectedMark))
        return malformed(fmt::format("The translator's answer {} belongs to another text", index + 1));

    std::string text;
    text.reserve(answer.size());
    // Where the sentence end that went in with the text begins: a period of the answer's own (not
    // an escaped one), followed by nothing or by the one blank that came with it.
    std::optional<std::size_t> sentenceEnd;
    std::size_t position = expectedMark.size();
    while (position < answer.size()) {
        char c = answer[position];
        if (c == '\\') {
            if (position + 1 == answer.size())
                return malformed("The translator's answer ends in the middle of an escape");
            text += answer[position + 1];
            position += 2;
            sentenceEnd.reset();
            continue;
        }
        if (c != '[') {
            if (c == '.')
                sentenceEnd = text.size();
            else if (!(c == ' ' && sentenceEnd && text.size() == *sentenceEnd + 1))
                sentenceEnd.reset();
            text += c;
            ++position;
            continue;
        }
        std::string content;
        std::size_t end = position + 1;
        for (; end < answer.size() && answer[end] != ']'; ++end) {
            if (answer[end] == '\\' && end + 1 < answer.size())
                ++end;
            content += answer[end];
        }
        if (end == answer.size())
            return malformed("The translator's answer leaves a block of format open");
        // The sentence end that went in with the text comes out again.
        if (content.empty() && sentenceEnd)
            text.resize(*sentenceEnd);
        text += content;
        sentenceEnd.reset();
        position = end + 1;
    }
    return text;
}

} // namespace platform
