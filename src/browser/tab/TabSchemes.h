#pragma once

#include <cstdint>
#include <optional>

namespace platform {
class URL;
}

namespace vu {

// Whether the tab loads the address itself rather than handing it to another app: the
// schemes the engine handles and those beginning with "http", "data", "javascript", "about",
// "file", "blob", the app's own and wrapper schemes and the feed scheme. No scheme: false.
bool handlesSchemeItself(const platform::URL&);

// The store's product number of an App Store link: "id=" in the query, else a last path
// component "id<number>".
std::optional<std::int64_t> appStoreProductIdentifier(const platform::URL&);
// The product's page on the store's web site, which stands for the store's own sheet.
platform::URL appStoreProductPageURL(std::int64_t productIdentifier);

} // namespace vu
