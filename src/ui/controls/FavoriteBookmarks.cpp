/*
 * Keeps the installed lookup in a function-local static, built on first use, so setLookup can run
 * at any point of static initialization.
 */
#include "ui/controls/FavoriteBookmarks.h"

namespace vu {

namespace {

FavoriteBookmarks::Lookup& installedLookup()
{
    static FavoriteBookmarks::Lookup lookup;
    return lookup;
}

} // namespace

FavoriteBookmarks* FavoriteBookmarks::of(User& user)
{
    auto& lookup = installedLookup();
    return lookup ? lookup(user) : nullptr;
}

void FavoriteBookmarks::setLookup(Lookup lookup)
{
    installedLookup() = std::move(lookup);
}

} // namespace vu
