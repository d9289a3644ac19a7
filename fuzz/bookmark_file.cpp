// Fuzzes the reader of Netscape bookmark files (the HTML that browsers export) with whole files,
// and its writer: what the reader made writes as a file that reads back to the same folders, so
// that exporting and importing again loses nothing (a file without a single entry is no bookmark
// file to the reader, so an empty tree is not read back).
#include "models/bookmarks/NetscapeBookmarkFile.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::span<const std::uint8_t> bytes(data, size);
    vu::isNetscapeBookmarkFile(bytes);
    auto text = vu::decodeBookmarkFile(bytes);
    if (!text)
        return 0;
    auto root = vu::parseBookmarkHTML(*text);
    if (!root)
        return 0;
    auto written = vu::bookmarkFileHTML(&*root);
    if (written.find("<dt>") == std::string::npos && written.find("<hr>") == std::string::npos)
        return 0;
    auto again = vu::parseBookmarkHTML(written);
    if (!again || vu::bookmarkFileHTML(&*again) != written)
        __builtin_trap();
    return 0;
}
