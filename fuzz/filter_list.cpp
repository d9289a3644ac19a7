// Fuzzes the filter list reader with whole lists: an import never makes a list record of more
// rules than a list may hold, and every line read on its own either makes a rule or says why not.
#include "models/filters/ABPListReader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    vu::ABPListReader::Options options { .sourceURL = std::nullopt,
        .defaultTitle = "List",
        .defaultUpdateInterval = 0,
        .readExpiry = true,
        .enabled = true };
    if (auto list = vu::ABPListReader::importList(text, options)) {
        for (auto& imported : list->lists) {
            if (imported.rules && imported.rules->size() > vu::kMaximumRulesPerList)
                __builtin_trap();
        }
        list->skipped.summary();
    }
    for (auto line : vu::ABPListReader::lines(text)) {
        auto rule = vu::ABPListReader::parseRule(line);
        if (rule && !rule->filter && !rule->cssSelector)
            __builtin_trap();
    }
    return 0;
}
