#pragma once

#include <string_view>

namespace vu {

// Matches an address against a site pattern of the per-site lists. Patterns the app makes
// for a host or a page begin with "*://": there the leading star stands for a scheme
// only, so "*://bank.example/*" does not match "https://other.example/?u=https://bank.example/";
// and a pattern without a port matches the host on any port ("*://localhost/*" matches
// "http://localhost:8080/").
// Every other pattern keeps the wildcard matcher's plain meaning.
bool sitePatternMatches(std::string_view address, std::string_view pattern);

} // namespace vu
