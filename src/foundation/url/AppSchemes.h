#pragma once

#include "platform/foundation/URL.h"

#include <map>
#include <optional>
#include <string>
#include <utility>

namespace vu {

// The app's own address forms and the links it treats apart. Other apps and the app's own
// extensions hand an address to the browser by writing it with one of the app's schemes in
// place of "http" ("vureduvaraz", "vureduvarazs" for "https", "x-vureduvaraz", "vantufilter",
// "vantumodule"), or with "web", "qse" or "feed" in its place; "xfile" stands for "file",
// "nofilters-" in front of an address asks for a load without content filters, and an
// "error:" address carries the failed address in its "url=" parameter.

// The web or file address inside a wrapped one; the given URL when nothing applies or the
// unwrapped text is no URL.
platform::URL unwrapAppSchemeURL(const platform::URL&);

// Whether the page-load decision unwraps the link: the schemes beginning "vureduvaraz" or
// "vantufilter", "web", "qse" and their "s" forms, "xfile" and the "nofilters-" prefix.
bool hasWrappedScheme(const platform::URL&);

// Links that subscribe a filter list: the "abp" scheme and the Adblock Plus subscription
// page with "?location=".
bool isFilterSubscriptionURL(const platform::URL&);
struct FilterSubscription {
    platform::URL listURL;
    std::string title;
};
// The list address of the last "location=" of the query and the last "title=" (the empty
// text without one); nothing without a list address.
std::optional<FilterSubscription> filterSubscriptionInfo(const platform::URL&);
bool isFilterScheme(const platform::URL&);
// Whether the address is written with one of the app's schemes or wrapper forms.
bool isAppSchemeURL(const platform::URL&);
bool isModuleScheme(const platform::URL&);

// Links that the system's App Store opens: the "itms" schemes in any case and the store's
// web pages of apps.
bool isAppStoreURL(const platform::URL&);

// The query of the address as name and value (decoded) pairs; a later name replaces an
// earlier one, a part without "=" has the empty value. Nothing without a query.
std::optional<std::map<std::string, std::string>> urlQueryParameters(const platform::URL&);

} // namespace vu
