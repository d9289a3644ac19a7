// Fuzzes the XML property-list reader. Whatever it reads must write, unless the writer names a
// value XML cannot hold, and what is written must read back and write again to the same bytes.
#include "platform/foundation/XMLPropertyListReader.h"
#include "platform/foundation/XMLPropertyListWriter.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    platform::XMLPropertyListReader reader;
    auto value = reader.read(std::span(data, size));
    if (!value) {
        if (reader.errorMessage().empty())
            __builtin_trap();
        return 0;
    }

    // A read value may still hold what the writer refuses (a non-character, a date beyond the
    // year 9999); the writer must then say so.
    platform::XMLPropertyListWriter writer;
    auto written = writer.write(*value);
    if (!written) {
        if (writer.errorMessage().empty())
            __builtin_trap();
        return 0;
    }
    auto again = reader.read(*written);
    if (!again)
        __builtin_trap();
    auto rewritten = writer.write(*again);
    if (!rewritten || *rewritten != *written)
        __builtin_trap();
    return 0;
}
