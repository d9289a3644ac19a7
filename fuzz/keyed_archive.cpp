// Fuzzes the reader of the old download list (a keyed archive in a property list) with whole
// files, as an import of downloads reads them: it answers plain values or nothing, and ends.
#include "models/downloads/KeyedArchiveParser.h"
#include "support/ScratchFolder.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto file = fuzz::scratchFolder() / "downloads.plist";
    fuzz::writeInput(file, data, size);
    vu::KeyedArchiveParser::parseFile(file);
    return 0;
}
