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

// The value of a hexadecimal digit ("0" to "9", "a" to "f" in either case); -1 for any other byte.
constexpr int asciiHexDigitValue(char character)
{
    if (character >= '0' && character <= '9')
        return character - '0';
    if (character >= 'a' && character <= 'f')
        return character - 'a' + 10;
    if (character >= 'A' && character <= 'F')
        return character - 'A' + 10;
    return -1;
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
