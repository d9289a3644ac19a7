// Fuzzes the Wi-Fi server's reading of a Range header against files of a few sizes: a range it
// serves lies inside the file and starts no later than it ends, and a refused one serves nothing.
#include "platform/net/HTTPByteRange.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view header(reinterpret_cast<const char*>(data), size);
    for (std::uint64_t fileSize :
        { std::uint64_t { 0 }, std::uint64_t { 1 }, std::uint64_t { 10 }, std::numeric_limits<std::uint64_t>::max() }) {
        bool unsatisfiable = true;
        auto range = platform::singleByteRange(header, fileSize, unsatisfiable);
        if (range && (unsatisfiable || range->first > range->last || range->last >= fileSize))
            __builtin_trap();
    }
    return 0;
}
