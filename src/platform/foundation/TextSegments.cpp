/*
 * Cuts UTF-8 text into sentences and paragraphs and filters it down to its word characters.
 * Sentences come from an ICU break iterator kept per thread; the other two functions walk the text
 * with nextCodePoint and test each code point. The sentence and paragraph results are views into
 * the caller's bytes, so that text must outlive them, while the filtered text is a string of its
 * own.
 */
#include "platform/foundation/TextSegments.h"

#include "platform/foundation/UnicodeText.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <memory>

namespace platform {

namespace {

    struct SentenceTextCloser {
        void operator()(UText* text) const { utext_close(text); }
    };

    // Each thread keeps its own iterator: creating one loads rule data and is costly, and the
    // summaries of pages run on the workers.
    icu::BreakIterator* sentenceBreakIterator()
    {
        // The lambda runs once per thread. A failed creation is kept as null and not tried again,
        // so callers must check the pointer.
        thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
            UErrorCode status = U_ZERO_ERROR;
            std::unique_ptr<icu::BreakIterator> created(
                icu::BreakIterator::createSentenceInstance(icu::Locale::getRoot(), status));
            if (U_FAILURE(status))
                created.reset();
            return created;
        }();
        return iterator.get();
    }

    bool isParagraphSeparator(char32_t codePoint)
    {
        return codePoint == U'\n' || codePoint == U'\r' || codePoint == 0x85 || codePoint == 0x2029;
    }

    bool isWordCharacter(char32_t codePoint)
    {
        auto character = static_cast<UChar32>(codePoint);
        return u_hasBinaryProperty(character, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(character) & U_GC_M_MASK)
            || u_charType(character) == U_DECIMAL_DIGIT_NUMBER || u_charType(character) == U_CONNECTOR_PUNCTUATION
            || codePoint == 0x200C || codePoint == 0x200D;
    }

} // namespace

std::vector<std::string_view> sentences(std::string_view utf8)
{
    std::vector<std::string_view> result;
    if (utf8.empty())
        return result;
    auto* iterator = sentenceBreakIterator();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, SentenceTextCloser> text(
        utext_openUTF8(nullptr, utf8.data(), static_cast<int64_t>(utf8.size()), &status));
    // Without an iterator or a readable text the whole input counts as one sentence, so no text is
    // lost.
    if (!iterator || U_FAILURE(status)) {
        result.push_back(utf8);
        return result;
    }
    iterator->setText(text.get(), status);
    int32_t start = iterator->first();
    // The UText is opened over UTF-8, so the iterator's boundaries are byte offsets and can cut
    // the view directly.
    for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE; start = end, end = iterator->next())
        result.push_back(utf8.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
    // The iterator keeps a pointer into the text; leave it on an empty one.
    iterator->setText(icu::UnicodeString());
    return result;
}

std::vector<std::string_view> paragraphs(std::string_view utf8)
{
    std::vector<std::string_view> result;
    std::size_t start = 0;
    std::size_t index = 0;
    while (index < utf8.size()) {
        std::size_t at = index;
        char32_t codePoint = nextCodePoint(utf8, index);
        if (!isParagraphSeparator(codePoint))
            continue;
        result.push_back(utf8.substr(start, at - start));
        // CR LF counts as one separator; otherwise "a\r\nb" would give an empty paragraph between
        // "a" and "b".
        if (codePoint == U'\r' && index < utf8.size() && utf8[index] == '\n')
            ++index;
        start = index;
    }
    // A separator at the very end opens no further paragraph: "a\n\nb\n" gives "a", "" and "b".
    if (start < utf8.size())
        result.push_back(utf8.substr(start));
    return result;
}

std::string wordCharacters(std::string_view utf8)
{
    std::string result;
    result.reserve(utf8.size());
    std::size_t index = 0;
    while (index < utf8.size()) {
        std::size_t at = index;
        char32_t codePoint = nextCodePoint(utf8, index);
        if (isWordCharacter(codePoint))
            result.append(utf8.substr(at, index - at));
    }
    return result;
}

} // namespace platform
