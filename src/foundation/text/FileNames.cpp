/*
 * Turns arbitrary text into names for files. The functions build on each other:
 * singleComponentName keeps an acceptable name and otherwise falls back to fileSystemName, which
 * sanitizes the text and then limits its bytes. Numbering is separate and only rearranges the name
 * it is given, without checking its length or characters.
 */
#include "foundation/text/FileNames.h"

#include "platform/foundation/UnicodeText.h"

namespace vu {

namespace {

constexpr std::size_t kMaximumFileNameLength = 250;
constexpr std::size_t kMaximumFileSystemNameBytes = 240;

bool isRemovedFromFileNames(char32_t codePoint)
{
    return codePoint == ':' || codePoint == '/' || codePoint == '\\' || platform::isNewline(codePoint)
        || platform::isControlOrFormat(codePoint) || platform::isIllegalCharacter(codePoint);
}

} // namespace

std::string sanitizedFileName(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t index = 0; index < text.size();) {
        std::size_t start = index;
        char32_t codePoint = platform::nextCodePoint(text, index);
        // nextCodePoint has already moved `index` past the character, so continuing drops all its
        // bytes.
        if (isRemovedFromFileNames(codePoint))
            continue;
        // Keep the bytes as they were, unless they were malformed: then the replacement character.
        if (codePoint == U'\uFFFD')
            platform::appendUTF8(result, codePoint);
        else
            result.append(text.substr(start, index - start));
    }

    // This runs after the removal because removing characters can expose a leading dot: "/.a"
    // becomes ".a" and then "_a". Only the first dot is replaced, so "..a" gives "_.a".
    if (result.starts_with('.'))
        result = "_" + result.substr(1);
    else if (result == "Inbox")
        result = "_Inbox";

    // The characters are views into `result`, so the distance from its start to character number
    // 250, counted from 0, is the byte length to keep. Cutting there never splits a character.
    auto characters = platform::graphemeClusters(result);
    if (characters.size() > kMaximumFileNameLength)
        result.resize(static_cast<std::size_t>(characters[kMaximumFileNameLength].data() - result.data()));
    return result;
}

std::string fileSystemName(std::string_view text)
{
    auto name = sanitizedFileName(text);
    if (name.size() > kMaximumFileSystemNameBytes) {
        // `name[end]` is the first byte to be dropped. If a three-byte character starts at 239,
        // byte 240 is a continuation byte, and `end` moves back to 239 so that the whole character
        // goes.
        std::size_t end = kMaximumFileSystemNameBytes;
        // Back to the first byte of a character: continuation bytes are 10xxxxxx.
        while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
            --end;
        name.resize(end);
    }
    if (name.empty() || name == "." || name == "..")
        return "Unnamed";
    return name;
}

std::string singleComponentName(std::string_view name)
{
    // Names that pass are not sanitized: ".hidden" stays as it is here, while fileSystemName would
    // make it "_hidden".
    bool harmless = !name.empty() && name != "." && name != ".." && name.size() <= 255
        && name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
    return harmless ? std::string(name) : fileSystemName(name);
}

std::string numberedFileName(std::string_view name, int number)
{
    auto dot = name.rfind('.');
    auto base = dot == std::string_view::npos ? name : name.substr(0, dot);
    // A name ending in a dot has an empty extension, so "a." and 2 give "a.2" without a second dot
    // at the end.
    auto extension = dot == std::string_view::npos ? std::string_view {} : name.substr(dot + 1);
    std::string result(base);
    result += "." + std::to_string(number);
    if (!extension.empty())
        result += "." + std::string(extension);
    return result;
}

} // namespace vu
