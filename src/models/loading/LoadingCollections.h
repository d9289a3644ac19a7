#pragma once

namespace vu {

// Makes the user's certificates ("Certificates"), site rules of browser identities
// ("BrowserId") and own browser identities ("CustomBrowserIds") the lists the collection
// editors show for those identifiers. Run once at start.
void registerLoadingCollections();

} // namespace vu
