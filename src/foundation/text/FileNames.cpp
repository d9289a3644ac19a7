#include "foundation/text/FileNames.h"

#include "platform/foundation/UnicodeText.h"

namespace vu {

namespace {

constexpr std::size_t kMaximumFileNameLength = 250;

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
        if (isRemovedFromFileNames(codePoint))
            continue;
        // Keep the bytes as they were, unless they were malformed: then the replacement character.
        if (codePoint == U'\uFFFD')
            platform::appendUTF8(result, codePoint);
        else
            result.append(text.substr(start, index - start));
    }

    if (result.starts_with('.'))
        result = "_" + result.substr(1);
    else if (result == "Inbox")
        result = "_Inbox";

    auto characters = platform::graphemeClusters(result);
    if (characters.size() > kMaximumFileNameLength)
        result.resize(static_cast<std::size_t>(characters[kMaximumFileNameLength].data() - result.data()));
    return result;
}

} // namespace vu
