/*
 * Turns a Range header into inclusive first and last offsets clamped to the file, telling a header
 * to ignore from a range that no byte of the file can satisfy.
 */
#include "platform/net/HTTPByteRange.h"

#include <algorithm>
#include <charconv>

namespace platform {

std::optional<HTTPByteRange> singleByteRange(std::string_view header, std::uint64_t size, bool& unsatisfiable)
{
    unsatisfiable = false;
    constexpr std::string_view unit = "bytes=";
    if (!header.starts_with(unit) || header.find(',') != std::string_view::npos)
        return std::nullopt;
    auto rangeText = header.substr(unit.size());
    auto dash = rangeText.find('-');
    if (dash == std::string_view::npos)
        return std::nullopt;
    auto parse = [](std::string_view text, std::uint64_t& value) {
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole text has to be digits: "5x" stops early, and a number too large for 64 bits
        // reports an error.
        return error == std::errc() && end == text.data() + text.size() && !text.empty();
    };
    auto firstText = rangeText.substr(0, dash);
    auto lastText = rangeText.substr(dash + 1);
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    if (firstText.empty()) {
        // The last n bytes.
        if (!parse(lastText, last))
            return std::nullopt;
        if (!last || !size) {
            unsatisfiable = true;
            return std::nullopt;
        }
        // With 1000 bytes, "-200" gives 800 to 999 and "-5000" the whole file, 0 to 999.
        return HTTPByteRange { size - std::min(last, size), size - 1 };
    }
    if (!parse(firstText, first))
        return std::nullopt;
    if (lastText.empty())
        last = size ? size - 1 : 0;
    else if (!parse(lastText, last) || last < first)
        return std::nullopt;
    // Also catches every range of an empty file, so size - 1 below cannot wrap around. With 1000
    // bytes, "900-5000" passes and becomes 900 to 999.
    if (first >= size) {
        unsatisfiable = true;
        return std::nullopt;
    }
    return HTTPByteRange { first, std::min(last, size - 1) };
}

} // namespace platform
