#pragma once

#include "platform/foundation/Value.h"
#include "platform/services/SearchableIndex.h"

#include <string>
#include <string_view>
#include <vector>

namespace vu {

class User;

// Puts the pages of one user's bookmarks and start-page tiles into the system's on-device search.
// The index belongs to one user at a time, named in the standard defaults under "spotlightID":
// another user's login empties it and fills it again. There is one manager, and only where the
// system indexes; elsewhere shared() is nothing and every caller skips the work.
class SpotlightIndexManager {
public:
    static constexpr std::string_view kOwnerKey = "spotlightID";

    // The manager while the system offers indexing, else nothing.
    static SpotlightIndexManager* shared();

    // Makes the index hold exactly this user's pages (nothing when the user's option is off).
    void indexUser(User&);
    // Empties the index when it holds this user's pages.
    void clearIndex(User&);
    // Adds one page when the user's option is on.
    void indexPage(User&, std::string_view address, std::string_view title);
    // Deletes the pages of these addresses when the user's option is on.
    void removePages(User&, std::vector<std::string> addresses);

    // One item per http or https address below the folder (the user's top level without one), in
    // tree order, the first bookmark of an address giving its title; smart folders are not entered.
    void collectBookmarkItems(User&, const platform::Dictionary* folder, std::vector<platform::SearchableItem>&);
    void indexStartPageTiles(User&);
    static platform::SearchableItem makeItem(std::string_view address, std::string_view title);

private:
    static bool isOn(User&);
};

} // namespace vu
