#pragma once

#include "users/collections/ItemsCollection.h"

namespace vu {

class CookieFilterManager;
class FilterManager;
class URLRewriteManager;

// The base of the views through which the collection editor edits a store of content filtering:
// no file and no records of its own, every operation goes to the user's store. Rows have an
// on/off switch and can be added, edited, deleted and moved.
class FilterEngineView : public ItemsCollection {
public:
    explicit FilterEngineView(User& user)
        : ItemsCollection(&user, std::nullopt)
    {
    }

    bool allowsDeleting() const override { return true; }
    bool showsEnabledSwitch() const override { return true; }

protected:
    FilterManager& engine() const;
    CookieFilterManager& cookieFilters() const;
    URLRewriteManager& urlRewrites() const;
};

} // namespace vu
