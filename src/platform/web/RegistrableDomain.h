#pragma once

#include <string>
#include <string_view>

namespace platform {

// The site a host belongs to, read as its last two labels in lower case ("www.example.com"
// gives "example.com"); an IP address, or a host of one label, is its own site. There is no
// public-suffix list behind it, so "a.co.uk" and "b.co.uk" count as one site.
std::string registrableDomain(std::string_view host);

} // namespace platform
