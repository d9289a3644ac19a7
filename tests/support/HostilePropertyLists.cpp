/*
 * Builds a table of named property lists that a reader has to refuse, and hands every caller the
 * same one. Most entries are a short body put into a common XML envelope; those that need a broken
 * envelope, a document type or another encoding spell out their whole text. The one binary list is
 * put together byte by byte, with its offsets recorded as the objects are written.
 */
#include "support/HostilePropertyLists.h"

#include <cstdint>

namespace vu::test {

namespace {

    // The body goes in unescaped, so broken markup reaches the reader exactly as written.
    std::string xml(std::string_view body)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + std::string(body) + "</plist>\n";
    }

    std::string repeated(std::string_view text, std::size_t count)
    {
        std::string result;
        result.reserve(text.size() * count);
        for (std::size_t index = 0; index < count; ++index)
            result += text;
        return result;
    }

    // Writes the lowest `size` bytes of the value, highest first: 4096 in 2 bytes takes shifts of
    // 8 and 0 and gives 0x10 0x00.
    void appendBigEndian(std::string& bytes, std::uint64_t value, std::size_t size)
    {
        for (std::size_t shift = size * 8; shift > 0; shift -= 8)
            bytes.push_back(static_cast<char>(value >> (shift - 8)));
    }

    // Four arrays, each holding 4,096 references to the next, the last to a string of 200
    // letters: 20 KB that describe 56 TB of text.
    std::string sharedReferences()
    {
        // Each array multiplies the paths by 4,096, so a reader that follows every reference
        // reaches the string 2^48 times, though it is stored once.
        constexpr std::uint64_t kFanOut = 4096;
        std::string bytes = "bplist00";
        std::vector<std::uint64_t> offsets;
        for (std::uint64_t level = 0; level < 4; ++level) {
            offsets.push_back(bytes.size());
            // An array whose count does not fit the marker's low four bits: 0xAF says that an
            // integer object follows with the count, and 0x11 that this integer is two bytes long.
            bytes.push_back(static_cast<char>(0xAF));
            bytes.push_back(0x11);
            appendBigEndian(bytes, kFanOut, 2);
            // References are one byte long and name objects by their place in the offset table:
            // the array at level 0 is object 0 and points at object 1, the one at level 3 points
            // at object 4, the string.
            for (std::uint64_t index = 0; index < kFanOut; ++index)
                bytes.push_back(static_cast<char>(level + 1));
        }
        offsets.push_back(bytes.size());
        // An ASCII string with its length in a following one-byte integer (0x10), as 200 is too
        // long for the marker itself.
        bytes.push_back(0x5F);
        bytes.push_back(0x10);
        bytes.push_back(static_cast<char>(200));
        bytes += std::string(200, 'x');
        // The table starts where the objects end, and has to be noted before its own entries make
        // the bytes longer.
        std::uint64_t tableOffset = bytes.size();
        for (auto offset : offsets)
            appendBigEndian(bytes, offset, 4);
        // The 32-byte trailer, which a reader finds from the end of the file: six bytes left zero,
        // the size of an offset (4), the size of a reference (1), then the object count, the top
        // object (0) and the table's position. The two sizes must match what was written above.
        bytes += std::string(6, '\0');
        bytes.push_back(4);
        bytes.push_back(1);
        appendBigEndian(bytes, offsets.size(), 8);
        appendBigEndian(bytes, 0, 8);
        appendBigEndian(bytes, tableOffset, 8);
        return bytes;
    }

    std::vector<HostilePropertyList> makeLists()
    {
        constexpr std::size_t kDeep = 180000;
        std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [\n<!ENTITY a0 \"xxxxxxxxxxxxxxxxxxxxxxxx\">\n";
        // Each entity names the one before it ten times, so a9 stands for 10^9 copies of a0. The
        // declarations stay open here; the entry that uses them adds the closing bracket.
        for (int level = 1; level < 10; ++level)
            laughs += "<!ENTITY a" + std::to_string(level) + " \"" + repeated("&a" + std::to_string(level - 1) + ";", 10)
                + "\">\n";
        // The integers sit on the edges: 18446744073709551616 is 2^64, 9223372036854775808 is
        // 2^63, and -9223372036854775809 is one below -2^63. Texts with NUL bytes are given their
        // length, or they would end at the first NUL: 20 is 8 for the opening tag, 3 for the
        // content and 9 for the closing tag; 46 is a 2-byte mark and 22 characters of 2 bytes.
        return {
            { "DeepXML", xml(repeated("<array>", kDeep) + repeated("</array>", kDeep)) },
            { "DeepUnclosedXML", xml(repeated("<dict><key>k</key>", kDeep)) },
            { "WideAndDeepXML", xml("<array>" + repeated(repeated("<array>", 600) + repeated("</array>", 600), 200) + "</array>") },
            { "IntegerPastTheUnsignedEnd", xml("<integer>18446744073709551616</integer>") },
            { "IntegerAtTheUnsignedEnd", xml("<integer>18446744073709551615</integer>") },
            { "IntegerPastTheSignedEnd", xml("<integer>9223372036854775808</integer>") },
            { "IntegerPastTheNegativeEnd", xml("<integer>-9223372036854775809</integer>") },
            { "IntegerWithLetters", xml("<integer>12abc</integer>") },
            { "EmptyInteger", xml("<integer></integer>") },
            { "IntegerWithAFraction", xml("<integer>1.5</integer>") },
            { "SignedHexadecimalInteger", xml("<integer>-0x10</integer>") },
            { "RealWithTwoPoints", xml("<real>1.2.3</real>") },
            { "RealWithTwoSigns", xml("<real>+-1</real>") },
            { "OverlongElementName", xml("<" + repeated("a", 5000) + "/>") },
            { "OverlongTag", "<plist version=\"1.0\"" + repeated(" a=\"\"", 1000) + "><true/></plist>" },
            { "EmptyReal", xml("<real/>") },
            { "RealBeyondADouble", xml("<real>1e999</real>") },
            { "NotADate", xml("<date>not a date</date>") },
            { "DateWithoutATime", xml("<date>2024-05-01</date>") },
            { "DateOfTheThirteenthMonth", xml("<date>2024-13-01T00:00:00Z</date>") },
            { "KeyWithoutAValue", xml("<dict><key>a</key></dict>") },
            { "ValueWithoutAKey", xml("<dict><string>a</string></dict>") },
            { "TwoKeysInARow", xml("<dict><key>a</key><key>b</key><string>c</string></dict>") },
            { "KeyInAnArray", xml("<array><key>a</key></array>") },
            { "KeyAtTheTop", xml("<key>a</key>") },
            { "TextInAnArray", xml("<array>loose words</array>") },
            { "ElementInAString", xml("<string>a<integer>1</integer></string>") },
            { "UnknownElement", xml("<dict><key>a</key><set/></dict>") },
            { "TwoValuesInAPlist", xml("<string>a</string><string>b</string>") },
            { "EmptyPlist", xml("") },
            { "PlistInAValue", xml("<array><plist><string>a</string></plist></array>") },
            { "TextInATrue", xml("<true>yes</true>") },
            { "DataThatIsNotBase64", xml("<data>!!!!</data>") },
            { "DataWithALoneDigit", xml("<data>QUJD Q</data>") },
            { "NULReference", xml("<string>a&#0;b</string>") },
            { "RawNUL", xml(std::string("<string>a\0b</string>", 20)) },
            { "InvalidUTF8", xml("<string>a\xff</string>") },
            { "UTF16", std::string("\xff\xfe<\0p\0l\0i\0s\0t\0>\0<\0t\0r\0u\0e\0/\0>\0<\0/\0p\0l\0i\0s\0t\0>\0", 46) },
            { "UndefinedEntity", xml("<string>&nothing;</string>") },
            { "UnclosedXML", "<plist><dict><key>a</key><string>b</string>" },
            { "TwoRootElements", "<plist><string>a</string></plist><plist><string>b</string></plist>" },
            { "EntityExpansion", laughs + "]>\n<plist version=\"&a9;\"><string>&a9;</string></plist>" },
            { "ExternalEntity",
                "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [<!ENTITY secret SYSTEM \"file:///etc/passwd\">]>\n"
                "<plist><string>&secret;</string></plist>" },
            { "SharedReferencesExpandingBeyondReason", sharedReferences() },
        };
    }

} // namespace

const std::vector<HostilePropertyList>& hostilePropertyLists()
{
    // Built on the first call and kept until the program ends, so references to its entries stay
    // valid.
    static const std::vector<HostilePropertyList> s_lists = makeLists();
    return s_lists;
}

} // namespace vu::test
