/*
 * Works on UTF-8 text: splits it into grapheme clusters, normalizes and changes case, searches and
 * trims it, and classifies code points, leaving the Unicode rules to ICU. The loops that walk text
 * advance with nextCodePoint, and its result feeds the classifiers. Case folding ends in NFC
 * normalization, and the search for non-ASCII text compares the folded forms. Several functions
 * handle pure ASCII first, without converting to ICU's UTF-16 strings. The only state kept between
 * calls is one break iterator per thread.
 */
#include "platform/foundation/UnicodeText.h"

#include "platform/foundation/ASCIIText.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>

namespace platform {

namespace {

struct TextCloser {
    void operator()(UText* text) const { utext_close(text); }
};

// Each thread keeps its own break iterator: creating one loads rule data and is costly.
icu::BreakIterator* characterBreakIterator()
{
    // The initializer runs once per thread. If creation fails, the null pointer stays for the life
    // of that thread, so callers must check for it.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> created(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status))
            created.reset();
        return created;
    }();
    return iterator.get();
}

} // namespace

// The clusters are views into the caller's bytes, which must outlive them; together they cover the
// whole input in order. "e" followed by U+0301 is one cluster of three bytes.
std::vector<std::string_view> graphemeClusters(std::string_view utf8)
{
    std::vector<std::string_view> clusters;
    if (utf8.empty())
        return clusters;
    auto* iterator = characterBreakIterator();
    UErrorCode status = U_ZERO_ERROR;
    // ICU reads the UTF-8 bytes in place and reports boundaries as byte offsets, so they can go
    // straight into substr. Boundaries from a UTF-16 copy would have to be mapped back first.
    std::unique_ptr<UText, TextCloser> text(
        utext_openUTF8(nullptr, utf8.data(), static_cast<int64_t>(utf8.size()), &status));
    if (!iterator || U_FAILURE(status)) {
        // Without break rules every code point stands alone: degraded, never lost text.
        std::size_t index = 0;
        while (index < utf8.size()) {
            std::size_t start = index;
            nextCodePoint(utf8, index);
            clusters.push_back(utf8.substr(start, index - start));
        }
        return clusters;
    }
    iterator->setText(text.get(), status);
    int32_t start = iterator->first();
    // Each boundary ends one cluster and starts the next: for "e", U+0301, "x" the boundaries 0,
    // 3, 4 give substr(0, 3) and substr(3, 1).
    for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE; start = end, end = iterator->next())
        clusters.push_back(utf8.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
    // The iterator keeps a pointer into the text; leave it on an empty one.
    iterator->setText(icu::UnicodeString());
    return clusters;
}

std::string normalizedNFC(std::string_view utf8)
{
    // ASCII text is already in NFC, so it needs no conversion.
    if (isASCII(utf8))
        return std::string(utf8);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return std::string(utf8);
    auto source = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    icu::UnicodeString normalized = normalizer->normalize(source, status);
    if (U_FAILURE(status))
        return std::string(utf8);
    std::string result;
    normalized.toUTF8String(result);
    return result;
}

// Decodes the code point at index and moves index past it; index must be less than the size on
// entry. An ill-formed sequence gives U+FFFD but still advances at least one byte, so loops built
// on this end. For the bytes C3 A9 it returns U+00E9 and adds 2 to index.
char32_t nextCodePoint(std::string_view utf8, std::size_t& index)
{
    auto bytes = reinterpret_cast<const uint8_t*>(utf8.data());
    auto length = static_cast<int32_t>(utf8.size());
    auto position = static_cast<int32_t>(index);
    UChar32 codePoint = 0;
    U8_NEXT(bytes, position, length, codePoint);
    index = static_cast<std::size_t>(position);
    return codePoint < 0 ? U'\uFFFD' : static_cast<char32_t>(codePoint);
}

void appendUTF8(std::string& text, char32_t codePoint)
{
    // Surrogates and values above U+10FFFF have no UTF-8 form. Replacing them first means the
    // append below cannot fail, so isError is not read.
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        codePoint = U'\uFFFD';
    uint8_t buffer[U8_MAX_LENGTH];
    int32_t length = 0;
    [[maybe_unused]] UBool isError = false;
    U8_APPEND(buffer, length, U8_MAX_LENGTH, static_cast<UChar32>(codePoint), isError);
    text.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

bool isWhitespaceOrNewline(char32_t codePoint)
{
    return u_hasBinaryProperty(static_cast<UChar32>(codePoint), UCHAR_WHITE_SPACE);
}

bool isNewline(char32_t codePoint)
{
    return (codePoint >= 0x0A && codePoint <= 0x0D) || codePoint == 0x85 || codePoint == 0x2028 || codePoint == 0x2029;
}

bool isControlOrFormat(char32_t codePoint)
{
    auto category = u_charType(static_cast<UChar32>(codePoint));
    return category == U_CONTROL_CHAR || category == U_FORMAT_CHAR;
}

bool isNumber(char32_t codePoint)
{
    auto category = u_charType(static_cast<UChar32>(codePoint));
    return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

// Accepts only characters assigned by Unicode 3.2: U+20AC (age 2.1) passes, U+1F600 (age 6.1) is
// illegal. Noncharacters need their own test because they carry an age too; U+FFFF has 1.1.
bool isIllegalCharacter(char32_t codePoint)
{
    if (codePoint > 0x10FFFF)
        return true;
    if (u_hasBinaryProperty(static_cast<UChar32>(codePoint), UCHAR_NONCHARACTER_CODE_POINT))
        return true;
    UVersionInfo age;
    u_charAge(static_cast<UChar32>(codePoint), age);
    bool isUnassignedThen = age[0] == 0 && age[1] == 0 && age[2] == 0 && age[3] == 0;
    bool isNewerThan32 = age[0] > 3 || (age[0] == 3 && age[1] > 2);
    return isUnassignedThen || isNewerThan32;
}

std::string lowercased(std::string_view utf8)
{
    std::string lower(utf8);
    bool isASCII = true;
    for (auto& character : lower) {
        if (static_cast<unsigned char>(character) >= 0x80) {
            isASCII = false;
            break;
        }
        if (character >= 'A' && character <= 'Z')
            character = static_cast<char>(character - 'A' + 'a');
    }
    if (isASCII)
        return lower;
    // Starts again from utf8, since lower may be half converted. The root locale keeps the result
    // independent of the user's language, such as the Turkish dotless i.
    auto text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    text.toLower(icu::Locale::getRoot());
    lower.clear();
    text.toUTF8String(lower);
    return lower;
}

// The result can differ in length from the input: "ß" becomes "SS".
std::string uppercased(std::string_view utf8)
{
    auto text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    text.toUpper(icu::Locale::getRoot());
    std::string upper;
    text.toUTF8String(upper);
    return upper;
}

std::string caseFolded(std::string_view utf8)
{
    if (isASCII(utf8)) {
        std::string folded(utf8);
        for (auto& character : folded) {
            if (character >= 'A' && character <= 'Z')
                character = static_cast<char>(character - 'A' + 'a');
        }
        return folded;
    }
    auto text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    text.foldCase();
    std::string folded;
    text.toUTF8String(folded);
    // Composing after folding makes equivalent spellings equal: "É" and "E" with U+0301 both end
    // as "é".
    return normalizedNFC(folded);
}

bool containsIgnoringCase(std::string_view text, std::string_view term)
{
    if (term.empty())
        return true;
    // Both sides must be ASCII for the bytewise search. With "straße" and "STRASSE" only folding
    // finds the match, as both become "strasse".
    if (isASCII(text) && isASCII(term)) {
        auto lower = [](char character) {
            return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a') : character;
        };
        auto found = std::search(text.begin(), text.end(), term.begin(), term.end(),
            [&](char textCharacter, char termCharacter) { return lower(textCharacter) == lower(termCharacter); });
        return found != text.end();
    }
    return caseFolded(text).find(caseFolded(term)) != std::string::npos;
}

// Returns a view into the input, without copying. For text that is all whitespace the first loop
// reaches the end, the second does not run, and the view is empty.
std::string_view trimmingWhitespace(std::string_view utf8)
{
    std::size_t start = 0;
    while (start < utf8.size()) {
        std::size_t next = start;
        if (!isWhitespaceOrNewline(nextCodePoint(utf8, next)))
            break;
        start = next;
    }
    std::size_t end = utf8.size();
    while (end > start) {
        // Steps back over one code point: continuation bytes are 10xxxxxx.
        std::size_t previous = end - 1;
        // For U+3000 (E3 80 80) this moves from the last byte back two to E3, where decoding can
        // begin. The bound on start keeps it out of what the first loop trimmed.
        while (previous > start && (static_cast<unsigned char>(utf8[previous]) & 0xC0) == 0x80)
            --previous;
        std::size_t index = previous;
        if (!isWhitespaceOrNewline(nextCodePoint(utf8, index)))
            break;
        end = previous;
    }
    return utf8.substr(start, end - start);
}

} // namespace platform
