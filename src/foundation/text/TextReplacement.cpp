#include "foundation/text/TextReplacement.h"

namespace vu {

void replaceAll(std::string& text, std::string_view from, std::string_view to)
{
    if (from.empty())
        return;
    auto found = text.find(from);
    if (found == std::string::npos)
        return;
    // One pass into a new string: replacing in place would move the rest of the text once per
    // occurrence.
    std::string result;
    result.reserve(text.size());
    std::size_t start = 0;
    for (; found != std::string::npos; found = text.find(from, start)) {
        result.append(text, start, found - start);
        result.append(to);
        start = found + from.size();
    }
    result.append(text, start);
    text = std::move(result);
}

} // namespace vu
