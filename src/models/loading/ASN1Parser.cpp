/*
 * Turns the bytes of a certificate into a tree of ASN1Value by walking the tag, length and content
 * of one element after another. The private parse() drives it: readLength() finds where the
 * content lies, constructed elements recurse one level deeper, and primitive ones go to
 * decodeValue(), which relies on the helpers for times and object identifiers. m_abort is shared
 * by the levels: once a fault sets it, the enclosing ones stop after the element they are in and
 * hand back what they have. Nothing here clears it, so a new attempt needs a new parser.
 */
#include "models/loading/ASN1Parser.h"

#include "foundation/storage/DateText.h"
#include "models/loading/ObjectIdentifiers.h"

#include <ctime>
#include <limits>

namespace vu {

namespace {

enum Tag : std::uint8_t {
    kBoolean = 1,
    kInteger = 2,
    kBitString = 3,
    kOctetString = 4,
    kObjectIdentifier = 6,
    kUTF8String = 12,
    kNumericString = 18,
    kPrintableString = 19,
    kT61String = 20,
    kVideotexString = 21,
    kIA5String = 22,
    kUTCTime = 23,
    kGeneralizedTime = 24,
    kGraphicString = 25,
    kVisibleString = 26,
    kGeneralString = 27,
    kUniversalString = 28,
};

// The identifier byte holds the class in its top two bits, the constructed bit below them and the
// tag number in the low five. So 0xa0 is context-specific, constructed, number 0, and 0x02 is a
// primitive INTEGER.
constexpr std::uint8_t kTagNumberMask = 0x1f;
constexpr std::uint8_t kHighTagNumber = 0x1f;
constexpr std::uint8_t kConstructed = 0x20;
constexpr std::uint8_t kClassMask = 0xc0;
constexpr std::uint8_t kContextSpecific = 0x80;

bool isTextTag(std::uint8_t tag)
{
    switch (tag) {
    case kUTF8String:
    case kNumericString:
    case kPrintableString:
    case kT61String:
    case kVideotexString:
    case kIA5String:
    case kGraphicString:
    case kVisibleString:
    case kGeneralString:
    case kUniversalString:
        return true;
    default:
        return false;
    }
}

// The range must lie inside the text; readTime() ensures that by testing the whole length first. A
// sign or a blank is no digit and gives nothing.
std::optional<int> digits(std::span<const std::uint8_t> text, std::size_t offset, std::size_t count)
{
    int value = 0;
    for (std::size_t index = offset; index < offset + count; ++index) {
        if (text[index] < '0' || text[index] > '9')
            return std::nullopt;
        value = value * 10 + (text[index] - '0');
    }
    return value;
}

// "YYMMDDHHMMSSZ" (UTCTime, years 50 to 99 in the 1900s) or "YYYYMMDDHHMMSSZ" (GeneralizedTime),
// always in UTC as certificates write them.
std::optional<platform::Date> readTime(std::span<const std::uint8_t> text, bool fourDigitYear)
{
    std::size_t yearDigits = fourDigitYear ? 4 : 2;
    // Exactly 13 bytes for a two-digit year and 15 for a four-digit one; the fixed offsets below
    // rely on this.
    if (text.size() != yearDigits + 11 || text.back() != 'Z')
        return std::nullopt;
    auto year = digits(text, 0, yearDigits);
    auto month = digits(text, yearDigits, 2);
    auto day = digits(text, yearDigits + 2, 2);
    auto hour = digits(text, yearDigits + 4, 2);
    auto minute = digits(text, yearDigits + 6, 2);
    auto second = digits(text, yearDigits + 8, 2);
    if (!year || !month || !day || !hour || !minute || !second)
        return std::nullopt;
    // Second 60 is let through for leap seconds.
    if (*month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour > 23 || *minute > 59 || *second > 60)
        return std::nullopt;
    if (!fourDigitYear)
        *year += *year >= 50 ? 1900 : 2000;
    std::tm time {};
    // tm counts years from 1900 and months from 0. timegm reads the fields as UTC, where mktime
    // would apply the local time zone.
    time.tm_year = *year - 1900;
    time.tm_mon = *month - 1;
    time.tm_mday = *day;
    time.tm_hour = *hour;
    time.tm_min = *minute;
    time.tm_sec = *second;
    return platform::Date::fromTimeIntervalSince1970(static_cast<double>(timegm(&time)));
}

// Each number is written in groups of seven bits, the high bit saying that another byte follows.
// 2a 86 48 reads as 42, split into "1.2", then 6 * 128 + 72 = 840, which gives "1.2.840".
std::optional<std::string> decodeObjectIdentifier(std::span<const std::uint8_t> content)
{
    if (content.empty())
        return std::nullopt;
    std::string dotted;
    bool isFirst = true;
    std::uint64_t arc = 0;
    for (std::size_t index = 0; index < content.size(); ++index) {
        auto byte = content[index];
        // Tested before the shift, so that seven more bits cannot push the number past the signed
        // 64-bit range.
        if (arc > (static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) >> 7))
            return std::nullopt;
        arc = (arc << 7) | (byte & 0x7f);
        if (byte & 0x80) {
            // The last byte still announces another one, so the identifier is cut off.
            if (index + 1 == content.size())
                return std::nullopt;
            continue;
        }
        if (isFirst) {
            // The first subidentifier holds the first two arcs.
            auto first = arc < 80 ? arc / 40 : 2;
            // 42 gives 1 and 2. From 80 on the first arc is 2 and the rest may exceed 39: 85 gives
            // 2 and 5.
            dotted += std::to_string(first);
            dotted += '.';
            dotted += std::to_string(arc - first * 40);
            isFirst = false;
        } else {
            dotted += '.';
            dotted += std::to_string(arc);
        }
        arc = 0;
    }
    return dotted;
}

} // namespace

ASN1Parser::ASN1Parser(std::span<const std::uint8_t> data)
    : m_data(data)
{
}

std::optional<std::size_t> ASN1Parser::readLength(std::size_t& cursor) const
{
    if (cursor >= m_data.size())
        return std::nullopt;
    auto first = m_data[cursor++];
    if (first < 0x80)
        return first;
    if (first == 0x80) {
        // Indefinite form: the content runs up to the first pair of zero bytes, which is then
        // read as an element of its own.
        for (auto index = cursor; index + 1 < m_data.size(); ++index) {
            if (m_data[index] == 0 && m_data[index + 1] == 0)
                return index - cursor;
        }
        return 0;
    }
    // Long form: the low seven bits count the length bytes that follow, highest first. 82 01 2c
    // means two bytes and a length of 300.
    std::size_t count = first - 0x80;
    if (cursor + count > m_data.size())
        return std::nullopt;
    std::uint64_t length = 0;
    for (std::size_t index = 0; index < count; ++index) {
        if (length > (static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) >> 8))
            return std::nullopt;
        length = (length << 8) | m_data[cursor + index];
    }
    cursor += count;
    return static_cast<std::size_t>(length);
}

// The range must already lie within the data, which parse() checks before it calls. Only the tag
// number picks the reading; the class of the element plays no part.
std::optional<ASN1Value> ASN1Parser::decodeValue(std::uint8_t tagNumber, std::size_t offset, std::size_t length) const
{
    auto content = m_data.subspan(offset, length);
    switch (tagNumber) {
    case kBoolean:
        if (content.empty())
            return std::nullopt;
        return ASN1Value(content[0] != 0);
    case kInteger:
        // Up to four bytes become a number, 01 00 giving 256; longer ones, such as serial numbers,
        // stay raw bytes.
        if (content.size() <= 4) {
            std::int64_t value = 0;
            for (auto byte : content)
                value = (value << 8) | byte;
            return ASN1Value(value);
        }
        return ASN1Value(platform::Data(content.begin(), content.end()));
    case kBitString:
        if (content.empty())
            return std::nullopt;
        return ASN1Value(ASN1BitString { content[0], platform::Data(content.begin() + 1, content.end()) });
    case kOctetString:
        return ASN1Value(platform::Data(content.begin(), content.end()));
    case kObjectIdentifier: {
        auto dotted = decodeObjectIdentifier(content);
        if (!dotted)
            return std::nullopt;
        if (auto name = algorithmName(*dotted))
            return ASN1Value(std::string(*name));
        return ASN1Value(attributeLabel(*dotted));
    }
    case kUTCTime:
    case kGeneralizedTime: {
        // A date that does not read is no fault of the structure: it shows as nothing.
        auto date = readTime(content, tagNumber == kGeneralizedTime);
        if (!date)
            return ASN1Value();
        return ASN1Value(mediumDateTimeText(*date));
    }
    default:
        // The text types share one path: their bytes are taken as UTF-8, and content that is not
        // valid UTF-8 stops the parse.
        if (isTextTag(tagNumber)) {
            if (!isValidUTF8(content))
                return std::nullopt;
            return ASN1Value(std::string(content.begin(), content.end()));
        }
        // A type without a reading here, NULL for instance, becomes an empty list and keeps its
        // place among its siblings.
        return ASN1Value();
    }
}

std::optional<ASN1Value::List> ASN1Parser::parse(std::size_t offset, std::size_t length)
{
    return parse(offset, length, 0);
}

std::optional<ASN1Value::List> ASN1Parser::parse(std::size_t offset, std::size_t length, int depth)
{
    if (m_abort)
        return ASN1Value::List {};
    // The offset is tested first, since the subtraction after it would wrap around for an offset
    // past the end.
    if (offset > m_data.size() || length > m_data.size() - offset || depth > kMaximumDepth) {
        m_abort = true;
        return std::nullopt;
    }
    auto end = offset + length;
    auto position = offset;
    ASN1Value::List values;
    while (position < end) {
        auto identifier = m_data[position];
        std::uint8_t tagNumber = identifier & kTagNumberMask;
        // All five bits set mean that the tag number continues in further bytes, a form this
        // reader refuses.
        if (tagNumber == kHighTagNumber) {
            m_abort = true;
            return std::nullopt;
        }
        std::size_t contentStart = position + 1;
        auto contentLength = readLength(contentStart);
        // The content must end within the enclosing element, not merely within the data.
        // contentStart is compared first to keep the subtraction from wrapping.
        if (!contentLength || contentStart > end || *contentLength > end - contentStart) {
            m_abort = true;
            return std::nullopt;
        }
        std::optional<std::uint8_t> contextTag;
        if ((identifier & kClassMask) == kContextSpecific)
            contextTag = tagNumber;
        if (identifier & kConstructed) {
            if (auto children = parse(contentStart, *contentLength, depth + 1)) {
                // A single child takes the place of its wrapper: a context-specific element 0
                // around INTEGER 2 becomes the integer 2 with context tag 0.
                ASN1Value value = children->size() == 1 ? std::move(children->front()) : ASN1Value(std::move(*children));
                // Set only when the wrapper has a tag, so that a child moved up from an untagged
                // wrapper keeps its own.
                if (contextTag)
                    value.setContextTag(contextTag);
                values.push_back(std::move(value));
            }
        } else {
            auto value = decodeValue(tagNumber, contentStart, *contentLength);
            if (!value) {
                m_abort = true;
                return std::nullopt;
            }
            value->setContextTag(contextTag);
            values.push_back(std::move(*value));
        }
        position = contentStart + *contentLength;
        // The fault lay in a child, which was left out; the values read before it are still
        // returned.
        if (m_abort)
            return values;
    }
    return values;
}

} // namespace vu
