#include "foundation/text/ValueFormatting.h"

#include <gtest/gtest.h>

namespace {

TEST(ValueFormatting, FormatsByteCounts)
{
    constexpr std::int64_t kKB = 1024;
    struct Case {
        std::int64_t count;
        std::string_view text;
    };
    const Case cases[] = {
        { 0, "0 B" }, { 1024, "1024 B" }, { 1025, "1 KB" }, { 1536, "1.5 KB" }, { 100 * kKB, "100 KB" },
        { kKB * kKB, "1024 KB" }, { kKB * kKB + 1, "1 MB" }, { 10 * kKB * kKB, "10 MB" }, { 1'234'567'890, "1.1 GB" },
        { 3 * kKB * kKB * kKB * kKB, "3 TB" }, { 2 * kKB * kKB * kKB * kKB * kKB, "2 " }, // past terabytes: no unit
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(vu::formatByteCount(testCase.count), testCase.text) << testCase.count;
}

TEST(ValueFormatting, FormatsDurations)
{
    auto lookup = [](std::string_view key) { return "<" + std::string(key) + ">"; };
    struct Case {
        double seconds;
        std::string_view text;
    };
    const Case cases[] = {
        { -1, "<Never>" }, { 0, "<Always>" }, { 59, "00:00" }, { 3600, "01:00" }, { 5400, "01:30" },
        { 5459.9, "01:30" }, { 90000, "25:00" },
        { 1e30, "2555555555555555:33" }, // no caller passes such a value; it must not be undefined
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(vu::formatDuration(testCase.seconds, lookup), testCase.text) << testCase.seconds;
}

TEST(ValueFormatting, FormatsSevenHexBytes)
{
    EXPECT_EQ(vu::formatHexBytes(" ", 258), "00 00 00 00 00 01 02");
    EXPECT_EQ(vu::formatHexBytes(" ", 0), "00 00 00 00 00 00 00");
    EXPECT_EQ(vu::formatHexBytes(":", 0x0123456789ABCDEF), "23:45:67:89:AB:CD:EF");
    EXPECT_EQ(vu::formatHexBytes("", 0xABCDEF), "00000000ABCDEF");
}

} // namespace
