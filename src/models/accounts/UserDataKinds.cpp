/*
 * Lists the kinds of user data that can be exported or imported and finds one by name. A name from
 * outside is lower-cased and its aliases resolved before the table is searched, and the entry's
 * name later selects the store in userDataStore().
 */
#include "models/accounts/UserDataKinds.h"

#include "models/addressbar/search/SearchEngines.h"
#include "models/bookmarks/Bookmarks.h"
#include "models/bookmarks/History.h"
#include "models/bookmarks/ReadingList.h"

#include "platform/foundation/UnicodeText.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace vu {

namespace {

using enum ImportQuestion;

// Names must be in lower case, or the lookup below cannot find them, and must match the names
// userDataStore() compares with.
constexpr std::array kKinds {
    UserDataKind { "settings", "Settings.plist", confirm },
    UserDataKind { "darkmodes", "DarkModes.plist", replaceOrMerge },
    UserDataKind { "textsizes", "TextSizes.plist", replaceOrMerge },
    UserDataKind { "universallinks", "UniversalLinks.plist", replaceOrMerge },
    UserDataKind { "customscripts", "CustomScripts.plist", replaceOrMerge },
    // The rewrites travel under their old name, which is not the store's own file.
    UserDataKind { "urlrewrites", "URLMappings.plist", replaceOrMerge },
    UserDataKind { "searchengines", SearchEngines::kDefaultFileName, replaceOrMerge },
    UserDataKind { "history", History::kFileName, replaceOrMerge },
    UserDataKind { "quickstarter", "Quickstarter.plist", replaceOrMerge },
    UserDataKind { "bookmarks", Bookmarks::kFileName, replaceOrMerge },
    UserDataKind { "readinglist", ReadingList::kFileName, replaceOrMerge },
    UserDataKind { "filters", "filters.plist", replaceOrMerge },
    UserDataKind { "tabs", "Tabs.plist", replaceOrMerge },
    UserDataKind { "cookiefilters", "CookieFilters.plist", replaceOrMerge },
    UserDataKind { "certificates", std::nullopt, confirmAddition },
};

} // namespace

std::optional<UserDataKind> userDataKind(std::string_view kind)
{
    auto name = platform::lowercased(kind);
    // The aliases are mapped after lower-casing, so "LocalReadingList" also arrives at
    // "readinglist".
    if (name == "localreadinglist")
        name = "readinglist";
    else if (name == "filter")
        name = "filters";
    auto found = std::ranges::find(kKinds, name, &UserDataKind::name);
    if (found == kKinds.end())
        return std::nullopt;
    // The entry is copied, but its texts are views of constants and stay valid.
    return *found;
}

std::string kindTitleKey(std::string_view kind)
{
    auto key = platform::lowercased(kind);
    // An empty kind has no first letter and stays empty. The cast to unsigned char is needed
    // because toupper() is undefined for negative values, which a non-ASCII byte can be.
    if (!key.empty())
        key[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
    return key;
}

} // namespace vu
