// Fuzzes the compiler of content-rule lists (the engine's JSON) with whole lists, and puts two
// loads of a page to each list it compiles: a list compiles or fails saying why, and answers.
#include "platform/web/ContentRuleList.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

platform::URL address(std::string_view text) { return *platform::URL::create(text); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view json(reinterpret_cast<const char*>(data), size);
    auto list = platform::ContentRuleList::compile("fuzz", json);
    if (!list) {
        if (list.error().message.empty())
            __builtin_trap();
        return 0;
    }
    static const auto page = address("https://www.news.example/article?id=12");
    static const platform::ContentRuleRequest requests[] {
        { address("https://img.news.example/a.png"), page, platform::ContentResourceType::Image, true },
        { address("http://ads.tracker.example/t.js?x=1#y"), page, platform::ContentResourceType::Script, false },
    };
    for (auto& request : requests)
        (*list)->actionsForRequest(request);
    return 0;
}
