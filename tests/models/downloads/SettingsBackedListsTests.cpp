/*
 * Checks two editable lists whose entries live in the settings store and not in a file of their
 * own. A test seeds a settings key, builds the collection over the same settings and edits through
 * it, then compares the collection's answer or the raw value under the key. Because the setting is
 * the only copy, a change on either side has to show on the other at once.
 */
#include "models/downloads/DownloadFileTypeItemsCollection.h"
#include "models/loading/ProxyExeptionDomainsItemsCollection.h"
#include "models/siterules/RulesTestSupport.h"

namespace vu::test {

namespace {

platform::Value strings(std::initializer_list<const char*> list)
{
    platform::Array array;
    for (auto* text : list)
        array.emplace_back(text);
    return platform::Value(std::move(array));
}

platform::Dictionary mimeRule(std::int64_t state, std::string_view pattern)
{
    return { { "state", platform::Value(state) }, { "value", platform::Value(pattern) } };
}

class SettingsBackedLists : public RulesTest { };

TEST_F(SettingsBackedLists, ProxyExceptionsAreEditedInTheSetting)
{
    settings().setValue(strings({ "a.example", "b.example", "c.example" }), "proxyExceptions");
    ProxyExeptionDomainsItemsCollection list(settings());

    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(list.item(1), record("item", "b.example"));
    EXPECT_EQ(list.item(3), std::nullopt);

    // A target past the end is clamped, so "a.example" lands last. The next move and removal name
    // entries 5 and 7 of a list of three and must change nothing.
    list.moveItem(0, 10);
    EXPECT_EQ(settings().valueForKey("proxyExceptions"), strings({ "b.example", "c.example", "a.example" }));
    list.moveItem(5, 0);
    list.removeItem(7);
    EXPECT_EQ(settings().valueForKey("proxyExceptions"), strings({ "b.example", "c.example", "a.example" }));
    list.replaceItem(0, record("item", "d.example"), false, false);
    // An item that is not a string is stored as an empty one, so the entry keeps its place and
    // index 2 below is still "a.example".
    list.replaceItem(1, record("item", platform::Value(3)), false, false);
    list.removeItem(2);
    EXPECT_EQ(settings().valueForKey("proxyExceptions"), strings({ "d.example", "" }));

    // Edits made elsewhere show at the next read.
    settings().setValue(strings({ "x.example" }), "proxyExceptions");
    EXPECT_EQ(list.item(0), record("item", "x.example"));
    // Nothing of it lands in a collection file: the settings store saves it.
    EXPECT_TRUE(list.items().empty());
    EXPECT_FALSE(list.hasPendingSave());
    EXPECT_TRUE(settings().hasPendingSave());
}

TEST_F(SettingsBackedLists, MalformedProxyExceptionsAreReplacedByTheFirstChange)
{
    // One entry of the wrong type makes the whole array unreadable: the count is 0, not 1.
    settings().setValue(
        platform::Value(platform::Array { platform::Value("a.example"), platform::Value(1) }), "proxyExceptions");
    ProxyExeptionDomainsItemsCollection list(settings());
    EXPECT_EQ(list.count(), 0);

    // Without this flag a handler that never ran would pass unnoticed, as the check inside it
    // would not run either.
    bool completed = false;
    list.performAddAction(std::nullopt, {}, [&](std::optional<int> index) {
        completed = true;
        EXPECT_EQ(index, std::nullopt);
    });
    EXPECT_TRUE(completed);
    EXPECT_EQ(settings().valueForKey("proxyExceptions"), strings({ "domain.example" }));
}

TEST_F(SettingsBackedLists, DownloadRulesStartFromTheBuiltInRules)
{
    DownloadFileTypeItemsCollection list(settings());
    ASSERT_EQ(list.count(), 19);
    EXPECT_EQ(list.item(0), mimeRule(2, "application/vnd.google-earth.kml+xml"));
    EXPECT_EQ(list.item(18), mimeRule(1, "application/gpx*"));

    // The first change writes the built-in rules to the setting, less the removed one: 19 become
    // 18, and the former second rule leads.
    list.removeItem(0);
    auto stored = settings().valueForKey("downloadMimeTypes");
    ASSERT_EQ(stored.size(), 18u);
    EXPECT_EQ(stored[0], platform::Value(mimeRule(1, "application/gzip")));

    std::optional<int> added;
    // The new rule is appended behind indexes 0 to 17, so the handler gets 18.
    list.performAddAction(std::nullopt, {}, [&](std::optional<int> index) { added = index; });
    EXPECT_EQ(added, 18);
    EXPECT_EQ(settings().valueForKey("downloadMimeTypes")[18], platform::Value(mimeRule(0, "application/x-type")));

    // The popup's choice stores the chosen state with the field's text.
    list.replaceItem(18, mimeRule(3, "application/x-edited"), false, false);
    EXPECT_EQ(list.item(18), mimeRule(3, "application/x-edited"));
}

TEST_F(SettingsBackedLists, DownloadRulesMoveWithinTheSetting)
{
    settings().setValue(
        platform::Value(platform::Array { platform::Value(mimeRule(1, "a/*")), platform::Value(mimeRule(2, "b/*")) }),
        "downloadMimeTypes");
    DownloadFileTypeItemsCollection list(settings());

    list.moveItem(1, 0);
    EXPECT_EQ(list.item(0), mimeRule(2, "b/*"));
    EXPECT_EQ(list.count(), 2);
}

} // namespace

} // namespace vu::test
