#include "platform/security/KeychainEntries.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// A list written while the keyring could not be read, merged with the keyring's: entries of one site
// ("a.example=1" and "a.example=2") are one entry, the written one, where the keyring had its own.
TEST(KeychainEntries, MergeKeepsTheKeyringsOrderAndOneEntryForEachIdentity)
{
    auto siteOf = [](const Value& entry) -> std::optional<Value> {
        auto* text = entry.string();
        if (!text || text->find('=') == std::string::npos)
            return std::nullopt;
        return Value(text->substr(0, text->find('=')));
    };
    struct Case {
        const char* name;
        Array keyring;
        Array written;
        Array dropped;
        Array merged;
    };
    const Case cases[] = {
        { "written entries in the place of the keyring's of their site, new ones after",
            { "a.example=1", "c.example=1" }, { "b.example=2", "a.example=2" }, {}, { "a.example=2", "c.example=1", "b.example=2" } },
        { "two of the keyring's of one site give way to the one written", { "a.example=1", "a.example=3" }, { "a.example=2" }, {},
            { "a.example=2" } },
        { "an entry the keyring has as it is stays where it is", { "x", "y" }, { "y", "z" }, {}, { "x", "y", "z" } },
        { "an entry written earlier and taken out since goes", { "x", "d" }, {}, { "d" }, { "x" } },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(mergedKeychainEntries(test.keyring, test.written, test.dropped, siteOf), test.merged);
    }
}

// With a combination, entries of one site are one entry that keeps the users of each, the newer's
// password over the older's: the keyring's own first (a later over an earlier), then the written one.
TEST(KeychainEntries, ACombinationMakesTheEntriesOfOneIdentityOne)
{
    auto site = [](const char* name, Dictionary users) {
        return Value(Dictionary { { "site", name }, { "users", users } });
    };
    auto siteOf = [](const Value& entry) -> std::optional<Value> { return entry["site"]; };
    auto combined = [](const Value& older, const Value& newer) {
        auto users = *older["users"].dictionary();
        for (auto& [user, password] : *newer["users"].dictionary())
            users.insert_or_assign(user, password);
        return Value(Dictionary { { "site", newer["site"] }, { "users", users } });
    };
    struct Case {
        const char* name;
        Array keyring;
        Array written;
        Array merged;
    };
    const Case cases[] = {
        { "the written entry's passwords over the keyring's, its other users kept",
            { site("a", { { "ann", "1" }, { "bo", "1" } }), site("c", { { "cy", "1" } }) },
            { site("a", { { "bo", "2" } }) },
            { site("a", { { "ann", "1" }, { "bo", "2" } }), site("c", { { "cy", "1" } }) } },
        { "the keyring's two of a site made one first, the later over the earlier",
            { site("a", { { "ann", "1" } }), site("b", { { "bo", "1" } }), site("a", { { "ann", "2" } }) },
            { site("a", { { "cy", "1" } }) },
            { site("a", { { "ann", "2" }, { "cy", "1" } }), site("b", { { "bo", "1" } }) } },
        { "a site the keyring lacks comes after its own", { site("a", {}) }, { site("d", {}) },
            { site("a", {}), site("d", {}) } },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(mergedKeychainEntries(test.keyring, test.written, {}, siteOf, combined), test.merged);
    }
}

} // namespace
} // namespace platform
