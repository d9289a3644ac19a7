// Fuzzes the Content-Disposition reader with whole header values: a suggested name is never
// empty and never holds a path separator, whatever the server sends.
#include "foundation/net/ContentDisposition.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view header(reinterpret_cast<const char*>(data), size);
    if (auto name = vu::contentDispositionFilename(header)) {
        if (name->empty() || name->find_first_of("/\\") != std::string::npos)
            __builtin_trap();
    }
    vu::contentDispositionContains(header, "attachment");
    return 0;
}
