// Saved logins: what a page's forms give, which saved login applies, the older list, and the
// authentication that filling may ask for.
#include "models/siterules/FormsManager.h"

#include "SiteRulesTestSupport.h"

#include "foundation/net/Keychain.h"

#include <array>

namespace vu::test {

namespace {

// Builds one field the way a page reports it. The initial value is left empty unless a case is
// about it.
platform::Dictionary input(std::string name, std::string type, std::string value, std::string initial = {})
{
    return { { "name", std::move(name) }, { "type", std::move(type) }, { "value", std::move(value) },
        { "data-initial-value", std::move(initial) } };
}

// Each pair becomes one entry with its own form and list of fields. The action sits in a
// dictionary inside an array, because "form" holds a list even for a single form.
platform::Value answer(std::initializer_list<std::pair<std::string, std::vector<platform::Dictionary>>> forms)
{
    platform::Array entries;
    for (auto& [action, inputs] : forms) {
        platform::Array fields(inputs.begin(), inputs.end());
        entries.emplace_back(platform::Dictionary { { "form", platform::Array { platform::Dictionary { { "action", action } } } },
            { "input", std::move(fields) } });
    }
    return entries;
}

} // namespace

using SavedLogins = SiteRulesTest;

TEST_F(SavedLogins, AnAnswerGivesTheFirstNameAndPasswordOfItsEntries)
{
    struct Case {
        const char* what;
        platform::Value answer;
        std::optional<platform::Dictionary> login;
    };
    // Entries are merged into one login. In the second case the action /a comes from the first
    // entry, and the name from the second, where b@x replaces a@x because "email" is a known field
    // name; "nick" is not one, so there the first value stays. In the password case the typed
    // "new" beats both initial values. A list without login fields gives an empty dictionary,
    // while an answer that is no list gives no value at all.
    const Case cases[] {
        { "a login form, one entry per field",
            answer({ { "/login", { input("user", "text", "ann") } }, { "/login", { input("pw", "password", "secret") } } }),
            platform::Dictionary { { "action", "/login" }, { "name", "ann" }, { "attrname", "user" }, { "password", "secret" } } },
        { "a password entry first, then a user entry whose field is a known name",
            answer({ { "/a", { input("pw", "password", "secret") } }, { "/b", { input("email", "email", "a@x"), input("email", "email", "b@x") } } }),
            platform::Dictionary { { "action", "/a" }, { "password", "secret" }, { "name", "b@x" }, { "attrname", "email" } } },
        { "a field name that is no known one keeps the first value",
            answer({ { "", { input("nick", "text", "first"), input("nick", "text", "second") } } }),
            platform::Dictionary { { "action", "" }, { "name", "first" }, { "attrname", "nick" } } },
        { "an initial value fills an empty password only",
            answer({ { "", { input("pw", "password", "", "old"), input("pw", "password", "new", "older") } } }),
            platform::Dictionary { { "action", "" }, { "password", "new" } } },
        { "no login fields", answer({ { "", { input("q", "search", "x") } } }), platform::Dictionary {} },
        { "no list", platform::Value("nothing"), std::nullopt },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        EXPECT_EQ(FormsManager::loginFromAnswer(testCase.answer), testCase.login);
    }
}

TEST_F(SavedLogins, ALoginIsSavedByItsAddressWithoutQueryAndCompletedFromTheSavedOne)
{
    auto& forms = user().forms();
    auto page = siteURL("https://shop.example/login?next=/cart");
    // A query is replaced by a star, so the pattern covers the page with any query; an address
    // without one is kept exactly as it is.
    EXPECT_EQ(FormsManager::loginPattern(page), "https://shop.example/login*");
    EXPECT_EQ(FormsManager::loginPattern(siteURL("https://shop.example/login")), "https://shop.example/login");

    EXPECT_FALSE(forms.saveLogin(page, { { "action", "/in" } }, "Shop")) << "without a name or a password nothing is saved";
    EXPECT_EQ(forms.count(), 0);
    EXPECT_TRUE(forms.saveLogin(page, { { "name", "ann" }, { "password", "one" }, { "action", "/in?x=1" } }, "Shop"));
    // This login brings only a password. Its address has the same pattern as the saved one, so the
    // name ann and the action are taken from there, while password and title are replaced.
    EXPECT_TRUE(forms.saveLogin(siteURL("https://shop.example/login?next=/other"), { { "password", "two" } }, "Shop 2"));
    ASSERT_EQ(forms.count(), 1) << "the same page with another query replaces the login";
    EXPECT_EQ(*forms.item(0), (platform::Dictionary { { "filter", "https://shop.example/login*" }, { "title", "Shop 2" },
                                  { "name", "ann" }, { "password", "two" }, { "action", "/in?x=1" } }));

    // The stores are flushed before the keychain is read, here and after the removal below, so
    // that the checks see the list as it is stored and not just as it is in memory.
    user().flushStores();
    auto keychain = Keychain::shared().userData(user().id());
    ASSERT_TRUE(keychain);
    EXPECT_EQ((*keychain)["webforms"].size(), 1u) << "logins live in the keychain";
    EXPECT_FALSE(std::filesystem::exists(userFile("webforms")));

    ASSERT_TRUE(forms.allowsDeleting()) << "a saved login is removed in its editor";
    forms.removeItem(0);
    user().flushStores();
    EXPECT_EQ((*Keychain::shared().userData(user().id()))["webforms"].size(), 0u) << "and the keychain forgets it";
}

TEST_F(SavedLogins, TheOlderListIsConvertedOnce)
{
    // The older records wrote a form as its action and its fields (type, name, value), with
    // these separators.
    auto form = [](std::string action, std::initializer_list<std::array<std::string, 3>> fields) {
        // A field is appended as §E§type§e§name§e§value, so /in with a text field handle of value
        // ann becomes /in§E§text§e§handle§e§ann. The literals are split after \xa7 because E and e
        // are hexadecimal digits: written together, the compiler would read them as part of the
        // escape.
        for (auto& [type, name, value] : fields)
            action += "\xc2\xa7" "E\xc2\xa7" + type + "\xc2\xa7" "e\xc2\xa7" + name + "\xc2\xa7" "e\xc2\xa7" + value;
        return action;
    };
    struct Case {
        const char* what;
        std::string data;
        std::optional<platform::Dictionary> login;
    };
    // All three keys are present even when the form had no password, which then is an empty
    // string. That differs from loginFromAnswer(), which leaves out what it did not find.
    auto login = [](std::string name, std::string password, std::string action) {
        return platform::Dictionary { { "name", std::move(name) }, { "password", std::move(password) }, { "action", std::move(action) } };
    };
    // A form needs at least one field to give a login; an action alone is not enough. When several
    // fields could be the user name, the field name decides before the order does: "login" beats
    // the earlier "nickname".
    const Case cases[] {
        { "an email field and a password", form("/post", { { "text", "email", "a@x" }, { "password", "pw", "pass" } }),
            login("a@x", "pass", "/post") },
        { "a field whose name holds no keyword still gives the user name",
            form("/in", { { "text", "handle", "ann" }, { "password", "pw", "pass" } }), login("ann", "pass", "/in") },
        { "a field named by a better keyword wins over an earlier one",
            form("/p", { { "text", "nickname", "first" }, { "text", "login", "best" } }), login("best", "", "/p") },
        { "only an action", "/only-action", std::nullopt },
        { "nothing", "", std::nullopt },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        EXPECT_EQ(FormsManager::parseLegacyFormData(testCase.data), testCase.login);
    }

    // The first record spells out the same data as the "better keyword" case above, so the list
    // conversion can be compared with a known parse result.
    platform::Array older { platform::Dictionary { { "url", "https://old.example/*" }, { "title", "Old" },
                                { "data", "/p\xc2\xa7" "E\xc2\xa7" "text\xc2\xa7" "e\xc2\xa7" "nickname\xc2\xa7" "e\xc2\xa7" "first\xc2\xa7"
                                          "E\xc2\xa7" "text\xc2\xa7" "e\xc2\xa7" "login\xc2\xa7" "e\xc2\xa7" "best" } },
        platform::Dictionary { { "url", "https://empty.example/" }, { "data", "" } } };
    // The older list has to be in the keychain before this test first uses forms(), because the
    // count that follows must already include the converted record.
    Keychain::shared().setUserDataValue(platform::Value(older), "forms", user().id());
    auto& forms = user().forms();
    ASSERT_EQ(forms.count(), 1) << "a record without fields is dropped";
    // The url becomes the filter and the title stays, while the data string is taken apart into
    // name, password and action.
    EXPECT_EQ(*forms.item(0), (platform::Dictionary { { "filter", "https://old.example/*" }, { "title", "Old" }, { "name", "best" },
                                  { "password", "" }, { "action", "/p" } }));
    // No flush comes before this read, so the conversion itself must have moved the list. With
    // "forms" gone from the keychain there is nothing left to convert a second time.
    auto keychain = *Keychain::shared().userData(user().id());
    EXPECT_FALSE(keychain.contains("forms"));
    EXPECT_TRUE(keychain.contains("webforms"));
}

} // namespace vu::test
