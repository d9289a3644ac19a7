// Fuzzes the import of a tab list (a property list of addresses) with whole files: an import
// that succeeds opens at least one tab, and every tab it opens has an address.
#include "browser/window/TabListImport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto tabs = vu::readImportedTabList(platform::Data(data, data + size));
    if (!tabs)
        return 0;
    if (tabs->empty())
        __builtin_trap();
    for (auto& tab : *tabs) {
        if (tab.url.absoluteString().empty())
            __builtin_trap();
    }
    return 0;
}
