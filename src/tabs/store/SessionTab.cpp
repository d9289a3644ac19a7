/*
 * Turns a tab into its session record. A tab without an address stores kEmptyTabURL, and flags are
 * written only when true, so a missing flag means false.
 */
#include "tabs/store/SessionTab.h"

namespace vu {

platform::Dictionary SessionTab::sessionDictionary() const
{
    auto address = url();
    platform::Dictionary record {
        { "id", id() },
        { "url", address ? address->absoluteString() : std::string(kEmptyTabURL) },
        { "title", title() },
    };
    if (isActive())
        record.emplace("active", true);
    if (isPinned())
        record.emplace("pinned", true);
    if (isPrivate())
        record.emplace("private", true);
    return record;
}

} // namespace vu
