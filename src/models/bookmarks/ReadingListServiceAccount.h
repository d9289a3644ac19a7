#pragma once

#include <functional>
#include <string_view>

namespace vu {

class User;

// A read-later service account (Pocket, Instapaper) as the reading list mirrors its changes to
// it. The accounts implement it and install the lookup at start; while none is installed no user
// has an account and nothing is mirrored.
class ReadingListServiceAccount {
public:
    // The setting "readingListService": 1 Instapaper, 2 Pocket.
    enum class Service { instapaper = 1, pocket = 2 };
    using Lookup = std::function<ReadingListServiceAccount*(User&, Service)>;

    virtual ~ReadingListServiceAccount() = default;

    // The user's account of the service (borrowed), made on first use; nothing without one.
    static ReadingListServiceAccount* of(User&, Service);
    static void setLookup(Lookup);

    // Holds a token, and for a restricted user the service's right.
    virtual bool isLoggedIn() const = 0;
    // Moves the service's entry to its archive (read) or back (Instapaper's archive and unarchive,
    // Pocket's archive and readd).
    virtual void setItemRead(std::string_view itemId, bool read) = 0;
    virtual void deleteItem(std::string_view itemId) = 0;
    // Sends a page that only this device knows.
    virtual void addItem(std::string_view url, std::string_view title) = 0;
    // Fetches the service's lists and merges them into the reading list, at most every 300 s
    // unless forced.
    virtual void sync(bool force) = 0;
};

} // namespace vu
