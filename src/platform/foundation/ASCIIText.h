#pragma once

#include <string>
#include <string_view>

namespace platform {

// Case as protocols and file formats compare it: only the ASCII letters change, every other
// byte (UTF-8 included) stays as it is, whatever the locale.
constexpr char asciiLowercase(char character)
{
    return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a') : character;
}

inline bool isASCII(std::string_view text)
{
    for (unsigned char character : text) {
        if (character >= 0x80)
            return false;
    }
    return true;
}

inline std::string asciiLowercased(std::string_view text)
{
    std::string result(text);
    for (char& character : result)
        character = asciiLowercase(character);
    return result;
}

} // namespace platform
