// Fuzzes the module file reader with whole files, and its writer. Texts are written as they stand,
// so a setting's title or value with a ";", "|" or "=" in it, or with blanks where a line ends,
// reads back changed once; after that, writing and reading must change nothing more, so that
// saving a module again and again does not wear it away.
#include "models/siterules/ModuleFile.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto record = vu::ModuleFile::parse(text);
    if (!record)
        return 0;
    auto settled = vu::ModuleFile::parse(vu::ModuleFile::text(*record));
    if (!settled)
        __builtin_trap();
    auto written = vu::ModuleFile::text(*settled);
    auto again = vu::ModuleFile::parse(written);
    if (!again || vu::ModuleFile::text(*again) != written)
        __builtin_trap();
    return 0;
}
