#pragma once

#include <string_view>

namespace platform {
class URL;
}

namespace vu {

// Whether two addresses belong to one site, as a pinned tab and the tab's own decisions need
// it: two file addresses; two addresses of the page-less schemes ("data", "javascript",
// "quickstarter", "about") alike; else the same port (or none on both) and hosts in one
// registrable domain. IP addresses are one site only with themselves. `other` may be absent:
// then only an address without host and port counts.
bool isSameSite(const platform::URL&, const platform::URL* other);

// Whether two host names share their registrable domain, by fixed tables of public suffixes:
// "www.example.com" and "example.com" do, "a.co.uk" and "b.co.uk" do not.
bool isSameRegistrableDomain(std::string_view host1, std::string_view host2);

} // namespace vu
