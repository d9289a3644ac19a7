#pragma once

namespace vu {

// Makes the user's search engines ("Searches") and universal-link rules ("UniversalLinks")
// the lists the collection editors show for those identifiers. Run once at start.
void registerAddressBarCollections();

} // namespace vu
