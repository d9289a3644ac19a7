/*
 * Checks that an account keeps its settings as one dictionary under its identifier, inside the
 * keychain data of its user, and that named actions reach the right code. The tests write through
 * the account and then read the raw keychain entry, to see what is really stored. A small subclass
 * supplies the identifier that storage depends on.
 */
#include "UserTestSupport.h"

#include "users/AccountObject.h"

namespace vu::test {

namespace {

    // Gives the account a fixed identifier and replaces logout with a counter, so whatever else a
    // logout changes must come from the code that calls it.
    class NamedAccount final : public AccountObject {
    public:
        using AccountObject::AccountObject;
        std::optional<std::string> identifier() const override { return "webdav"; }
        void logout() override { ++logouts; }
        int logouts { 0 };
    };

    class AccountObjectTest : public UsersTest {
    protected:
        // Members are initialised in the order they are declared, so m_user has to stay above
        // m_account, which is built on it.
        AccountObjectTest()
            : m_user(addCustomUser())
            , m_account(m_user)
        {
        }
        // Tells three states apart: no entry gives nullopt, an entry of another type gives an
        // empty dictionary, and a real one gives a copy. A nullopt therefore proves that the entry
        // was removed, not just emptied.
        std::optional<platform::Dictionary> keychainEntry() const
        {
            auto data = Keychain::shared().userData(m_user.id());
            auto* entry = data ? platform::find(*data, "webdav") : nullptr;
            if (!entry)
                return std::nullopt;
            return entry->dictionary() ? std::optional(*entry->dictionary()) : platform::Dictionary {};
        }

        User& m_user;
        NamedAccount m_account;
    };

    TEST_F(AccountObjectTest, SettingsLiveUnderTheIdentifierBesideTheUsersOtherSecrets)
    {
        // The password shares the user's keychain data with the account. Checking it again after
        // the writes and after the removal shows that neither touched it.
        m_user.setValue(std::string("pw"), "password");
        EXPECT_EQ(m_account.settings(), platform::Dictionary {});
        m_account.setValue("joe", "user");
        m_account.setValue(true, "sync");
        EXPECT_EQ(keychainEntry(), (platform::Dictionary { { "sync", true }, { "user", "joe" } }));
        EXPECT_EQ(m_account.stringValue("user"), "joe");
        // No conversion takes place: the stored true is not read as text.
        EXPECT_EQ(m_account.stringValue("sync"), std::nullopt);
        EXPECT_TRUE(m_user.hasLoginPassword());

        m_account.modifySettings([](platform::Dictionary& values) { values.erase("sync"); });
        // An empty value removes its key. With "sync" already erased this was the last one, so the
        // whole entry goes instead of leaving an empty dictionary.
        m_account.setValue({}, "user");
        EXPECT_EQ(keychainEntry(), std::nullopt);
        EXPECT_EQ(m_account.settings(), platform::Dictionary {});
        EXPECT_TRUE(m_user.hasLoginPassword());

        // Something else under the identifier reads as empty and is replaced by the next write.
        Keychain::shared().setUserDataValue("not a dictionary", "webdav", m_user.id());
        EXPECT_EQ(m_account.settings(), platform::Dictionary {});
        m_account.setSettings(platform::Dictionary { { "a", 1 } });
        EXPECT_EQ(keychainEntry(), (platform::Dictionary { { "a", 1 } }));
        m_account.setSettings(platform::Dictionary {});
        EXPECT_EQ(keychainEntry(), std::nullopt);
    }

    TEST_F(AccountObjectTest, AccountWithoutIdentifierKeepsNothing)
    {
        AccountObject anonymous(m_user);
        anonymous.setValue("x", "key");
        // Without an identifier the answer is nullopt, not an empty dictionary, and the earlier
        // write left no keychain data for the user.
        EXPECT_EQ(anonymous.settings(), std::nullopt);
        EXPECT_FALSE(Keychain::shared().userData(m_user.id()));
    }

    TEST_F(AccountObjectTest, ActionsRunByName)
    {
        struct Case {
            std::string action;
            std::optional<bool> completion;
            std::string serviceCall;
        };
        // A lower-case prefix selects the service and the rest is handed on: "exportBookmarks"
        // becomes "export:Bookmarks:webdav". "ExportBookmarks" matches nothing. Only logout
        // answers true, and names that match nothing still get an answer.
        const Case cases[] = {
            { "exportBookmarks", false, "export:Bookmarks:webdav" },
            { "importHistory", false, "import:History:webdav" },
            { "ExportBookmarks", false, "" },
            { "login", false, "" },
            { "logout", true, "" },
            { "other", false, "" },
        };
        for (auto& testCase : cases) {
            // Old calls are dropped so that the check for no calls sees this action alone.
            m_services.calls.clear();
            std::optional<bool> answer;
            m_account.performAction(testCase.action, nullptr, nullptr, [&](bool rebuild) { answer = rebuild; });
            EXPECT_EQ(answer, testCase.completion) << testCase.action;
            if (!testCase.serviceCall.empty())
                EXPECT_TRUE(m_services.called(m_user.id() + " " + testCase.serviceCall)) << testCase.action;
            else
                EXPECT_TRUE(m_services.calls.empty()) << testCase.action;
        }
        EXPECT_EQ(m_account.logouts, 1);
        // The overridden logout only counts, so the flag was set by performAction. Keys are
        // case-sensitive, as the last check shows.
        EXPECT_TRUE(m_account.boolValue("isLoggedOut"));
        EXPECT_FALSE(m_account.boolValue("isConfigured"));
        EXPECT_FALSE(m_account.boolValue("IsLoggedOut"));
    }

} // namespace

} // namespace vu::test
