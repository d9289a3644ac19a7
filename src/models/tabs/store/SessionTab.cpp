/*
 * Builds the record stored for a tab and checks whether a stored record still equals it. The check
 * walks the record instead of building a second one, so a key added to the builder must also be
 * added to the walk, at its sorted place.
 */
#include "models/tabs/store/SessionTab.h"

#include <atomic>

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
    if (pageAskedInALoop())
        record.emplace("dialogLoop", true);
    if (isPinned())
        record.emplace("pinned", true);
    if (isPrivate())
        record.emplace("private", true);
    return record;
}

std::uint64_t SessionTab::newRecordRevision()
{
    // Atomic, so that calls from several threads get different numbers; the first one given is 1.
    static std::atomic<std::uint64_t> s_lastRevision { 0 };
    return ++s_lastRevision;
}

namespace {

    bool sessionTextIs(const platform::Dictionary& record, std::string_view key, std::string_view expected)
    {
        auto entry = record.find(key);
        auto* text = entry != record.end() ? entry->second.string() : nullptr;
        return text && *text == expected;
    }

} // namespace

bool SessionTab::hasSessionFlags(const platform::Dictionary& record) const
{
    // One walk through the record's keys in their order, "active", "dialogLoop", "id", "pinned", "private",
    // "title", "url": a pane's whole save reads the records of thousands of tabs. A flag is
    // written only when it holds, and then as true.
    auto entry = record.begin();
    // Moves on only when the key is the one expected, so a missing or extra key stops the walk
    // there.
    auto has = [&](std::string_view key) {
        if (entry == record.end() || entry->first != key)
            return false;
        ++entry;
        return true;
    };
    // An absent key is right only for a flag that does not hold. For a pinned tab, a record that
    // goes from "id" straight to "title" fails here.
    auto flagIs = [&](std::string_view key, bool holds) {
        if (entry == record.end() || entry->first != key)
            return !holds;
        return holds && entry->second.isBoolean() && (entry++)->second.boolValue();
    };
    return flagIs("active", isActive()) && flagIs("dialogLoop", pageAskedInALoop()) && has("id") && flagIs("pinned", isPinned()) && flagIs("private", isPrivate())
        && has("title") && has("url") && entry == record.end();
}

bool SessionTab::hasSessionDictionary(const platform::Dictionary& record) const
{
    // The flags go first: they settle the record's shape before any text of the tab is fetched and
    // compared.
    if (!hasSessionFlags(record) || !sessionTextIs(record, "id", id()) || !sessionTextIs(record, "title", title()))
        return false;
    auto address = url();
    return sessionTextIs(record, "url", address ? std::string_view(address->absoluteString()) : kEmptyTabURL);
}

} // namespace vu
