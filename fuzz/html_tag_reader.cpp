// Fuzzes the HTML tag reader by walking the input tag by tag and text by text, as the bookmark
// import does; every step must move forward and stay inside the text.
#include "foundation/text/HTMLEntities.h"
#include "foundation/text/HTMLTagReader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t position = 0;
    while (auto tag = vu::parseHTMLTag(text, position)) {
        if (tag->endPosition <= position || tag->endPosition > text.size())
            __builtin_trap();
        auto content = vu::readHTMLText(text, tag->endPosition);
        if (content.endPosition < tag->endPosition || content.endPosition > text.size())
            __builtin_trap();
        position = tag->endPosition;
    }
    vu::positionOfNonWhitespace(text, 0);
    vu::decodingHTMLEntities(text);
    return 0;
}
