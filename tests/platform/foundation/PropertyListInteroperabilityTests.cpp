/*
 * Exchanges one record with Python's plistlib in both directions and in both formats. The record
 * is written to a file, a script run through the shell reads it and writes it again as binary and
 * as XML, and both results are read back and compared with the original. Without python3 and
 * plistlib the test is skipped, not failed.
 */
#include "platform/foundation/PropertyList.h"

#include "support/SourcePaths.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace fs = std::filesystem;
using platform::Array;
using platform::Data;
using platform::Date;
using platform::Dictionary;
using platform::PropertyListFormat;
using platform::Value;

namespace {

// The shell returns 0 only if python3 starts and the import succeeds. The output is discarded, so
// a machine without Python shows just the skip.
bool hasPlistlib() { return std::system("python3 -c 'import plistlib' >/dev/null 2>&1") == 0; }

// Every type at its edges, in what plistlib can hold: whole-second dates from the year 1 on.
Value crossRecord()
{
    Array strings;
    // The 400 entries have 300 different texts, the last 100 repeating the first. That is more
    // objects than a one-byte reference can number in the binary format.
    for (int index = 0; index < 400; ++index)
        strings.push_back(Value("item " + std::to_string(index % 300)));
    std::string longUnicode;
    // Emoji and Cyrillic letters alternate, 1500 of each. That makes 3000 characters, but 4500
    // UTF-16 units and 9000 bytes of UTF-8, so a length counted in the wrong unit shows up.
    for (int index = 0; index < 3000; ++index)
        longUnicode += index % 2 ? "ж" : "😀";
    return Value {
        { "string", "Grüße, 世界 😀" },
        { "markup", "a < b && c > d ]]> \"e\" 'f'" },
        // Not a carriage return: plistlib writes it raw in XML, where every reader, plistlib's own
        // included, takes it for a line feed.
        { "line ends", "one\ntwo\tthree" },
        { "long unicode", longUnicode },
        { "", "" },
        { "largest", std::numeric_limits<std::int64_t>::max() },
        { "smallest", std::numeric_limits<std::int64_t>::min() },
        { "counts", Array { Value(0), Value(255), Value(256), Value(65536), Value(4294967296LL), Value(-1) } },
        { "reals", Array { Value(-3.25), Value(0.1), Value(-0.0), Value(1e-300), Value(std::numeric_limits<double>::denorm_min()),
                        Value(std::numeric_limits<double>::infinity()), Value(-std::numeric_limits<double>::infinity()) } },
        { "flags", Array { Value(true), Value(false) } },
        { "dates", Array { Value(Date::fromTimeIntervalSinceReferenceDate(736257600)),
                        Value(Date::fromTimeIntervalSinceReferenceDate(-31622401)),
                        Value(Date::fromTimeIntervalSince1970(-62135596800.0)), Value(Date::distantFuture()) } },
        { "icon", Data(70000, 0xAB) },
        { "bytes", Data { 0, 1, 2, 0xFE, 0xFF } },
        { "strings", strings },
        { "empties", Array { Value(Array {}), Value(Dictionary {}), Value(Data {}), Value("") } },
        { "nested", Value { { "records", Array { Value { { "ascii", "string" } }, Value(Dictionary {}) } } } },
    };
}

// What we write, plistlib reads; what plistlib writes of it, we read back as the same value.
TEST(PropertyListInteroperability, PlistlibReadsWhatWeWriteAndWeReadWhatItWrites)
{
    if (!hasPlistlib())
        GTEST_SKIP() << "python3 with plistlib is not installed";
    auto script = vu::test::fixturesDirectory() / "plist" / "plistlib-rewrite.py";
    vu::test::TemporaryFolder folder;
    auto record = crossRecord();
    // Each of our two formats is rewritten into both of theirs, which gives four results to
    // compare. The second round overwrites the files of the first.
    for (auto format : { PropertyListFormat::Binary, PropertyListFormat::XML }) {
        auto name = format == PropertyListFormat::Binary ? "ours.bplist" : "ours.xml.plist";
        SCOPED_TRACE(name);
        ASSERT_TRUE(platform::writePropertyListFile(folder / name, record, format));
        // The script takes the file to read first, then the binary and the XML file to write. The
        // quotes keep a path with spaces in one argument.
        auto command = "python3 '" + script.string() + "' '" + (folder / name).string() + "' '"
            + (folder / "theirs.bplist").string() + "' '" + (folder / "theirs.xml.plist").string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        for (auto* theirs : { "theirs.bplist", "theirs.xml.plist" }) {
            auto back = platform::readPropertyListFile(folder / theirs);
            ASSERT_TRUE(back) << theirs << ": " << back.error().message;
            EXPECT_EQ(*back, record) << theirs;
            // The third of the reals is -0.0, which compares equal to 0.0, so the comparison of
            // the doubles alone would not notice a lost sign.
            EXPECT_TRUE(std::signbit((*back)["reals"][2].realValue())) << theirs;
        }
    }
}

} // namespace
