// Fuzzes the reading of search suggestion replies (JSON arrays, the script call, the XML forms)
// with whole reply bodies: a reply gives at most the suggestions asked for, each with a title.
#include "models/addressbar/search/SearchSuggestions.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const auto encoding = platform::TextEncoding::utf8();
    constexpr int maximum = 5;
    auto suggestions = vu::parseSuggestionReply(std::span(data, size), encoding, maximum);
    if (suggestions.size() > maximum)
        __builtin_trap();
    for (auto& suggestion : suggestions) {
        auto* title = platform::find(suggestion, "title");
        if (!title || !title->string())
            __builtin_trap();
    }
    return 0;
}
