/*
 * Checks how a user proves who they are, by app password or biometrics, and what the caller's
 * callback is told. The fixture sets up one protected user; a test scripts the typed answers in
 * m_prompter, starts a request, then compares the results received with the prompts shown.
 * Password answers can arrive inside the call, while biometric ones need m_clock to move first.
 * Two parameterized suites reuse the fixture: one varies what the keychain holds for the kiosk,
 * the other varies the authentication method and the biometric outcome.
 */
#include "UserTestSupport.h"

#include "users/AppPassword.h"

namespace vu::test {

namespace {

    using namespace std::chrono_literals;
    using Result = AuthenticationResult;

    // Each test starts with Ann protected by the password "secret"; a test that needs an
    // unprotected user, or one it can remove, adds Ben beside her.
    class UserAuthenticationTest : public UsersTest {
    protected:
        UserAuthenticationTest()
            : m_user(addCustomUser("Ann"))
        {
            // The password has to come before the protection: without a stored password, setting
            // "protected" leaves the method at none.
            m_user.setValue(std::string("secret"), "password");
            m_user.setValue(static_cast<int>(AuthenticationMethod::appPassword), "protected");
        }

        // Returns every answer the callback got, so comparing with a one-element vector proves
        // that it was called exactly once, and an empty vector that it was not called. The
        // callback writes to a local vector, so a request whose prompt stays open must not go
        // through this helper.
        std::vector<Result> authenticate(std::string_view purpose)
        {
            std::vector<Result> results;
            m_user.authenticate(nullptr, purpose, [&results](Result result) { results.push_back(result); });
            // Lets delayed answers arrive before the vector is returned. The second also counts
            // towards any period a test measures with the same clock.
            m_clock.advance(1s);
            return results;
        }

        User& m_user;
    };

    TEST_F(UserAuthenticationTest, PasswordIsKeptAsASaltedHash)
    {
        auto stored = Keychain::shared().loginPassword(m_user.id());
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->find("secret"), std::string::npos);
        EXPECT_TRUE(stored->starts_with("pbkdf2-sha256$"));
        // Two records made from the same password differ because of the salt, so a password is
        // checked with loginPasswordMatches and not by comparing records.
        EXPECT_NE(AppPassword::makeRecord("secret"), *stored);
        EXPECT_TRUE(m_user.loginPasswordMatches("secret"));
        EXPECT_FALSE(m_user.loginPasswordMatches("Secret"));
        EXPECT_FALSE(m_user.loginPasswordMatches(""));
        // Reading the key gives a fixed mask once a password is set; a user without one reads as
        // the empty string.
        EXPECT_EQ(m_user.stringValue("password"), std::string(User::kStoredPasswordMask)) << "set, and not shown";
    }

    TEST_F(UserAuthenticationTest, UnprotectedUserPassesAtOnceForEveryPurpose)
    {
        // Ben has neither a password nor protection. The answer is checked without moving the
        // clock, so it has to arrive during the call itself.
        auto& ben = addCustomUser("Ben");
        for (auto purpose : { "", "app", "privateTabs" }) {
            std::optional<Result> result;
            ben.authenticate(nullptr, purpose, [&](Result answer) { result = answer; });
            EXPECT_EQ(result, Result::authenticated) << purpose;
        }
        EXPECT_TRUE(m_prompter.shown.empty());
    }

    TEST_F(UserAuthenticationTest, AGuardAsksOnlyWhenItsSettingIsOn)
    {
        // Ann is protected, yet this purpose passes without a prompt as long as its own setting
        // has not been turned on.
        EXPECT_EQ(authenticate("privateTabs"), (std::vector { Result::authenticated }));
        EXPECT_TRUE(m_prompter.shown.empty());

        m_user.settings().setValue(true, "privateTabsAuthentication");
        // Two answers are queued because a success is not remembered: the second request for the
        // same purpose asks again, which makes two prompts.
        m_prompter.texts = { "secret", "secret" };
        EXPECT_EQ(authenticate("privateTabs"), (std::vector { Result::authenticated }));
        EXPECT_EQ(authenticate("privateTabs"), (std::vector { Result::authenticated }));
        EXPECT_EQ(m_prompter.shown.size(), 2u);
        EXPECT_TRUE(m_prompter.shown[0].isSecure);

        // The empty purpose asks whatever the settings say.
        m_prompter.texts = { "secret" };
        EXPECT_EQ(authenticate(""), (std::vector { Result::authenticated }));
        EXPECT_EQ(m_prompter.shown.size(), 3u);
    }

    TEST_F(UserAuthenticationTest, AppPurposeHasAGracePeriodAfterLeaving)
    {
        m_user.settings().setValue(true, "appAuthentication");
        m_user.settings().setValue(300.0, "appAuthenticationTimeout");
        // The period counts from the moment the scene the user is logged in to goes to the
        // background, so both calls are needed before the clock is moved.
        m_user.loginExclusively("S1");
        m_user.sceneDidEnterBackground("S1");
        // The request below is made 299 s after leaving, still inside the 300 s set above, and so
        // passes without a prompt.
        m_clock.advance(299s);
        EXPECT_EQ(authenticate("app"), (std::vector { Result::authenticated }));
        EXPECT_TRUE(m_prompter.shown.empty());

        // The grace period ends exactly 300 s after leaving.
        m_clock.advance(1s);
        // A missing text stands for a dismissed prompt. It is reported as cancelled, and no
        // message about a wrong password follows.
        m_prompter.texts = { std::nullopt };
        EXPECT_EQ(authenticate("app"), (std::vector { Result::cancelled }));
        EXPECT_EQ(m_prompter.kinds(), (std::vector<std::string> { "text" }));
    }

    TEST_F(UserAuthenticationTest, WrongPasswordShowsOneMessageThenReports)
    {
        m_prompter.texts = { "guess" };
        // The single result shows that a wrong entry ends the request: the user sees the message,
        // but is not asked a second time.
        EXPECT_EQ(authenticate(""), (std::vector { Result::wrongPassword }));
        EXPECT_EQ(m_prompter.kinds(), (std::vector<std::string> { "text", "message" }));
        EXPECT_EQ(m_prompter.shown[1].message, "PasswordInvalid");
        EXPECT_EQ(m_prompter.shown[0].message, "EnterPasswordFor");
    }

    TEST_F(UserAuthenticationTest, IsAuthenticatingWhileThePromptIsOpen)
    {
        std::vector<Result> results;
        // No text is queued, so the prompt stays open until pendingText is called by hand. The
        // results live in the test itself because they must outlast the open prompt.
        m_user.authenticate(nullptr, "", [&](Result result) { results.push_back(result); });
        EXPECT_TRUE(m_user.isAuthenticating());
        m_prompter.pendingText("secret");
        EXPECT_FALSE(m_user.isAuthenticating());
        EXPECT_EQ(results, (std::vector { Result::authenticated }));

        // Nothing to present on: no prompt, no answer, not authenticating.
        m_prompter.canPresent = false;
        // A request that cannot be shown never calls back, so a caller must not count on an
        // answer. The state still has to return to not authenticating.
        EXPECT_TRUE(authenticate("").empty());
        EXPECT_FALSE(m_user.isAuthenticating());
    }

    // The password question outlives a user deleted meanwhile: its answer reads nothing of the user
    // that went, and asks nothing more.
    TEST_F(UserAuthenticationTest, APasswordAnsweredAfterItsUserWentIsDropped)
    {
        auto& ben = addCustomUser("Ben");
        ben.setValue(std::string("bens"), "password");
        ben.setValue(static_cast<int>(AuthenticationMethod::appPassword), "protected");
        std::vector<Result> results;
        ben.authenticate(nullptr, "", [&](Result result) { results.push_back(result); });
        ASSERT_TRUE(m_prompter.pendingText);
        // removeUser takes a position in the list, so Ben is looked up by address first. After the
        // removal the reference to him is no longer valid and is not used again.
        auto index = std::ranges::find_if(manager().users(), [&](auto& user) { return user.get() == &ben; })
            - manager().users().begin();
        manager().removeUser(static_cast<int>(index));
        // The right and the wrong password are both tried, since they would lead to different
        // reactions: a result in one case, a message in the other.
        for (auto answer : { std::optional<std::string>("bens"), std::optional<std::string>("guess") }) {
            m_prompter.pendingText(answer);
            m_clock.advance(1s);
        }
        EXPECT_TRUE(results.empty());
        EXPECT_EQ(m_prompter.kinds(), (std::vector<std::string> { "text" })) << "no message about a wrong password";
        EXPECT_FALSE(m_user.isAuthenticating());
    }

    TEST_F(UserAuthenticationTest, ProtectionNeedsAPasswordFirst)
    {
        auto& ben = addCustomUser("Ben");
        // With no password stored, the request for protection is not taken over and the method
        // stays none. The same call succeeds below once a password exists.
        ben.setValue(1, "protected");
        EXPECT_EQ(ben.authenticationMethod(), AuthenticationMethod::none);

        // An empty entry does not count as a password, so the caller is told that the user is not
        // ready for protection.
        m_prompter.texts = { "" };
        std::optional<bool> ready;
        ben.ensureAppPassword(AuthenticationMethod::appPassword, nullptr, [&](bool answer) { ready = answer; });
        EXPECT_EQ(ready, false);
        m_prompter.texts = { "ben's" };
        ben.ensureAppPassword(AuthenticationMethod::appPassword, nullptr, [&](bool answer) { ready = answer; });
        EXPECT_EQ(ready, true);
        ben.setValue(1, "protected");
        EXPECT_EQ(ben.authenticationMethod(), AuthenticationMethod::appPassword);

        // A protected user's password is not cleared; dropping the protection clears it.
        ben.setValue(std::string(), "password");
        EXPECT_TRUE(ben.hasLoginPassword());
        ben.setValue(0, "protected");
        EXPECT_FALSE(ben.hasLoginPassword());
    }

    // What the keychain holds for the kiosk, and the entries the Password window is given.
    struct StoredPasswordCase {
        // The name also becomes part of the test name, the store function prepares the keychain
        // before the login, and the entries pair a typed text with the result it must give.
        const char* name;
        std::function<void(User&)> store;
        std::vector<std::pair<std::string, Result>> entries;
        // Makes googletest print the case name in its messages instead of the raw bytes of the
        // struct.
        friend void PrintTo(const StoredPasswordCase& stored, std::ostream* out) { *out << stored.name; }
    };

    class StoredPasswordTest : public UserAuthenticationTest, public ::testing::WithParamInterface<StoredPasswordCase> { };

    // No password stored, in the keychain or under the key, is the empty one: OK with an empty field
    // leaves a kiosk nobody gave a password, and writes nothing. A dictionary that cannot be read
    // says nothing of the password in it: no entry matches it.
    TEST_P(StoredPasswordTest, AnAbsentPasswordIsTheEmptyOneAndAnUnreadableOneMatchesNothing)
    {
        auto& kiosk = manager().kioskUser();
        GetParam().store(kiosk);
        // The kiosk counts as password protected only once it is logged in; before that the
        // requests would pass without asking anything.
        kiosk.loginExclusively("S1");
        // Taken after the login, so that a difference found at the end can only come from the
        // authentication requests.
        auto before = platform::Keychain::standard().copyMatching(
            { .service = std::string(Keychain::kService), .account = Keychain::account("kiosk") });
        for (auto& [entry, expected] : GetParam().entries) {
            std::vector<Result> results;
            m_prompter.texts = { entry };
            kiosk.authenticate(nullptr, "", [&](Result result) { results.push_back(result); });
            EXPECT_EQ(results, (std::vector { expected })) << "entry \"" << entry << "\"";
        }
        auto after = platform::Keychain::standard().copyMatching(
            { .service = std::string(Keychain::kService), .account = Keychain::account("kiosk") });
        // Presence is compared first, which covers the case that starts with no entry: one created
        // by a match would show here. The contents are compared only when both entries exist.
        EXPECT_EQ(after.has_value(), before.has_value()) << "a match writes nothing";
        if (before && after)
            EXPECT_EQ(after->data, before->data) << "a match writes nothing";
    }

    // The last argument names each case. Googletest wants these names unique and made of letters
    // and digits, which a new case has to respect.
    INSTANTIATE_TEST_SUITE_P(Kiosk, StoredPasswordTest,
        ::testing::Values(
            StoredPasswordCase { "NothingInTheKeychain", [](User&) {},
                { { "", Result::authenticated }, { "kiosk", Result::wrongPassword } } },
            StoredPasswordCase { "ADictionaryWithoutThePassword",
                [](User& kiosk) { Keychain::shared().setUserDataValue(platform::Value("x"), "HTTPAuth", kiosk.id()); },
                { { "", Result::authenticated } } },
            StoredPasswordCase { "TheEmptyText",
                [](User& kiosk) { Keychain::shared().setUserDataValue(platform::Value(""), "login_password", kiosk.id()); },
                { { "", Result::authenticated }, { " ", Result::wrongPassword } } },
            StoredPasswordCase { "AClearTextOfOlderData",
                [](User& kiosk) {
                    // Written straight to the keychain instead of through the user, so it stays
                    // clear text. Something is stored here, and the empty entry therefore must not
                    // match.
                    Keychain::shared().setUserDataValue(platform::Value("kiosk's"), "login_password", kiosk.id());
                },
                { { "", Result::wrongPassword } } },
            StoredPasswordCase { "ADictionaryThatDoesNotRead",
                [](User& kiosk) {
                    (void)platform::Keychain::standard().add({ .service = std::string(Keychain::kService),
                        .account = Keychain::account(kiosk.id()),
                        .data = platform::Data { 'n', 'o', 't', ' ', 'a', ' ', 'p', 'l', 'i', 's', 't' } });
                },
                { { "", Result::wrongPassword }, { "not a plist", Result::wrongPassword } } },
            StoredPasswordCase { "APasswordThatIsNoText",
                [](User& kiosk) { Keychain::shared().setUserDataValue(platform::Value(7), "login_password", kiosk.id()); },
                { { "", Result::wrongPassword } } }),
        [](const auto& info) { return std::string(info.param.name); });

    // One method and biometric outcome, with the kinds of prompt expected in order and the final
    // result. An empty prompt list means that the app password is not asked for.
    struct BiometricCase {
        AuthenticationMethod method;
        platform::Biometrics::Outcome outcome;
        std::vector<std::string> prompts;
        Result result;
    };

    class BiometricAuthenticationTest : public UserAuthenticationTest,
                                        public ::testing::WithParamInterface<BiometricCase> { };

    TEST_P(BiometricAuthenticationTest, AnswersArriveALittleLaterAndFallBackAsTheMethodSays)
    {
        FakeBiometrics biometrics;
        biometrics.outcome = GetParam().outcome;
        platform::Biometrics::setShared(&biometrics);
        m_user.setCanUseBiometricAuthentication(true);
        // Replaces the method set by the fixture. This is accepted because Ann already has a
        // password.
        m_user.setValue(static_cast<int>(GetParam().method), "protected");
        // The right password is queued in every case, so a prompt that should not appear would be
        // answered and then show up in the list of kinds.
        m_prompter.texts = { "secret" };

        std::vector<Result> results;
        m_user.authenticate(nullptr, "", [&](Result result) { results.push_back(result); });
        // Nothing has arrived after 0.05 s, and the answer must be there after 0.15 s in total, so
        // the delay has to lie between the two.
        m_clock.advance(0.05s);
        EXPECT_TRUE(results.empty());
        m_clock.advance(0.1s);
        EXPECT_EQ(results, (std::vector { GetParam().result }));
        EXPECT_EQ(m_prompter.kinds(), GetParam().prompts);
        EXPECT_FALSE(m_user.isAuthenticating());
    }

    using Outcome = platform::Biometrics::Outcome;
    // A failed scan falls back to the app password only for the method that names it. A scan
    // cancelled by the user ends the request, and with the system password method a failure is
    // reported as cancelled without an app prompt.
    INSTANTIATE_TEST_SUITE_P(Methods, BiometricAuthenticationTest,
        ::testing::Values(
            BiometricCase { AuthenticationMethod::biometricOrAppPassword, Outcome::success, {}, Result::authenticated },
            BiometricCase {
                AuthenticationMethod::biometricOrAppPassword, Outcome::failed, { "text" }, Result::authenticated },
            BiometricCase {
                AuthenticationMethod::biometricOrAppPassword, Outcome::cancelledByUser, {}, Result::cancelled },
            BiometricCase { AuthenticationMethod::biometricOrSystemPassword, Outcome::failed, {}, Result::cancelled }));

    TEST_F(UserAuthenticationTest, AppPasswordMethodNeverAsksForBiometrics)
    {
        FakeBiometrics biometrics;
        platform::Biometrics::setShared(&biometrics);
        // Biometrics are available and permitted here, so the empty policy list below is due to
        // the method alone.
        m_user.setCanUseBiometricAuthentication(true);
        m_prompter.texts = { "secret" };
        EXPECT_EQ(authenticate(""), (std::vector { Result::authenticated }));
        EXPECT_TRUE(biometrics.policies.empty());
    }

    TEST_F(UserAuthenticationTest, WithoutBiometricsEveryMethodAsksForTheAppPassword)
    {
        EXPECT_EQ(platform::Biometrics::availability(), false);
        m_user.setCanUseBiometricAuthentication(true);
        // Even the method that names the system password ends at the app password prompt when
        // biometrics are unavailable, unlike a failed scan, which is reported as cancelled.
        m_user.setValue(static_cast<int>(AuthenticationMethod::biometricOrSystemPassword), "protected");
        m_prompter.texts = { "secret" };
        EXPECT_EQ(authenticate(""), (std::vector { Result::authenticated }));
        EXPECT_EQ(m_prompter.kinds(), (std::vector<std::string> { "text" }));
    }

} // namespace

} // namespace vu::test
