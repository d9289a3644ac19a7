#pragma once

#include <string>
#include <vector>

namespace platform {

// One entry of the system's on-device search: a page under its address.
struct SearchableItem {
    // The entry's identifier, by which it is deleted.
    std::string uniqueIdentifier;
    // The app that owns the entry.
    std::string domainIdentifier;
    std::string title;
    std::string displayName;
    std::string contentDescription;
    // The kind of content ("public.internet-location" for a web page).
    std::string contentType;

    bool operator==(const SearchableItem&) const = default;
};

// The system's on-device search index. Linux has none: the shipped backend reports indexing as
// unavailable and keeps nothing; tests install a recorder. Requests are fire and forget.
class SearchableIndex {
public:
    virtual ~SearchableIndex() = default;

    // The backend in use: the one installed with setShared, else the one without indexing.
    static SearchableIndex& shared();
    // Installs a backend (borrowed); nullptr goes back to the one without indexing.
    static void setShared(SearchableIndex*);

    virtual bool isIndexingAvailable() const = 0;
    virtual void indexItems(std::vector<SearchableItem>) = 0;
    virtual void deleteItems(std::vector<std::string> identifiers) = 0;
    // Deletes every entry of the app.
    virtual void deleteAllItems() = 0;
};

} // namespace platform
