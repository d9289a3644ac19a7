// Fuzzes the reader of uploads to the Wi-Fi server. The input's first line is the request's
// Content-Type, the rest its body. The body read whole and the body read in pieces of every
// size give the same file, or both none; the name kept for it is always one plain file name.
#include "models/accounts/MultipartFileReader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace {

bool isPlainFileName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos
        && std::ranges::none_of(name, [](unsigned char character) { return character < 0x20 || character == 0x7f; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    auto lineEnd = input.find('\n');
    if (lineEnd == std::string_view::npos)
        return 0;
    auto boundary = vu::multipartBoundary(input.substr(0, lineEnd));
    if (!isPlainFileName(vu::safeUploadName(input.substr(0, lineEnd))))
        __builtin_trap();
    if (!boundary)
        return 0;
    auto body = std::span(data, size).subspan(lineEnd + 1);
    auto whole = vu::multipartFileContent(body, *boundary);

    // The pieces grow from one byte up to the body's length, then start again.
    platform::Data streamed;
    vu::MultipartFileReader reader(*boundary, [&](std::span<const std::uint8_t> bytes) {
        streamed.insert(streamed.end(), bytes.begin(), bytes.end());
        return true;
    });
    bool failed = false;
    std::size_t pieceSize = 1;
    for (std::size_t start = 0; start < body.size() && !failed; start += pieceSize, ++pieceSize)
        failed = !reader.consume(body.subspan(start, std::min(pieceSize, body.size() - start)));
    bool complete = !failed && reader.hasCompleteFile();
    if (complete != whole.has_value() || (complete && streamed != *whole))
        __builtin_trap();
    if (!isPlainFileName(reader.fileName()))
        __builtin_trap();
    return 0;
}
