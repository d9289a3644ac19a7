/*
 * Reduces a host name to its last two labels in lower case, ignoring leading dots; IP addresses
 * and single labels come back whole.
 */
#include "platform/web/RegistrableDomain.h"

#include "platform/foundation/ASCIIText.h"

#include <algorithm>

namespace platform {

// Digits and dots alone count as an address, and so does an empty host.
static bool isIPAddress(std::string_view host)
{
    return host.find(':') != std::string_view::npos || host.starts_with('[')
        || std::ranges::all_of(host, [](char character) { return (character >= '0' && character <= '9') || character == '.'; });
}

std::string registrableDomain(std::string_view host)
{
    while (host.starts_with('.'))
        host.remove_prefix(1);
    auto lowered = asciiLowercased(host);
    if (isIPAddress(lowered))
        return lowered;
    auto last = lowered.rfind('.');
    if (last == std::string::npos || last == 0)
        return lowered;
    auto previous = lowered.rfind('.', last - 1);
    return previous == std::string::npos ? lowered : lowered.substr(previous + 1);
}

} // namespace platform
