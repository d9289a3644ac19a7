/*
 * Turns a Value tree into XML property list text in one recursive walk, held in a single string
 * that each step appends to. write() puts down the header, has an encoder walk the tree from the
 * root at depth 0, and adds the footer if that succeeds. Arrays and dictionaries call back into
 * encode() one level deeper, so depth serves both as the indentation and as the nesting limit. A
 * failure travels up as false: the innermost call records the problem, and each enclosing
 * container adds its index or key on the way out. Text written before a failure stays in the
 * string, which write() then drops.
 */
#include "platform/foundation/XMLPropertyListWriter.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/PropertyListDepth.h"
#include "platform/foundation/UnicodeText.h"
#include "platform/foundation/UnwritableValue.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

namespace platform {

namespace {

    constexpr std::string_view kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                         "<plist version=\"1.0\">\n";
    constexpr std::string_view kFooter = "</plist>\n";

    // The text form has four-digit years: 0000-01-01T00:00:00Z (distantPast is in the year 0 of
    // the Gregorian calendar) and the first second of the year 10000, in seconds since 2001.
    constexpr double kFirstWritableDate = -63145526400.0;
    // Exclusive bound: the last whole second that fits is 252423993599, at 9999-12-31T23:59:59Z.
    constexpr double kEndOfWritableDates = 252423993600.0;

    // Shortest text that reads back as the same double.
    template<typename... Format>
    void appendNumber(std::string& output, double value, Format... format)
    {
        // Fixed notation is what needs the room: the smallest positive double, 5e-324, takes 326
        // characters that way. If the text did not fit, nothing would be appended.
        std::array<char, 400> buffer {};
        auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format...);
        output.append(buffer.data(), error == std::errc() ? end : buffer.data());
    }

    class XMLEncoder {
    public:
        explicit XMLEncoder(std::string& output)
            : m_output(output)
        {
        }

        // Appends one value, with its own indentation and line end. After false the output may end
        // in the middle of an element, so the caller must stop and discard it.
        bool encode(const Value& value, std::size_t depth)
        {
            // The root has depth 0 and a value at exactly the maximum is still written. Checking
            // before the switch also bounds the recursion, since both containers come back through
            // here.
            if (depth > kMaximumPropertyListDepth)
                return fail("values nested too deeply");
            // The accessors dereferenced below are each used only under the case for their own
            // type. There is no default, so a compiler can warn about an enumerator without a
            // case.
            switch (value.type()) {
            case Value::Type::Null:
                return fail("a null value");
            case Value::Type::String:
                return element("string", *value.string(), depth);
            case Value::Type::Integer:
                indent(depth);
                m_output += "<integer>";
                m_output += std::to_string(value.integerValue());
                m_output += "</integer>\n";
                return true;
            case Value::Type::Real:
                indent(depth);
                m_output += "<real>";
                appendReal(value.realValue());
                m_output += "</real>\n";
                return true;
            case Value::Type::Boolean:
                indent(depth);
                m_output += value.boolValue() ? "<true/>\n" : "<false/>\n";
                return true;
            case Value::Type::Date:
                return encodeDate(value.dateValue(), depth);
            case Value::Type::Data:
                indent(depth);
                m_output += "<data>";
                m_output += base64Encoded(*value.data());
                m_output += "</data>\n";
                return true;
            case Value::Type::Array:
                return encodeArray(*value.array(), depth);
            case Value::Type::Dictionary:
                return encodeDictionary(*value.dictionary(), depth);
            }
            return fail("a value of an unknown type");
        }

        std::string errorMessage() const { return m_unwritable.message(); }

    private:
        bool fail(std::string what)
        {
            m_unwritable.setProblem(std::move(what));
            return false;
        }

        // Runs innermost first as the calls return. For a null at index 2 of an array under the
        // key "a", fail() is followed by failedAt(2) and then by failedAt() with the address of
        // "a".
        bool failedAt(UnwritableValue::PathComponent component)
        {
            m_unwritable.addParent(component);
            return false;
        }

        void indent(std::size_t depth) { m_output.append(depth, '\t'); }

        // The name goes out unescaped, so it must be a plain element name; only the text is
        // escaped.
        bool element(std::string_view name, const std::string& text, std::size_t depth)
        {
            indent(depth);
            m_output += '<';
            m_output += name;
            m_output += '>';
            if (!appendEscaped(text))
                return false;
            m_output += "</";
            m_output += name;
            m_output += ">\n";
            return true;
        }

        // XML 1.0 holds no control character but tab, line feed and carriage return, not even as
        // a character reference. A carriage return is written as one, since readers turn a raw
        // one into a line feed.
        bool appendEscaped(std::string_view text)
        {
            std::size_t index = 0;
            while (index < text.size()) {
                // Where char is signed, a byte from 0x80 up would be negative and miss the test
                // for multi-byte text.
                auto byte = static_cast<unsigned char>(text[index]);
                if (byte >= 0x80) {
                    std::size_t start = index;
                    // Moves index past the sequence it decodes; the loop relies on this to make
                    // progress.
                    char32_t codePoint = nextCodePoint(text, index);
                    // XML excludes these two code points even though UTF-8 can encode them.
                    if (codePoint == 0xFFFE || codePoint == 0xFFFF)
                        return fail("a string with a character XML cannot hold");
                    // Malformed input decodes to U+FFFD too, so the replacement is encoded afresh;
                    // copying the source bytes would carry the bad ones into the file. Other
                    // sequences are copied unchanged.
                    if (codePoint == 0xFFFD)
                        appendUTF8(m_output, codePoint);
                    else
                        m_output.append(text.substr(start, index - start));
                    continue;
                }
                ++index;
                switch (byte) {
                case '&':
                    m_output += "&amp;";
                    continue;
                case '<':
                    m_output += "&lt;";
                    continue;
                case '>':
                    m_output += "&gt;";
                    continue;
                case '\r':
                    // For example, "a\r\nb" becomes "a&#13;" and a raw line feed before "b", which
                    // reads back with both characters.
                    m_output += "&#13;";
                    continue;
                case '\t':
                case '\n':
                    m_output += static_cast<char>(byte);
                    continue;
                case 0:
                    return fail("a string with a NUL character");
                default:
                    if (byte < 0x20)
                        return fail("a string with a control character XML cannot hold");
                    m_output += static_cast<char>(byte);
                }
            }
            return true;
        }

        // Non-finite values are spelled out here because to_chars may put a sign on a nan. The
        // rest takes the shortest form: 0.1 gives "0.1" and negative zero gives "-0".
        void appendReal(double value)
        {
            if (std::isnan(value))
                m_output += "nan";
            else if (std::isinf(value))
                m_output += value < 0 ? "-inf" : "inf";
            else
                appendNumber(m_output, value);
        }

        // Whole seconds as every reader takes them; a fraction, where there is one, follows the
        // seconds, so that our reader gets the same date back (exactly, but within the second
        // before 2001, where the fraction keeps 16 digits).
        bool encodeDate(Date date, std::size_t depth)
        {
            double seconds = date.timeIntervalSinceReferenceDate();
            // Written as a negated range so that a nan, for which both comparisons are false, is
            // refused as well.
            if (!(seconds >= kFirstWritableDate && seconds < kEndOfWritableDates))
                return fail("a date outside the years 0 to 9999");
            // Rounds down rather than toward zero, so that the fraction is not negative before
            // 2001: -0.25 splits into -1 and 0.75, written as 2000-12-31T23:59:59.75Z.
            double whole = std::floor(seconds);
            auto text = Date::fromTimeIntervalSinceReferenceDate(whole).iso8601String();
            indent(depth);
            m_output += "<date>";
            // Leaves off the closing "Z", which has to come after the fraction.
            m_output.append(text, 0, text.size() - 1);
            if (double fraction = seconds - whole; fraction > 0) {
                std::string digits;
                appendNumber(digits, fraction, std::chars_format::fixed);
                m_output.append(digits, 1); // without the leading "0"
            }
            m_output += "Z</date>\n";
            return true;
        }

        bool encodeArray(const Array& elements, std::size_t depth)
        {
            indent(depth);
            if (elements.empty()) {
                m_output += "<array/>\n";
                return true;
            }
            m_output += "<array>\n";
            for (std::size_t index = 0; index < elements.size(); ++index) {
                if (!encode(elements[index], depth + 1))
                    return failedAt(index);
            }
            indent(depth);
            m_output += "</array>\n";
            return true;
        }

        bool encodeDictionary(const Dictionary& entries, std::size_t depth)
        {
            indent(depth);
            if (entries.empty()) {
                m_output += "<dict/>\n";
                return true;
            }
            m_output += "<dict>\n";
            for (auto& [key, member] : entries) {
                // A key sits at the same depth as its value, one level inside the dict element.
                if (!element("key", key, depth + 1)) {
                    // The key itself is at fault: name it as the binary writer does.
                    if (key.find('\0') != std::string::npos)
                        fail("a key with a NUL character");
                    return failedAt(&key);
                }
                if (!encode(member, depth + 1))
                    return failedAt(&key);
            }
            indent(depth);
            m_output += "</dict>\n";
            return true;
        }

        std::string& m_output;
        UnwritableValue m_unwritable;
    };

} // namespace

std::optional<Data> XMLPropertyListWriter::write(const Value& value)
{
    std::string text(kHeader);
    XMLEncoder encoder(text);
    if (!encoder.encode(value, 0)) {
        m_errorMessage = encoder.errorMessage();
        return std::nullopt;
    }
    text += kFooter;
    // Clears what an earlier failed call left, so one writer can be used for several values.
    m_errorMessage.clear();
    return Data(text.begin(), text.end());
}

} // namespace platform
