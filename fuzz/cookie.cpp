// Fuzzes the reading of "Set-Cookie" lines and of their dates, for a line received from a
// page of a fixed site: a cookie read is one that site may set and send to itself, and it
// survives being stored as properties and read back.
#include "platform/net/HTTPCookie.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view line(reinterpret_cast<const char*>(data), size);
    platform::parseCookieDate(line);

    static const auto from = *platform::URL::create("https://www.example.org/docs/page.html");
    static const auto now = platform::Date::fromTimeIntervalSince1970(1700000000.0);
    auto cookie = platform::HTTPCookie::fromSetCookieHeader(line, from, now);
    if (!cookie)
        return 0;
    if (!platform::cookieDomainMatches(
            "www.example.org", cookie->domain().starts_with('.') ? cookie->domain().substr(1) : cookie->domain()))
        __builtin_trap();
    if (cookie->name().find_first_of(";\r\n") != std::string::npos
        || cookie->value().find_first_of(";\r\n") != std::string::npos)
        __builtin_trap();
    auto stored = platform::HTTPCookie::create(cookie->properties());
    if (!stored || *stored != *cookie)
        __builtin_trap();
    return 0;
}
