/*
 * Keeps one process-wide lookup function, which setLookup replaces and each account request calls
 * afresh, caching no result.
 */
#include "models/bookmarks/ReadingListServiceAccount.h"

namespace vu {

namespace {

    ReadingListServiceAccount::Lookup& installedAccountLookup()
    {
        // Constructed on first use, so a setLookup call during static initialisation works too.
        static ReadingListServiceAccount::Lookup lookup;
        return lookup;
    }

} // namespace

ReadingListServiceAccount* ReadingListServiceAccount::of(User& user, Service service)
{
    auto& lookup = installedAccountLookup();
    return lookup ? lookup(user, service) : nullptr;
}

void ReadingListServiceAccount::setLookup(Lookup lookup) { installedAccountLookup() = std::move(lookup); }

} // namespace vu
