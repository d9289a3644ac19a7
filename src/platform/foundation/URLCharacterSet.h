#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// A set of ASCII characters that percent-encoding leaves as they are. Bytes outside ASCII
// are never in a set: they are always encoded. The named sets are the characters each URL
// component may hold unencoded; callers narrow them, for example the query set without
// "&" and "=" for a value inside a query.
class URLCharacterSet {
public:
    constexpr URLCharacterSet() = default;
    constexpr explicit URLCharacterSet(std::string_view characters) { addCharacters(characters); }

    static constexpr URLCharacterSet urlUserInfoAllowed() { return alphanumerics("!$&'()*+,-.;=_~"); }
    static constexpr URLCharacterSet urlHostAllowed() { return alphanumerics("!$&'()*+,-.:;=[]_~"); }
    static constexpr URLCharacterSet urlPathAllowed() { return alphanumerics("!$&'()*+,-./:=@_~"); }
    static constexpr URLCharacterSet urlQueryAllowed() { return alphanumerics("!$&'()*+,-./:;=?@_~"); }
    static constexpr URLCharacterSet urlFragmentAllowed() { return alphanumerics("!$&'()*+,-./:;=?@_~"); }

    constexpr bool contains(char character) const
    {
        auto byte = static_cast<unsigned char>(character);
        if (byte >= 128)
            return false;
        return (m_bits[byte / 64] >> (byte % 64)) & 1;
    }

    constexpr URLCharacterSet adding(std::string_view characters) const
    {
        URLCharacterSet result = *this;
        result.addCharacters(characters);
        return result;
    }

    constexpr URLCharacterSet removing(std::string_view characters) const
    {
        URLCharacterSet result = *this;
        for (char character : characters) {
            auto byte = static_cast<unsigned char>(character);
            if (byte < 128)
                result.m_bits[byte / 64] &= ~(std::uint64_t { 1 } << (byte % 64));
        }
        return result;
    }

    constexpr bool operator==(const URLCharacterSet&) const = default;

private:
    static constexpr URLCharacterSet alphanumerics(std::string_view punctuation)
    {
        return URLCharacterSet("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789").adding(punctuation);
    }

    constexpr void addCharacters(std::string_view characters)
    {
        for (char character : characters) {
            auto byte = static_cast<unsigned char>(character);
            if (byte < 128)
                m_bits[byte / 64] |= std::uint64_t { 1 } << (byte % 64);
        }
    }

    std::uint64_t m_bits[2] {};
};

} // namespace platform
