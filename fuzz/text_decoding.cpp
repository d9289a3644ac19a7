// Fuzzes text decoding: the first byte picks an encoding, the rest is the data; the same bytes
// also go through the Content-Type reader and percent-decoding.
#include "foundation/text/TextDecoding.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static const std::array encodings = { platform::TextEncoding::utf8(), platform::TextEncoding::isoLatin1(),
        platform::TextEncoding::windowsLatin1(), platform::TextEncoding::eucJP(), platform::TextEncoding::shiftJIS(),
        platform::TextEncoding::iso2022JP(), platform::TextEncoding::utf16(), platform::TextEncoding::ascii(),
        platform::TextEncoding::named("gb18030"), platform::TextEncoding::named("x-unknown") };
    const auto& encoding = encodings[data[0] % encodings.size()];
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

    // ISO Latin 1 reads every byte sequence, so decoding never gives nothing.
    if (!vu::decodeText(rest, encoding))
        __builtin_trap();
    if (auto named = vu::encodingFromContentType(rest))
        named->decode(rest);
    vu::percentDecodedText(rest, encoding);
    return 0;
}
