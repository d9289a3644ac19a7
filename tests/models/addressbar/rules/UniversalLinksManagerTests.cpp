/*
 * Checks how a list of host patterns decides whether a link may open in its app, and how that list
 * is extended, imported and synced. The fixture's list belongs to an admin, while one test makes a
 * second list for an ordinary user, whose right to the option is asked before the rules. A
 * decision then goes through the rules in list order and ends at the "universalLinks" setting when
 * none matches. Settings are read at each decision, so the tests change one between two calls and
 * expect the next answer to follow.
 */
#include "models/addressbar/rules/UniversalLinksManager.h"

#include "models/addressbar/AddressBarTestSupport.h"
#include "foundation/locale/LocalizedString.h"
#include "users/AdminUser.h"
#include "users/Settings.h"

#include <gtest/gtest.h>

namespace vu::test {

namespace {

using platform::Dictionary;
using platform::Value;

// Takes any value, not just a boolean, so tests can also store texts and arrays as decisions.
Dictionary rule(std::string_view filter, Value value)
{
    return { { "filter", Value(filter) }, { "value", std::move(value) } };
}

class UniversalLinksTest : public AddressBarTest {
protected:
    UniversalLinksTest()
    {
        m_admin = std::make_unique<AdminUser>("Admin");
        // The factory settings let links open their apps; these tests start from the other side.
        m_admin->settings().setValue(Value(false), "universalLinks");
        m_user->settings().setValue(Value(false), "universalLinks");
        // The ordinary user starts without the right. The admin gets no such line, yet its rules
        // are expected to count.
        m_user->settings().setValue(Value(false), "userHasUniversalLinkOption");
        m_links = ItemsCollection::create<UniversalLinksManager>(m_admin.get(), m_root / "admin");
    }

    // An address that cannot be parsed is passed on as null, which the list answers with its
    // default.
    bool allows(UniversalLinksManager& links, std::string_view address)
    {
        auto url = platform::URL::create(address);
        return links.allowsUniversalLink(url ? &*url : nullptr);
    }

    // Declared before the list that is given its pointer, so the list is destroyed first.
    std::unique_ptr<AdminUser> m_admin;
    std::unique_ptr<UniversalLinksManager> m_links;
};

TEST_F(UniversalLinksTest, TheFirstMatchingRuleDecides)
{
    m_links->setItems({ Value(rule("  *.Maps.example\n", Value(true))), Value(rule("*shop.example", Value(false))),
        Value(rule("shop.example", Value(true))), Value(rule("exact.example", Value("true"))),
        Value(rule("broken.example", Value(platform::Array {}))), Value(Dictionary { { "value", Value(true) } }) });
    struct Case {
        const char* address;
        bool allowed;
    };
    const Case cases[] = {
        { "https://www.maps.example/route", true }, // padded pattern in capitals
        { "https://a.b.maps.example/", true },
        { "https://maps.example/", false }, // "*." needs a label in front
        { "https://shop.example/", false }, // the star directly before it matches it alone too
        { "https://myshop.example/", false },
        { "https://exact.example/", true },
        { "https://sub.exact.example/", false }, // no star: that host only
        { "https://broken.example/", false }, // an unreadable value stays in the browser
        { "https://elsewhere.example/", false }, // the default
        { "about:blank", false },
    };
    for (const auto& entry : cases)
        EXPECT_EQ(allows(*m_links, entry.address), entry.allowed) << entry.address;
    EXPECT_FALSE(m_links->allowsUniversalLink(nullptr));

    // Turning the default round shows which answers came from it: elsewhere.example changes to
    // allowed, while shop.example stays refused by its rule.
    m_admin->settings().setValue(Value(true), "universalLinks");
    EXPECT_TRUE(allows(*m_links, "https://elsewhere.example/"));
    EXPECT_TRUE(allows(*m_links, "about:blank")) << "no host: the default";
    EXPECT_FALSE(allows(*m_links, "https://shop.example/")) << "a rule still decides";
}

TEST_F(UniversalLinksTest, UsersWithoutTheRightKeepEveryLinkInTheBrowser)
{
    auto links = ItemsCollection::create<UniversalLinksManager>(m_user.get(), userFolder());
    links->setItems({ Value(rule("*", Value(true))) });
    m_user->settings().setValue(Value(true), "universalLinks");
    EXPECT_TRUE(m_user->settings().universalLinks()) << "what the settings screen shows is the setting's own";
    // Both the "*" rule and the setting would allow this link; the absent right alone refuses it.
    EXPECT_FALSE(allows(*links, "https://maps.example/"));

    m_user->settings().setValue(Value(true), "userHasUniversalLinkOption");
    EXPECT_TRUE(allows(*links, "https://maps.example/")) << "the rules count with the right";
    // With the "*" rule gone, only the setting is left to decide.
    links->setItems({});
    m_user->settings().setValue(Value(false), "universalLinks");
    EXPECT_FALSE(allows(*links, "https://maps.example/")) << "and so does the user's own default";
}

TEST_F(UniversalLinksTest, AddsARuleToEditAndSkipsKnownPatternsOnImport)
{
    auto actions = m_links->addActions();
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0], (Dictionary { { "title", Value(localizedString("AddDomain")) } }));
    std::optional<int> added;
    // The index is compared right after the call, so the callback has to run before
    // performAddAction returns.
    m_links->performAddAction(std::nullopt, actions[0], [&](std::optional<int> index) { added = index; });
    EXPECT_EQ(added, 0);
    EXPECT_EQ(*m_links->item(0), rule("*.domain.com", Value(true)));
    EXPECT_TRUE(m_links->hasPendingSave());

    auto data = platform::serializePropertyList(
        Value(platform::Array { Value(rule("*.domain.com", Value(false))), Value(rule("maps.example", Value(true))) }));
    // Two rules are imported but the count goes from 1 to 2, since "*.domain.com" is already
    // there. The known rule keeps its true and does not take over the imported false.
    ASSERT_TRUE(m_links->importItems(&*data, "UniversalLinks.plist", true));
    EXPECT_EQ(m_links->count(), 2);
    EXPECT_EQ(*m_links->item(0), rule("*.domain.com", Value(true)));
    EXPECT_EQ(m_links->title(), localizedString("UniversalLinks"));
}

TEST_F(UniversalLinksTest, SyncsByItsOwnSetting)
{
    m_links->setICloudSyncMode(iCloudSyncModeType::merge);
    // The chosen mode is stored even while iCloud is off. The getter reports off until
    // "iCloudEnabled" is set, then gives merge without it being chosen again.
    EXPECT_EQ(m_admin->settings().prefs().at("iCloudSyncSettingsUniversalLinks"), Value(4));
    EXPECT_EQ(m_links->iCloudSyncMode(), iCloudSyncModeType::off) << "iCloud is off";
    m_admin->settings().setValue(Value(true), "iCloudEnabled");
    EXPECT_EQ(m_links->iCloudSyncMode(), iCloudSyncModeType::merge);
}

} // namespace

} // namespace vu::test
