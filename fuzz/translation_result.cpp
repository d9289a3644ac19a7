// Fuzzes the reader of the web translation service's answers.
#include "foundation/text/TranslationResult.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view response(reinterpret_cast<const char*>(data), size);
    vu::parseTranslationResult(response, [](std::string_view key) { return std::string(key); });
    return 0;
}
