// Fuzzes the binary property-list reader. Whatever it reads must write, and what is written must
// read back and write again to the same bytes (byte comparison, so that NaNs compare too).
#include "platform/foundation/BinaryPropertyListReader.h"
#include "platform/foundation/BinaryPropertyListWriter.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace {

// The writer refuses NUL characters that the format itself allows in strings.
bool holdsNul(const platform::Value& value)
{
    if (auto* text = value.string())
        return text->find('\0') != std::string::npos;
    if (auto* elements = value.array()) {
        for (auto& element : *elements) {
            if (holdsNul(element))
                return true;
        }
    }
    if (auto* entries = value.dictionary()) {
        for (auto& [key, member] : *entries) {
            if (key.find('\0') != std::string::npos || holdsNul(member))
                return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    platform::BinaryPropertyListReader reader;
    auto value = reader.read(std::span(data, size));
    if (!value) {
        if (reader.errorMessage().empty())
            __builtin_trap();
        return 0;
    }

    platform::BinaryPropertyListWriter writer;
    auto written = writer.write(*value);
    if (!written) {
        if (!holdsNul(*value))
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
