/*
 * Checks how login, server-trust and client-certificate challenges are answered, and how biometric
 * replies are turned into a decision. A test hands a challenge to the shared
 * AuthenticationManager, which either answers through the completion of an Answer or leaves a
 * prompt in FakePrompts, whose kept handler the test then calls in the person's place. The
 * manager, the stores and the prompts are shared by the whole process, so the base fixture
 * installs them before a test and resets them after it. Certificate checks run off the main loop,
 * so tests of server trust must let the loops run before they look at a result. The
 * ServerTrustTest cases go through a real TLS server and a URL session instead of a challenge
 * built by hand.
 */
#include "models/loading/AuthenticationManager.h"

#include "foundation/locale/LocalizedString.h"

#include "models/loading/AuthenticationPrompts.h"
#include "models/loading/CertificateManager.h"
#include "models/loading/LoadingStores.h"
#include "LoadingTestSupport.h"
#include "models/loading/ServerTrustStore.h"
#include "platform/net/URLSession.h"
#include "platform/net/URLSessionConfiguration.h"
#include "platform/net/URLSessionDataTask.h"
#include "platform/net/support/TestCertificates.h"
#include "platform/net/support/TestServers.h"
#include "platform/runloop/WorkerPool.h"
#include "platform/security/Certificate.h"
#include "platform/security/Trust.h"
#include "platform/services/Biometrics.h"
#include "platform/ui/ViewController.h"
#include "models/siterules/ServerTrustManager.h"
#include "users/Settings.h"

#include <httplib.h>

namespace vu {
namespace {

using platform::AuthChallengeDisposition;
using platform::URLAuthenticationChallenge;
using platform::URLCredential;
using platform::URLCredentialPersistence;
using platform::URLProtectionSpace;

// Shows nothing: writes each prompt down and keeps its handler for the test to answer.
class FakePrompts final : public AuthenticationPrompts {
public:
    // One record for all kinds of prompt, with only the handler of its kind set: login, text or
    // choice, and dismissed for both messages and certificates. The fields depend on the kind too:
    // the prefilled name and password of a login, "secure" or "plain" for a text, and the button
    // titles of a choice in index order.
    struct Prompt {
        std::string kind;
        std::string title;
        std::string message;
        std::vector<std::string> fields;
        std::function<void(LoginAnswer)> login;
        std::function<void(std::optional<std::string>)> text;
        std::function<void(std::optional<int>)> choice;
        std::function<void()> dismissed;
        // Recorded for login prompts only; the other kinds leave it null.
        platform::ViewController* presenter { nullptr };
    };
    // Answered prompts stay in the list, so tests use running indexes and counts unless they clear
    // it themselves.
    std::vector<Prompt> shown;
    // Gets one entry for each call of choose(), so its indexes do not line up with those of the
    // shown prompts.
    std::vector<std::optional<int>> preferredChoices;

    void askForLogin(const std::string& title, const std::string& message, const std::string& name,
        const std::string& password, platform::ViewController* presenter, std::function<void(LoginAnswer)> handler) override
    {
        shown.push_back({ "login", title, message, { name, password }, std::move(handler), {}, {}, {}, presenter });
    }
    void askForText(const std::string& title, const std::string& message, bool isSecure, platform::ViewController*,
        std::function<void(std::optional<std::string>)> handler) override
    {
        shown.push_back({ "text", title, message, { isSecure ? "secure" : "plain" }, {}, std::move(handler), {}, {} });
    }
    void choose(const std::string& title, const std::string& message, const std::vector<std::string>& choices, bool addsCancel,
        std::optional<int> preferred, platform::ViewController*, std::function<void(std::optional<int>)> handler) override
    {
        preferredChoices.push_back(preferred);
        auto fields = choices;
        // Cancel comes after the given choices, so its index is the number of choices: 2 after
        // First and Second.
        if (addsCancel)
            fields.push_back("Cancel");
        shown.push_back({ "choose", title, message, std::move(fields), {}, {}, std::move(handler), {} });
    }
    void showMessage(const std::string& title, const std::string& message, platform::ViewController*,
        std::function<void()> handler) override
    {
        shown.push_back({ "message", title, message, {}, {}, {}, {}, std::move(handler) });
    }
    void showCertificate(const CertificateSectionList& sections, const std::string& host, platform::ViewController*,
        std::function<void()> dismissed) override
    {
        // A certificate has no message, so the host goes into the title and the number of
        // sections, as text, into the message.
        shown.push_back({ "certificate", host, std::to_string(sections.size()), {}, {}, {}, {}, std::move(dismissed) });
    }
};

// Collects the outcome of one challenge. The completion captures this object's address, so the
// Answer must stay in place and outlive the challenge. An empty disposition means that no answer
// has come yet.
struct Answer {
    std::optional<AuthChallengeDisposition> disposition;
    std::optional<URLCredential> credential;
    // A challenge must be answered exactly once; the count reveals a second answer, which the
    // other two fields would just overwrite.
    int calls { 0 };
    platform::AuthChallengeCompletion completion()
    {
        return [this](AuthChallengeDisposition answered, std::optional<URLCredential> given) {
            ++calls;
            disposition = answered;
            credential = std::move(given);
        };
    }
};

// The space is also the key under which credentials are stored, so equal arguments reach the same
// stored entry and another realm or host does not.
URLProtectionSpace passwordSpace(std::string host = "a.example", std::optional<std::string> realm = "Members")
{
    return URLProtectionSpace(std::move(host), 443, "https", std::move(realm), platform::kURLAuthenticationMethodHTTPBasic);
}

class AuthenticationManagerTest : public test::LoadingTest {
protected:
    AuthenticationManagerTest()
    {
        AuthenticationPrompts::setShared(&m_prompts);
        // Connects the trust store to the user's own list, so that decisions made in prompts can
        // be read back through trusts().
        LoadingStores::shared().setServerTrustProvider([](User& user) -> ServerTrustStore* { return &user.serverTrusts(); });
    }
    ~AuthenticationManagerTest() override
    {
        // The manager goes first, while the stores and the prompts it works with are still
        // installed.
        manager().reset();
        LoadingStores::shared().reset();
        AuthenticationPrompts::setShared(nullptr);
        // A test may have installed a biometrics object that lives on its own stack, so the
        // pointer must not be carried into the next test.
        platform::Biometrics::setShared(nullptr);
    }
    AuthenticationManager& manager() { return AuthenticationManager::shared(); }
    // The fixture's user, with no window, no page address and no private tab.
    AuthenticationManager::Context context() { return { &user(), nullptr, std::nullopt, false }; }
    // Runs workers and main loop in turn, because a finished check posts its result to the main
    // loop, and handling that may start more work. It ends when the main loop had nothing left to
    // do. The limit of 100 rounds keeps work that renews itself from hanging the test.
    void settle()
    {
        for (int round = 0; round < 100; ++round) {
            platform::WorkerPool::shared().waitUntilIdle();
            if (platform::RunLoop::main().runUntilIdle() == 0)
                return;
        }
    }
    void challenge(Answer& answer, URLProtectionSpace space, int failures = 0, std::optional<URLCredential> proposed = {},
        AuthenticationManager::Context given = {})
    {
        // A context without a user is replaced by the default one, so a challenge without a user
        // cannot be sent through this helper; such tests call the manager directly.
        if (!given.user())
            given = context();
        manager().handleChallenge(given, URLAuthenticationChallenge(std::move(space), std::move(proposed), failures), answer.completion());
    }

    // The user's own list of decisions, as the app wires it.
    ServerTrustManager& trusts() { return user().serverTrusts(); }

    FakePrompts m_prompts;
};

TEST_F(AuthenticationManagerTest, AnOAuthSpaceGetsDefaultHandlingWithoutAPrompt)
{
    Answer answer;
    // The method is neither a password, a server-trust nor a client-certificate one, so the
    // manager leaves it to the platform.
    challenge(answer, URLProtectionSpace("a.example", 443, "https", std::nullopt, "NSURLAuthenticationMethodOAuth"));
    EXPECT_EQ(answer.disposition, AuthChallengeDisposition::PerformDefaultHandling);
    EXPECT_TRUE(m_prompts.shown.empty());
}

TEST_F(AuthenticationManagerTest, PasswordChallengesChooseTheirCandidateByFailureCount)
{
    struct Case {
        const char* name;
        // The number of failed attempts reported with the challenge; it decides which candidate is
        // tried next.
        int failures;
        bool proposed;
        bool stored;
        std::optional<std::string> sentUser; // none: a prompt shows
        std::vector<std::string> promptFields;
    };
    // With no failure the proposed credential comes before the stored one. After one failure the
    // stored one is tried, even if another is proposed. After two nothing is sent unasked: the
    // prompt opens, filled with the stored name and password. With no candidate at all it opens
    // empty.
    const Case cases[] = {
        { "proposed at first", 0, true, true, "proposed", {} },
        { "stored at first", 0, false, true, "stored", {} },
        { "stored once more after one failure", 1, true, true, "stored", {} },
        { "nothing to try", 1, false, false, std::nullopt, { "", "" } },
        { "two failures ask, prefilled", 2, true, true, std::nullopt, { "stored", "pw" } },
    };
    for (auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        m_prompts.shown.clear();
        auto& storage = user().credentialStorage();
        // The user and its store last for the whole test, so what an earlier case left behind has
        // to go first, or "nothing to try" would find a credential.
        for (auto& [space, credentials] : storage.allCredentials()) {
            for (auto& credential : credentials)
                storage.removeCredential(credential, space);
        }
        if (entry.stored)
            storage.setDefaultCredential(URLCredential("stored", "pw", URLCredentialPersistence::Permanent), passwordSpace());
        std::optional<URLCredential> proposed;
        if (entry.proposed)
            proposed = URLCredential("proposed", "pp", URLCredentialPersistence::ForSession);
        Answer answer;
        challenge(answer, passwordSpace(), entry.failures, proposed);
        if (entry.sentUser) {
            ASSERT_EQ(answer.disposition, AuthChallengeDisposition::UseCredential);
            EXPECT_EQ(answer.credential->user(), entry.sentUser);
            EXPECT_FALSE(manager().showsAlertBox());
            auto left = storage.credentialsForProtectionSpace(passwordSpace());
            // The credential that was sent is now the only one for the space. In the first case
            // "proposed" has taken the place of "stored"; in the others "stored" is simply still
            // there.
            ASSERT_EQ(left.size(), 1u);
            EXPECT_EQ(left[0].user(), entry.sentUser);
            continue;
        }
        ASSERT_EQ(m_prompts.shown.size(), 1u);
        EXPECT_EQ(m_prompts.shown[0].title, "a.example");
        EXPECT_EQ(m_prompts.shown[0].fields, entry.promptFields);
        // An empty login answer is the person cancelling: the challenge is cancelled as well, and
        // the flag for an open prompt is cleared.
        m_prompts.shown[0].login(std::nullopt);
        EXPECT_EQ(answer.disposition, AuthChallengeDisposition::CancelAuthenticationChallenge);
        EXPECT_FALSE(manager().showsAlertBox());
    }
}

TEST_F(AuthenticationManagerTest, TypedPasswordsAreStoredForTheSessionOnlyWhenPrivate)
{
    for (bool privateTab : { false, true }) {
        Answer answer;
        auto given = context();
        given.isPrivate = privateTab;
        // The space has no realm, so the message has to name the host. Each round uses a host of
        // its own, so the password stored in the first cannot answer the second.
        challenge(answer, passwordSpace(privateTab ? "private.example" : "a.example", std::nullopt), 0, {}, given);
        ASSERT_EQ(m_prompts.shown.size(), 1u);
        auto host = privateTab ? "private.example" : "a.example";
        auto expected = localizedString("EnterPasswordFor");
        // The localized text marks the place of the host with the two characters %@.
        expected.replace(expected.find("%@"), 2, host);
        EXPECT_EQ(m_prompts.shown[0].message, expected) << "the message names the host when there is no realm";
        m_prompts.shown[0].login(std::pair<std::string, std::string> { "ann", "secret" });
        // Cleared so that the next round again expects exactly one prompt.
        m_prompts.shown.clear();
        ASSERT_EQ(answer.disposition, AuthChallengeDisposition::UseCredential);
        EXPECT_EQ(answer.credential->persistence(),
            privateTab ? URLCredentialPersistence::ForSession : URLCredentialPersistence::Permanent);
    }
    // The user's private mode has the same effect as a private tab: the context sent next says it
    // is not private, and the password is still kept for the session only.
    user().settings().setValue(platform::Value(true), "privateMode");
    Answer answer;
    challenge(answer, passwordSpace("mode.example"));
    m_prompts.shown.at(0).login(std::pair<std::string, std::string> { "ann", "secret" });
    EXPECT_EQ(answer.credential->persistence(), URLCredentialPersistence::ForSession);

    // Another user's store is never read.
    User other(User::makeIdentifier(), true, UserType::custom, "Bob");
    Answer foreign;
    challenge(foreign, passwordSpace(), 0, {}, { &other, nullptr, std::nullopt, false });
    // No answer yet, because this challenge is waiting on a prompt instead of being served from a
    // store.
    EXPECT_FALSE(foreign.disposition);
    // One prompt for mode.example and one for the other user; those of the loop were cleared.
    EXPECT_EQ(m_prompts.shown.size(), 2u);
}

TEST_F(AuthenticationManagerTest, TheAccountProviderFillsThePromptAndTheSaverHearsTheAnswer)
{
    Answer answer;
    // Three layers: whether the saver was called at all, and within the pair whether a name and a
    // password were given.
    std::optional<std::pair<std::optional<std::string>, std::optional<std::string>>> saved;
    manager().handleChallenge(context(), URLAuthenticationChallenge(passwordSpace("dav.example"), std::nullopt, 0),
        answer.completion(), [] { return AuthenticationManager::ProvidedCredential { "dav", "pw", "WebDAV" }; },
        [&](auto name, auto password) { saved = { name, password }; });
    // The provider's values are no stored candidate: the prompt shows.
    ASSERT_EQ(m_prompts.shown.size(), 1u);
    // The third value of the provider replaces the host as the title.
    EXPECT_EQ(m_prompts.shown[0].title, "WebDAV");
    EXPECT_EQ(m_prompts.shown[0].fields, (std::vector<std::string> { "dav", "pw" }));
    m_prompts.shown[0].login(std::pair<std::string, std::string> { "dav", "new" });
    ASSERT_TRUE(saved);
    // The saver gets what was typed, not the "pw" that the provider had filled in.
    EXPECT_EQ(saved->second, "new");
    EXPECT_EQ(answer.credential->password(), "new");
}

TEST_F(AuthenticationManagerTest, TheWebDAVAccountsChallengesGetThePromptWithItsStoredValues)
{
    Answer answer;
    // Goes through the interface that the WebDAV code uses, which takes a user instead of a
    // Context. The stored values only fill the prompt there too, and are not sent unasked.
    WebDAVChallengeHandler& handler = manager();
    handler.handleChallenge(user(), URLAuthenticationChallenge(passwordSpace("dav.example"), std::nullopt, 0),
        [] { return WebDAVChallengeHandler::StoredCredentials { "dav", "pw", "WebDAV server" }; }, {},
        answer.completion());
    ASSERT_EQ(m_prompts.shown.size(), 1u);
    EXPECT_EQ(m_prompts.shown[0].title, "WebDAV server");
    EXPECT_EQ(m_prompts.shown[0].fields, (std::vector<std::string> { "dav", "pw" }));
    m_prompts.shown[0].login(std::nullopt);
    EXPECT_EQ(answer.disposition, AuthChallengeDisposition::CancelAuthenticationChallenge);
}

TEST_F(AuthenticationManagerTest, PromptsShowOneAtATimeAndNoWaitingChallengeIsForgotten)
{
    Answer first, second, third;
    // The first and the third challenge share a space, the second has its own. This lets the
    // answer to the first settle the third without a prompt.
    challenge(first, passwordSpace("one.example"));
    challenge(second, passwordSpace("two.example"));
    challenge(third, passwordSpace("one.example"));
    EXPECT_EQ(m_prompts.shown.size(), 1u);
    // Only one prompt is open, so the other two challenges wait in the manager.
    EXPECT_EQ(manager().waitingChallengeCount(), 2u);

    // A challenge answered from the store while a prompt shows leaves that prompt's flag alone.
    user().credentialStorage().setDefaultCredential(URLCredential("x", "y", URLCredentialPersistence::Permanent),
        passwordSpace("stored.example"));
    Answer direct;
    challenge(direct, passwordSpace("stored.example"));
    EXPECT_EQ(direct.disposition, AuthChallengeDisposition::UseCredential);
    // The flag belongs to the prompt for one.example, which is still open.
    EXPECT_TRUE(manager().showsAlertBox());
    EXPECT_EQ(m_prompts.shown.size(), 1u);

    // The answer to the first prompt is stored: the third waiting challenge (same space)
    // starts afresh and is answered from it, and the second one's prompt shows.
    m_prompts.shown[0].login(std::pair<std::string, std::string> { "ann", "pw" });
    EXPECT_EQ(first.disposition, AuthChallengeDisposition::UseCredential);
    // Two prompts for three challenges: the first, and now the one for two.example.
    ASSERT_EQ(m_prompts.shown.size(), 2u);
    EXPECT_EQ(m_prompts.shown[1].title, "two.example");
    m_prompts.shown[1].login(std::nullopt);
    EXPECT_EQ(second.disposition, AuthChallengeDisposition::CancelAuthenticationChallenge);
    EXPECT_EQ(third.disposition, AuthChallengeDisposition::UseCredential);
    EXPECT_EQ(third.credential->user(), "ann");
    EXPECT_EQ(manager().waitingChallengeCount(), 0u);
    EXPECT_FALSE(manager().showsAlertBox());
    // Waiting challenges are started again, so this makes sure that none of them is answered
    // twice.
    for (auto* answer : { &first, &second, &third, &direct })
        EXPECT_EQ(answer->calls, 1);
}

TEST_F(AuthenticationManagerTest, AWaitingChallengeWhoseWindowOrUserWentIsCancelledNotPrompted)
{
    // The windows and the second user are held by pointers so that the test can end them while
    // their challenges are still waiting.
    auto firstWindow = std::make_shared<platform::ViewController>();
    auto closedWindow = std::make_shared<platform::ViewController>();
    auto leaving = std::make_unique<User>(User::makeIdentifier(), true, UserType::custom, "Bob");
    Answer first, ofClosedWindow, ofLeavingUser, last;
    challenge(first, passwordSpace("one.example"), 0, {}, { &user(), firstWindow.get() });
    challenge(ofClosedWindow, passwordSpace("two.example"), 0, {}, { &user(), closedWindow.get() });
    challenge(ofLeavingUser, passwordSpace("three.example"), 0, {}, { leaving.get(), firstWindow.get() });
    challenge(last, passwordSpace("four.example"), 0, {}, { &user(), firstWindow.get() });
    // The first challenge has its prompt open, and the other three wait behind it.
    ASSERT_EQ(manager().waitingChallengeCount(), 3u);

    // Both go before the first prompt is answered, so the manager must notice it when it turns to
    // the waiting challenges and must not touch the dead objects.
    closedWindow.reset();
    leaving.reset();
    m_prompts.shown.at(0).login(std::pair<std::string, std::string> { "ann", "pw" });
    EXPECT_EQ(ofClosedWindow.disposition, AuthChallengeDisposition::CancelAuthenticationChallenge);
    EXPECT_EQ(ofLeavingUser.disposition, AuthChallengeDisposition::CancelAuthenticationChallenge);
    // The next living challenge shows its prompt on its own window.
    ASSERT_EQ(m_prompts.shown.size(), 2u);
    EXPECT_EQ(m_prompts.shown[1].title, "four.example");
    EXPECT_EQ(m_prompts.shown[1].presenter, firstWindow.get());
    m_prompts.shown[1].login(std::nullopt);
    EXPECT_FALSE(manager().showsAlertBox());
    for (auto* answer : { &first, &ofClosedWindow, &ofLeavingUser, &last })
        EXPECT_EQ(answer->calls, 1);
}

// A server-trust challenge of a host whose certificate signs itself.
class SelfSignedServerTest : public AuthenticationManagerTest {
protected:
    // Builds the challenge without a network: a trust object that holds only the self-signed
    // certificate, to be checked for the given host.
    URLAuthenticationChallenge trustChallenge(const std::string& host)
    {
        auto certificate = platform::Certificate::fromPEM(m_kit.selfSignedPEM);
        URLProtectionSpace space(host, 443, "https", std::nullopt, platform::kURLAuthenticationMethodServerTrust);
        space.setServerTrust(platform::Trust::create({ *certificate }, host));
        return URLAuthenticationChallenge(space, std::nullopt, 0);
    }

    // Declared before the kit, which is given this folder's path when it is constructed; members
    // are initialised in the order of their declaration.
    test::TemporaryFolder m_folder;
    test::TestCertificates m_kit { m_folder.path() };
};

TEST_F(SelfSignedServerTest, TwoUntrustedServersAreAskedAboutOneAtATime)
{
    // The two are checked side by side: either may be asked about first.
    std::map<std::string, Answer> answers;
    // The completions keep the address of their Answer. That works here because a std::map does
    // not move its elements when another is inserted.
    for (auto host : { "one.example", "two.example" })
        manager().handleChallenge(context(), trustChallenge(host), answers[host].completion());
    settle();
    ASSERT_EQ(m_prompts.shown.size(), 1u);
    auto first = m_prompts.shown[0].title;
    // Which of the two came first is read from the prompt, since the order of the checks is not
    // fixed.
    auto second = first == "one.example" ? "two.example" : "one.example";
    EXPECT_EQ(manager().waitingChallengeCount(), 1u);

    // The choices are 0 for the certificate, 1 Yes, 2 Always, 3 No and 4 Never. No cancels this
    // challenge, and the Yes further down lets the other one through.
    m_prompts.shown[0].choice(3);
    // The second prompt need not open within the call that answers the first, so the loops have to
    // run again before it is looked for.
    settle();
    EXPECT_EQ(answers[first].disposition, AuthChallengeDisposition::CancelAuthenticationChallenge);
    ASSERT_EQ(m_prompts.shown.size(), 2u);
    EXPECT_EQ(m_prompts.shown[1].title, second);
    EXPECT_FALSE(answers[second].disposition);
    m_prompts.shown[1].choice(1);
    EXPECT_EQ(answers[second].disposition, AuthChallengeDisposition::UseCredential);
    EXPECT_FALSE(manager().showsAlertBox());
}

TEST_F(SelfSignedServerTest, AServerCheckedWhileItsUserWentIsCancelledWithoutReadingTheUser)
{
    // Owned by the test so that it can be destroyed between the start of the check and its
    // verdict.
    auto leaving = std::make_unique<User>(User::makeIdentifier(), true, UserType::custom, "Bob");
    Answer answer;
    manager().handleChallenge({ leaving.get(), nullptr }, trustChallenge("127.0.0.1"), answer.completion());
    // The certificate is checked off the main loop; its verdict comes back after the user left.
    leaving.reset();
    settle();
    EXPECT_EQ(answer.disposition, AuthChallengeDisposition::CancelAuthenticationChallenge);
    // There is nobody left to ask, so the challenge is cancelled without a prompt and none is
    // marked as open.
    EXPECT_TRUE(m_prompts.shown.empty());
    EXPECT_FALSE(manager().showsAlertBox());
}

// MARK: - Server trust against real servers

struct Load {
    // finish() waits for this flag; until it is set, the body and the error say nothing about the
    // load.
    bool done { false };
    std::string body;
    std::optional<platform::Error> error;
};

// Passes the session's challenges on to the shared manager, which thereby gets them the way a real
// connection delivers them.
class ForwardingDelegate final : public platform::URLSessionDelegate {
public:
    // A function and not a fixed value, so it is evaluated at each challenge and a test may change
    // the page address or the user after setting up.
    std::function<AuthenticationManager::Context()> context;
    void didReceiveChallenge(platform::URLSession&, const URLAuthenticationChallenge& challenge,
        platform::AuthChallengeCompletion completion) override
    {
        AuthenticationManager::shared().handleChallenge(context(), challenge, std::move(completion));
    }
};

// Runs loads against a TLS server on 127.0.0.1. That host is also the key of the trust decisions,
// so servers started one after the other in a test share a single stored entry.
class ServerTrustTest : public AuthenticationManagerTest {
protected:
    ServerTrustTest()
    {
        // The delegate exists already, because member initialisers run before the constructor's
        // body. The page address is read when a challenge arrives, so a test can set it at any
        // time before its load.
        m_delegate->context = [this] { return AuthenticationManager::Context { &user(), nullptr, m_pageURL, false }; };
    }
    // With a client CA the server also demands a certificate from the client; without one only the
    // server has to prove itself.
    std::unique_ptr<test::TestHTTPServer> server(const std::filesystem::path& certificate, const std::filesystem::path& key,
        const std::optional<std::filesystem::path>& clientCA = std::nullopt)
    {
        auto made = std::make_unique<test::TestHTTPServer>(certificate, key, clientCA);
        made->server().Get("/", [](const httplib::Request&, httplib::Response& response) { response.set_content("page", "text/plain"); });
        made->start();
        return made;
    }
    // Starts a load; the test answers the prompts and then waits with finish().
    std::shared_ptr<Load> start(const std::string& address)
    {
        // Shared with the completion handler, which may still run after the caller has let go of
        // the load.
        auto load = std::make_shared<Load>();
        // Each load gets a new session without stored state. The member keeps it alive until the
        // next load replaces it.
        m_session = platform::URLSession::create(platform::URLSessionConfiguration::ephemeral(), m_delegate);
        m_session->dataTask(platform::URLRequest(*platform::URL::create(address)),
            [load](std::optional<platform::Data> body, std::shared_ptr<const platform::URLResponse>, std::optional<platform::Error> error) {
                load->done = true;
                load->body = body ? std::string(body->begin(), body->end()) : "";
                load->error = error;
            })->resume();
        return load;
    }
    // The count covers all prompts since the list was last cleared, not only those of the current
    // load: a test that has seen three waits for four.
    bool waitForPrompt(std::size_t count = 1)
    {
        return test::runUntil([&] { return m_prompts.shown.size() >= count; }, 20);
    }
    void finish(Load& load) { ASSERT_TRUE(test::runUntil([&] { return load.done; })); }
    // The whole text of a trust prompt: the localized reason, then a second line that names the
    // host.
    std::string reason(const char* key) { return localizedString(key) + "\n" + localizedString("Host") + ": 127.0.0.1"; }
    // Plain hex pairs without a separator, the form in which a stored trust keeps its fingerprint.
    std::string fingerprint(const std::string& pem)
    {
        return hexPairsText(platform::Certificate::fromPEM(pem)->sha256Fingerprint(), "");
    }

    // The kit's certificates are valid around the real time, so the clock starts there.
    platform::ManualClock m_realClock { platform::Date::fromTimeIntervalSince1970(
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count()) };
    // Must stay above the kit, which is constructed with this folder's path.
    test::TemporaryFolder m_folder;
    test::TestCertificates m_kit { m_folder.path() };
    std::shared_ptr<ForwardingDelegate> m_delegate = std::make_shared<ForwardingDelegate>();
    std::shared_ptr<platform::URLSession> m_session;
    // Empty unless a test sets it; the challenge is then sent without a page address.
    std::optional<platform::URL> m_pageURL;
};

TEST_F(ServerTrustTest, ASelfSignedServerIsAskedAboutAndAlwaysHoldsForItsCertificateOnly)
{
    auto tls = server(m_kit.selfSignedCertificateFile, m_kit.selfSignedKeyFile);
    auto load = start(tls->url("/"));
    ASSERT_TRUE(waitForPrompt());
    auto& prompt = m_prompts.shown[0];
    EXPECT_EQ(prompt.title, "127.0.0.1");
    EXPECT_EQ(prompt.message, reason("CertificateUnknow"));
    EXPECT_EQ(prompt.fields, (std::vector<std::string> { localizedString("CertInfo"), localizedString("Yes"),
                                 localizedString("Always"), localizedString("No"), localizedString("Never") }));
    // Index 3 among the five choices is No, so pressing Return does not let an untrusted server
    // through.
    EXPECT_EQ(m_prompts.preferredChoices.back(), 3) << "Return answers No";

    // The certificate, then the same question again.
    prompt.choice(0);
    ASSERT_EQ(m_prompts.shown.size(), 2u);
    EXPECT_EQ(m_prompts.shown[1].kind, "certificate");
    // The number of certificate sections, which the fake prompt writes down as text.
    EXPECT_EQ(m_prompts.shown[1].message, "6");
    // Looking at the certificate does not answer the challenge, so the load is still held until
    // the question comes back and is answered.
    EXPECT_FALSE(load->done);
    m_prompts.shown[1].dismissed();
    ASSERT_EQ(m_prompts.shown.size(), 3u);
    // Always lets this load through and also stores the decision, unlike Yes.
    m_prompts.shown[2].choice(2);
    finish(*load);
    EXPECT_FALSE(load->error);
    EXPECT_EQ(load->body, "page");
    auto stored = trusts().storedTrust("127.0.0.1");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->decision, TrustDecision::allow);
    // The fingerprint ties the decision to this certificate; the host alone would also let a
    // different one pass.
    EXPECT_EQ(stored->certificateFingerprint, fingerprint(m_kit.selfSignedPEM));

    // The next connection passes without a question...
    auto again = start(tls->url("/"));
    finish(*again);
    EXPECT_EQ(again->body, "page");
    EXPECT_EQ(m_prompts.shown.size(), 3u);

    // ...but another certificate on the same host is asked about.
    tls.reset();
    // The host stays the same and only the certificate changes, so the stored decision is found
    // but does not fit, and the person is asked again.
    auto other = server(m_kit.expiredCertificateFile, m_kit.expiredKeyFile);
    auto changed = start(other->url("/"));
    ASSERT_TRUE(waitForPrompt(4));
    // Never refuses this load and replaces the stored allow with a block, which is why the next
    // load fails without a fifth prompt.
    m_prompts.shown[3].choice(4);
    finish(*changed);
    EXPECT_TRUE(changed->error);
    EXPECT_EQ(trusts().storedTrust("127.0.0.1")->decision, TrustDecision::block);
    auto blocked = start(other->url("/"));
    finish(*blocked);
    EXPECT_TRUE(blocked->error);
    EXPECT_EQ(m_prompts.shown.size(), 4u);
}

TEST_F(ServerTrustTest, AnExpiredCertificateOnThePageHostNamesItsReason)
{
    auto tls = server(m_kit.expiredCertificateFile, m_kit.expiredKeyFile);
    // Set before the load starts, so the challenge comes from the host of the page itself.
    m_pageURL = platform::URL::create(tls->url("/"));
    auto load = start(tls->url("/"));
    ASSERT_TRUE(waitForPrompt());
    EXPECT_EQ(m_prompts.shown[0].message, reason("CertificateOutdated"));
    // No refuses this one load and stores nothing, whereas Never would leave a block behind.
    m_prompts.shown[0].choice(3);
    finish(*load);
    EXPECT_TRUE(load->error);
    EXPECT_FALSE(trusts().storedTrust("127.0.0.1"));
}

TEST_F(ServerTrustTest, TheUsersImportedCertificateForTheHostIsTrusted)
{
    auto tls = server(m_kit.serverCertificateFile, m_kit.serverKeyFile);
    auto& certificates = LoadingStores::shared().certificates(user());
    // The kit holds its CA as PEM text, while the import is given the binary DER form under a .cer
    // name.
    auto der = test::derFromPEM(m_kit.caPEM);
    ASSERT_TRUE(certificates.importCertificate(platform::Data(der.begin(), der.end()), "ca.cer"));
    // This is a copy, so the changed domain takes effect only through the replaceItem call below.
    // The domain ties the certificate to the host for which it may vouch.
    auto item = *certificates.item(0);
    item.insert_or_assign("domain", "127.0.0.1");
    certificates.replaceItem(0, item, false, false);
    auto load = start(tls->url("/"));
    finish(*load);
    EXPECT_FALSE(load->error);
    EXPECT_EQ(load->body, "page");
    // The server's certificate is accepted through the imported CA, so no one has to be asked.
    EXPECT_TRUE(m_prompts.shown.empty());
}

TEST_F(ServerTrustTest, StoredAndDefaultDecisionsAnswerWithoutAPrompt)
{
    auto tls = server(m_kit.selfSignedCertificateFile, m_kit.selfSignedKeyFile);
    struct Case {
        const char* name;
        // Nothing means that no decision is stored for the host and the default action decides.
        std::optional<StoredTrust> stored;
        int defaultAction;
        bool loads;
        bool asks;
    };
    // A stored decision goes before the default: the block holds although default 2 would allow,
    // and the allow holds although default 1 would block. An allow for another certificate does
    // not count, and with default 0 the person is asked.
    const Case cases[] = {
        { "stored block", StoredTrust { TrustDecision::block, std::nullopt }, 2, false, false },
        { "stored allow for this certificate", StoredTrust { TrustDecision::allow, fingerprint(m_kit.selfSignedPEM) }, 1,
            true, false },
        { "stored allow for another certificate", StoredTrust { TrustDecision::allow, fingerprint(m_kit.caPEM) }, 0, false,
            true },
        { "default allow", std::nullopt, 2, true, false },
        { "default block", std::nullopt, 1, false, false },
    };
    for (auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        m_prompts.shown.clear();
        // The cases share one server and one host, so the decision of the case before has to be
        // removed.
        trusts().removeAllItems();
        if (entry.stored)
            trusts().setTrust(entry.stored->decision, "127.0.0.1", entry.stored->certificateFingerprint);
        user().settings().setValue(platform::Value(entry.defaultAction), "untrustedCertificateAction");
        auto load = start(tls->url("/"));
        if (entry.asks) {
            ASSERT_TRUE(waitForPrompt());
            // Answered with No, which is why the case that asks also expects the load to fail.
            m_prompts.shown[0].choice(3);
        }
        finish(*load);
        EXPECT_EQ(!load->error, entry.loads);
        EXPECT_EQ(m_prompts.shown.size(), entry.asks ? 1u : 0u);
    }
}

TEST_F(ServerTrustTest, AChallengeWithoutUserIsLeftToTheDefault)
{
    auto tls = server(m_kit.selfSignedCertificateFile, m_kit.selfSignedKeyFile);
    // Replaces the fixture's context with an empty one. With no user there are no decisions to
    // look up, and the platform's own check refuses the self-signed certificate.
    m_delegate->context = [] { return AuthenticationManager::Context {}; };
    auto load = start(tls->url("/"));
    finish(*load);
    EXPECT_TRUE(load->error);
    EXPECT_TRUE(m_prompts.shown.empty());
}

// MARK: - Client certificates

TEST_F(ServerTrustTest, AClientCertificateOpenedWithItsPassphraseAnswersTheServer)
{
    auto tls = server(m_kit.serverCertificateFile, m_kit.serverKeyFile, m_kit.clientCAFile);
    // The server is trusted beforehand, so the prompts of this test can only be about the client
    // certificate.
    trusts().setTrust(TrustDecision::allow, "127.0.0.1", fingerprint(m_kit.serverPEM));
    auto& certificates = LoadingStores::shared().certificates(user());
    // The import needs no passphrase; it is asked for when a server wants the certificate.
    ASSERT_TRUE(certificates.importCertificate(platform::Data(m_kit.clientPKCS12.begin(), m_kit.clientPKCS12.end()), "Work.p12"));

    auto wrong = start(tls->url("/"));
    ASSERT_TRUE(waitForPrompt());
    EXPECT_EQ(m_prompts.shown[0].kind, "text");
    EXPECT_EQ(m_prompts.shown[0].message, localizedString("ClientCertificatePassword") + "\n(127.0.0.1)");
    EXPECT_EQ(m_prompts.shown[0].fields, std::vector<std::string> { "secure" });
    m_prompts.shown[0].text("wrong");
    // The message appears within the call that takes the wrong passphrase, so there is no need to
    // wait for it.
    ASSERT_EQ(m_prompts.shown.size(), 2u);
    EXPECT_EQ(m_prompts.shown[1].message, localizedString("NoClientCertificateForPassword"));
    // The load ends while the message is still open: the challenge is answered without waiting for
    // the person to dismiss it.
    finish(*wrong);
    EXPECT_TRUE(wrong->error) << "the server demands a certificate";
    EXPECT_TRUE(manager().showsAlertBox()) << "the message ends the prompt";
    m_prompts.shown[1].dismissed();
    EXPECT_FALSE(manager().showsAlertBox());

    auto right = start(tls->url("/"));
    // Counts the passphrase prompt and the message of the failed attempt too. The wrong passphrase
    // was not remembered, so the question comes again.
    ASSERT_TRUE(waitForPrompt(3));
    m_prompts.shown[2].text(test::TestCertificates::kClientPassphrase);
    finish(*right);
    EXPECT_FALSE(right->error) << (right->error ? right->error->message : "");
    EXPECT_EQ(right->body, "page");

    // The identity is kept for the session: no second question.
    auto again = start(tls->url("/"));
    finish(*again);
    EXPECT_EQ(again->body, "page");
    EXPECT_EQ(m_prompts.shown.size(), 3u);
}

TEST_F(AuthenticationManagerTest, SeveralCertificatesForOnePassphraseAreChosenByName)
{
    test::TemporaryFolder folder;
    test::TestCertificates kit(folder.path());
    auto& certificates = LoadingStores::shared().certificates(user());
    platform::Data archive(kit.clientPKCS12.begin(), kit.clientPKCS12.end());
    // The same archive is imported under two names, so one passphrase opens both and the person
    // has to choose between them.
    ASSERT_TRUE(certificates.importCertificate(archive, "First.p12"));
    ASSERT_TRUE(certificates.importCertificate(archive, "Second.pfx"));
    auto space = URLProtectionSpace("c.example", 443, "https", std::nullopt, platform::kURLAuthenticationMethodClientCertificate);
    Answer answer;
    challenge(answer, space);
    ASSERT_EQ(m_prompts.shown.size(), 1u);
    m_prompts.shown[0].text(test::TestCertificates::kClientPassphrase);
    ASSERT_EQ(m_prompts.shown.size(), 2u);
    // The choices are the file names without their extension, followed by the Cancel that the
    // manager asks for.
    EXPECT_EQ(m_prompts.shown[1].fields, (std::vector<std::string> { "First", "Second", "Cancel" }));
    EXPECT_EQ(m_prompts.shown[1].message, localizedString("SelectCertificate"));
    m_prompts.shown[1].choice(1);
    ASSERT_EQ(answer.disposition, AuthChallengeDisposition::UseCredential);
    EXPECT_TRUE(answer.credential->identity());
    // The identity is kept for the session only, although the tab is not private and a typed
    // password would be stored permanently.
    EXPECT_EQ(answer.credential->persistence(), URLCredentialPersistence::ForSession);
    EXPECT_FALSE(manager().showsAlertBox());

    // Without certificates, or without a user, the server decides.
    Answer withoutUser;
    // Called directly, because the challenge() helper would fill in the fixture's user.
    manager().handleChallenge({}, URLAuthenticationChallenge(URLProtectionSpace("d.example", 443, "https", std::nullopt,
                                                               platform::kURLAuthenticationMethodClientCertificate),
                                      std::nullopt, 0),
        withoutUser.completion());
    EXPECT_EQ(withoutUser.disposition, AuthChallengeDisposition::PerformDefaultHandling);
}

// MARK: - Biometrics

class CountingBiometrics final : public platform::Biometrics {
public:
    int asked { 0 };
    bool available { true };
    BiometryType type { BiometryType::faceID };
    // Answers within the call, so the manager has its result when the query returns. An
    // unavailable device reports no type, whatever the type field says.
    void queryAvailability(AvailabilityCompletion completion) override
    {
        ++asked;
        completion({ available, available ? type : BiometryType::none });
    }
    // Does not reply; the test of replies gives its results straight to scheduleAuthentication.
    void evaluate(Policy, const std::string&, Completion) override { }
};

TEST_F(AuthenticationManagerTest, BiometricAvailabilityIsAskedAtMostEveryFifteenSeconds)
{
    CountingBiometrics biometrics;
    platform::Biometrics::setShared(&biometrics);
    EXPECT_TRUE(manager().biometricAuthenticationAvailable());
    // Ten seconds after the first query the kept result is still good, so the count stays at 1.
    m_clock.advance(platform::RunLoop::Duration(10));
    EXPECT_TRUE(manager().biometricAuthenticationAvailable());
    EXPECT_EQ(biometrics.asked, 1);
    // Now 26 seconds have passed since that query, more than the fifteen allowed, so the name
    // below comes from a second one.
    m_clock.advance(platform::RunLoop::Duration(16));
    EXPECT_EQ(manager().biometryName(), "Face ID");
    EXPECT_EQ(biometrics.asked, 2);
    biometrics.available = false;
    // Goes past the limit once more, or the name would still come from the result kept before
    // biometrics became unavailable.
    m_clock.advance(platform::RunLoop::Duration(16));
    EXPECT_EQ(manager().biometryName(), localizedString("BiometricAuth"));
}

TEST_F(AuthenticationManagerTest, BiometricRepliesGrantOnlyOnSuccess)
{
    struct Case {
        const char* name;
        bool success;
        std::optional<int> error;
        // Tells whether the system prompt already offered the device passcode as a way in.
        bool passcodeIncluded;
        // First whether access is granted, then whether the app's own password should be asked for
        // next.
        std::pair<bool, bool> expected;
    };
    // The app password follows in one case only: the match failed with an ordinary error and no
    // passcode was on offer. When the person or the system cancelled, or no error was given,
    // access is refused without a further question.
    const Case cases[] = {
        { "success", true, std::nullopt, false, { true, false } },
        { "failure without an error is refused", false, std::nullopt, false, { false, false } },
        { "cancelled by the user", false, AuthenticationManager::kUserCancelError, false, { false, false } },
        { "cancelled by the system", false, AuthenticationManager::kSystemCancelError, false, { false, false } },
        { "no match, biometrics only: the app password follows", false, -1, false, { false, true } },
        { "no match, passcode allowed", false, -1, true, { false, false } },
    };
    for (auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        std::optional<std::pair<bool, bool>> reply;
        manager().scheduleAuthentication(entry.success, entry.error, entry.passcodeIncluded,
            [&](bool granted, bool fallback) { reply = std::pair { granted, fallback }; });
        // Runs everything that is due without moving the test clock, so a reply that came too
        // early would show up here.
        settle();
        EXPECT_FALSE(reply) << "the reply comes a tenth of a second later";
        // Moves the clock by exactly the delay, which must be enough for the reply to arrive.
        m_clock.advance(platform::RunLoop::Duration(0.1));
        EXPECT_EQ(reply, entry.expected);
    }
}

} // namespace
} // namespace vu
