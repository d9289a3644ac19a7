/*
 * Drives a Pocket account against a canned HTTP service and checks what it posts, how its replies
 * change the reading list and which dates it stores. A test first queues the answers by path, then
 * makes the account act, then runs the loop until a request, a callback or a stored value shows
 * that the step is done. The account is made on first use and is also reachable through a global
 * lookup, which the fixture sets and clears. Where the time of a sync and the time of its reply
 * must differ, the reply is held back while the test's clock moves.
 */
#include "models/accounts/PocketAccount.h"
#include "models/accounts/ReadLaterTestSupport.h"
#include "models/accounts/SignInPages.h"
#include "screens/accounts/SignInScreens.h"
#include "screens/accounts/WebLoginViewController.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/NavigationController.h"
#include "platform/web/WebView.h"
#include "platform/web/headless/HeadlessWebViewBackend.h"
#include "support/ui/ScreenDriver.h"

#include <gtest/gtest.h>

namespace vu::test {

namespace {

    using Folder = ReadingList::Folder;

    // Unix time of 2001-01-01 00:00:00 UTC: "since" before the first download.
    constexpr std::int64_t kReferenceDateInUnixTime = 978307200;

    // Owns the account and the screen driver; the service, the clock and the reading list helpers
    // come from the base. The sign-in pages and the account lookup are global, so whatever the
    // constructor sets there has to be undone by the destructor.
    class PocketTest : public ReadLaterTest {
    protected:
        PocketTest()
        {
            // The sign-in page is the app's sign-in screen.
            installSignInScreens();
            // The lambda reads m_account at the time of the call: it answers null until account()
            // has made one, null again after a reset, and follows a replacement without being set
            // anew.
            ReadingListServiceAccount::setLookup([this](User&, ReadingListServiceAccount::Service service) {
                return service == ReadingListServiceAccount::Service::pocket ? m_account.get() : nullptr;
            });
        }
        ~PocketTest() override
        {
            // The driver goes before the account, since the screens it shows can include the
            // sign-in page that the account opened. The lookup is cleared next because it captures
            // this fixture and would otherwise be called after the fixture is gone.
            m_driver.reset();
            ReadingListServiceAccount::setLookup(nullptr);
            m_account.reset();
            signInPages() = {};
        }
        // Makes the account on the first call and hands out the same one afterwards. The arguments
        // count just for the call that makes it, so a test that wants another owner or pad key has
        // to reset m_account first.
        PocketAccount& account(User* owner = nullptr, std::string padKey = "12345-pad")
        {
            if (!m_account) {
                // Three different keys show which one a request carries. The tests expect
                // "12345-pad" in the bodies, so a key picked for the wrong kind of device fails
                // them.
                m_account = std::make_unique<PocketAccount>(owner ? *owner : admin(),
                    PocketAccount::Configuration { .origin = m_service.origin(),
                        .consumerKeyMac = "12345-mac",
                        .consumerKeyPad = std::move(padKey),
                        .consumerKeyPhone = "12345-phone" });
            }
            return *m_account;
        }
        // Signed in, and Pocket chosen for the reading list.
        PocketAccount& signedIn(User* owner = nullptr)
        {
            // The owner reaches account() here, so signedIn(&user) has to be the test's first use
            // of the account; later calls would keep the earlier owner.
            auto& pocket = account(owner);
            // Writing the token straight into the account skips the login, so no sign-in request
            // adds to the totals a test counts.
            pocket.setValue(platform::Value("AT"), "token");
            pocket.user().settings().setValue(platform::Value(std::int64_t(2)), "readingListService");
            return pocket;
        }
        // A "get" reply of the items, and the wait until the account handled it: a reply stamps
        // the update date with the time it came, which the clock moves past the sync's.
        void syncWithReply(int status, std::string body)
        {
            // The ASSERT macros below return from this helper alone, so after a failure the
            // calling test still runs on.
            m_service.answer("/v3/get", status, std::move(body));
            // Counted before the sync, so that the wait below ends on the new request even when
            // earlier downloads are already recorded.
            auto count = m_service.requests("/v3/get").size();
            m_service.hold();
            account().sync(false);
            // The clock may move once the request has arrived, not before: a sync made at time t
            // then gets its reply at t + 1, which keeps the two stored dates apart.
            ASSERT_TRUE(runUntil([&] { return m_service.requests("/v3/get").size() > count; }));
            advance(1);
            auto replyTime = now();
            m_service.release();
            // The update date is stamped for failing replies as well, so this wait also ends for a
            // 500 or for a body that is not JSON.
            ASSERT_TRUE(runUntil([&] { return storedDate(PocketAccount::kLastUpdateDateKey) == replyTime; }));
        }

        // Null until account() is called. Tests reset it to try another configuration or to lose
        // the account while a reply is pending.
        std::unique_ptr<PocketAccount> m_account;
        std::optional<ScreenDriver> m_driver;
    };

} // namespace

TEST_F(PocketTest, RequestsPostTheKeyTheTokenAndTheParametersAsJSON)
{
    std::optional<nlohmann::json> reply;
    // The account puts "/v3/" before the method name, so request("oauth/request") arrives at this
    // path.
    m_service.answer("/v3/oauth/request", 200, R"({"code":"c"})");
    // The stored token is "AT" and the parameter says "given"; the body below holds "given", so
    // the parameter wins.
    signedIn().request("oauth/request", { { "redirect_uri", "r" }, { "access_token", "given" } },
        [&](std::optional<nlohmann::json> answer) { reply = std::move(answer); });
    ASSERT_TRUE(runUntil([&] { return reply.has_value(); }));
    EXPECT_EQ((*reply)["code"], "c");
    auto sent = m_service.requests("/v3/oauth/request").at(0);
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.header("Content-Type"), "application/json; charset=UTF-8");
    EXPECT_EQ(sent.header("X-Accept"), "application/json");
    EXPECT_EQ(jsonBody(sent),
        (nlohmann::json { { "consumer_key", "12345-pad" }, { "redirect_uri", "r" }, { "access_token", "given" } }))
        << "a parameter replaces the stored token; the key follows the kind of device";
}

TEST_F(PocketTest, RequestsEndEmptyOnHTTPErrorsAndBodiesThatAreNotJSON)
{
    struct Case {
        int status;
        const char* body;
    };
    // The 500 carries a perfectly good body, which shows that the status alone ends a request
    // empty. The last body lacks its closing brace, so a reply cut short counts as no JSON at all.
    const Case cases[] = { { 500, R"({"code":"c"})" }, { 403, "" }, { 200, "<html>" }, { 200, R"({"code":"c")" } };
    for (const auto& test : cases) {
        m_service.answer("/v3/oauth/request", test.status, test.body);
        // The outer optional tells whether the callback ran, the inner one whether it got JSON.
        // With a single optional, an empty answer would look like no answer yet.
        std::optional<std::optional<nlohmann::json>> reply;
        account().request("oauth/request", nlohmann::json::object(),
            [&](std::optional<nlohmann::json> answer) { reply = std::move(answer); });
        ASSERT_TRUE(runUntil([&] { return reply.has_value(); }));
        EXPECT_FALSE(reply->has_value()) << test.body;
    }
}

TEST_F(PocketTest, SignInShowsTheServicesPageAndTakesItsRedirect)
{
    // The request token holds "&", a space and "#", each of which would break the page's address
    // if it were put in unencoded.
    m_service.answer("/v3/oauth/request", 200, R"({"code":"c&d #1"})");
    m_service.answer("/auth/authorize", 200, "<title>Approve</title>", "text/html");
    m_service.answer("/v3/oauth/authorize", 200, R"({"access_token":"AT","username":"ann"})");
    m_service.answer("/v3/get", 200, R"({"list":{}})");
    // Chosen by hand instead of through signedIn(), which would also store a token and so skip
    // what is tested here.
    admin().settings().setValue(platform::Value(std::int64_t(2)), "readingListService");
    auto presenter = std::make_shared<platform::ViewController>();
    auto navigation = std::make_shared<platform::NavigationController>(presenter);
    m_driver.emplace(navigation);

    std::optional<bool> result;
    account().login(presenter.get(), [&](bool success) { result = success; });
    // The presenter stays on top until the sign-in page is pushed: no cast before then.
    WebLoginViewController* page = nullptr;
    // The address is asked for as well as isLoading(), because a view that has not begun to load
    // is not loading either and would end the wait too early.
    ASSERT_TRUE(runUntil([&] {
        page = dynamic_cast<WebLoginViewController*>(navigation->topViewController());
        return page && page->webView() && page->webView()->url() && !page->webView()->isLoading();
    }));
    EXPECT_EQ(page->title(), localizedString("Login"));
    // In the address "c&d #1" becomes "c%26d%20%231", and the colon of the redirect becomes "%3A".
    EXPECT_EQ(page->documentId(),
        m_service.origin()
            + "/auth/authorize?request_token=c%26d%20%231&redirect_uri=vantupocketresult%3Aloginfinished")
        << "the token and the redirect are encoded";
    // No access_token is in this body, as the account has none yet.
    EXPECT_EQ(jsonBody(m_service.requests("/v3/oauth/request").at(0)),
        (nlohmann::json { { "consumer_key", "12345-pad" }, { "redirect_uri", "vantupocketresult:loginfinished" } }));
    // The request token waits in the account's settings, unencoded, while the page is open; the
    // exchange after the redirect posts it back as "code".
    EXPECT_EQ((*account().settings())["code"].stringValue(), "c&d #1");

    auto& backend = static_cast<platform::HeadlessWebViewBackend&>(page->webView()->backend());
    // The headless engine does not leave the page by itself, so the test makes the navigation that
    // the service's approval would cause.
    backend.activateLink(platform::URLRequest(*platform::URL::create("vantupocketresult:loginfinished")),
        platform::NavigationType::Other);
    ASSERT_TRUE(runUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(*result);
    EXPECT_EQ(navigation->topViewController(), presenter.get()) << "the sign-in page is closed";
    EXPECT_EQ(jsonBody(m_service.requests("/v3/oauth/authorize").at(0))["code"], "c&d #1");
    // Compared as a whole dictionary: the used request token is gone, and the user name from the
    // reply is not kept.
    EXPECT_EQ(*account().settings(), (platform::Dictionary { { "token", platform::Value("AT") } }));
    EXPECT_EQ(storedDate(PocketAccount::kLastLoginDateKey), now());
    // The four are the request token, the approval page, the exchange for the access token and the
    // download.
    ASSERT_TRUE(m_service.waitForRequests(4)) << "a download follows the sign-in";
    // Nothing was downloaded before, so the stored date is 0 seconds after the reference date,
    // which is 978307200 in Unix time.
    EXPECT_EQ(jsonBody(m_service.requests("/v3/get").at(0))["since"], kReferenceDateInUnixTime);
}

TEST_F(PocketTest, ASignInWithoutTokenOrKeyEndsFalse)
{
    auto presenter = std::make_shared<platform::ViewController>();
    auto navigation = std::make_shared<platform::NavigationController>(presenter);
    m_driver.emplace(navigation);
    // Runs a login that ends without the page's redirect. A timeout yields true, so that
    // EXPECT_FALSE at the callers fails instead of taking a missing answer for a refusal.
    auto login = [&] {
        std::optional<bool> result;
        account().login(presenter.get(), [&](bool success) { result = success; });
        EXPECT_TRUE(runUntil([&] { return result.has_value(); }));
        return result.value_or(true);
    };

    // The code is a number here, not a string, and so counts as no request token.
    m_service.answer("/v3/oauth/request", 200, R"({"code":7})");
    EXPECT_FALSE(login());
    EXPECT_EQ(navigation->topViewController(), presenter.get()) << "no page without a request token";
    EXPECT_EQ(account().settings(), platform::Dictionary {});

    // The service turns the approval down: the page closes and the request token stays.
    m_service.answer("/v3/oauth/request", 200, R"({"code":"c"})");
    m_service.answer("/auth/authorize", 200, "<title>Approve</title>", "text/html");
    // The 403 carries a token all the same; the settings checked below show that it is not stored.
    m_service.answer("/v3/oauth/authorize", 403, R"({"access_token":"AT"})");
    std::optional<bool> result;
    // The login lambda cannot serve here: it waits for the result, which comes after the redirect
    // that the test itself has to make.
    account().login(presenter.get(), [&](bool success) { result = success; });
    WebLoginViewController* page = nullptr;
    ASSERT_TRUE(runUntil([&] {
        page = dynamic_cast<WebLoginViewController*>(navigation->topViewController());
        return page && page->webView() && page->webView()->url() && !page->webView()->isLoading();
    }));
    // The rest of the address differs from the "loginfinished" that was asked for, and the page
    // still hands it to the account: the scheme is enough.
    static_cast<platform::HeadlessWebViewBackend&>(page->webView()->backend())
        .activateLink(
            platform::URLRequest(*platform::URL::create("vantupocketresult:x")), platform::NavigationType::Other);
    ASSERT_TRUE(runUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    EXPECT_EQ(navigation->topViewController(), presenter.get());
    EXPECT_EQ(*account().settings(), (platform::Dictionary { { "code", platform::Value("c") } }));

    // Without the reset, account() would return the existing account and ignore the new key.
    m_account.reset();
    account(nullptr, "");
    // Counted over all paths, so a request to whichever address would show.
    auto before = m_service.requests().size();
    EXPECT_FALSE(login()) << "no consumer key configured";
    EXPECT_EQ(m_service.requests().size(), before);
    EXPECT_EQ(account().stringValue("keyInfo"), localizedString("PocketKeyMissing")) << "the panel says why";
}

TEST_F(PocketTest, MergeFollowsTheServicesStatesAndMirrorsByTheServiceId)
{
    // The three local pages are one the service knows as "1", one it has not been told of and one
    // in the read folder. Each meets one item of the reply below.
    addEntry(entry("1", "https://gone.example", "pkt"), Folder::unread);
    addEntry(entry("L1", "https://local.example"), Folder::unread);
    addEntry(entry("L2", "https://kept-read.example", "pkt"), Folder::read);
    // Merging sends actions back to the service, so their answer has to be ready before the sync.
    m_service.answer("/v3/send", 200, R"({"status":1})");
    signedIn();
    // Item 1 removes its page. Item 2 has empty given fields and takes the resolved ones. Item 3
    // meets the local page L1 by its address and moves it. Item 4 has a status the merge doesn't
    // know and leaves its page where it was. Items 5 to 8 lack a status, a string id or an
    // address, or are no dictionary, and add nothing. Statuses count as strings and as numbers
    // alike.
    syncWithReply(200, R"({"list":{
        "1":{"item_id":"1","status":"2"},
        "2":{"item_id":"2","status":1,"given_url":"","resolved_url":"https://resolved.example","given_title":"","resolved_title":"Resolved","excerpt":"E"},
        "3":{"item_id":"3","status":"1","given_url":"https://local.example","given_title":"At the service"},
        "4":{"item_id":"4","status":7,"given_url":"https://kept-read.example"},
        "5":{"item_id":"5","given_url":"https://no-status.example"},
        "6":{"item_id":6,"status":0,"given_url":"https://number-id.example"},
        "7":{"item_id":"7","status":0},
        "8":"not an item"}})");

    EXPECT_EQ(urls().first, std::vector<std::string> {});
    EXPECT_EQ(urls().second,
        (std::vector<std::string> {
            "https://kept-read.example", "https://resolved.example", "https://local.example" }));
    auto resolved = *find("https://resolved.example");
    EXPECT_EQ(resolved["title"].stringValue(), "Resolved");
    EXPECT_EQ(resolved["summary"].stringValue(), "E");
    EXPECT_EQ(resolved["service"].stringValue(), "pkt");
    auto local = *find("https://local.example");
    // The local id stays "L1"; the service's id is kept beside it, and that is the one the actions
    // use.
    EXPECT_EQ(local["id"].stringValue(), "L1");
    EXPECT_EQ(local["serviceId"].stringValue(), "3");
    EXPECT_EQ(local["title"].stringValue(), "At the service");

    // The removal and the local page's move go out as actions in a POST body, by the service's id.
    ASSERT_TRUE(runUntil([&] { return m_service.requests("/v3/send").size() == 2; }));
    std::vector<nlohmann::json> actions;
    for (const auto& sent : m_service.requests("/v3/send")) {
        EXPECT_EQ(sent.method, "POST");
        EXPECT_EQ(sent.target, "/v3/send") << "nothing in the address";
        auto body = jsonBody(sent);
        EXPECT_EQ(body["access_token"], "AT");
        actions.push_back(body["actions"].at(0));
    }
    // The two requests may arrive in either order, so they are sorted by item id before they are
    // checked: "1", then "3".
    std::sort(actions.begin(), actions.end(), [](const auto& a, const auto& b) { return a["item_id"] < b["item_id"]; });
    EXPECT_EQ(actions[0]["action"], "delete");
    EXPECT_EQ(actions[0]["item_id"], "1");
    EXPECT_EQ(actions[1]["action"], "archive");
    EXPECT_EQ(actions[1]["item_id"], "3");
    // The time goes out as a string of whole Unix seconds, with the fraction cut off.
    EXPECT_EQ(
        actions[1]["time"], std::to_string(static_cast<std::int64_t>(platform::Date::now().timeIntervalSince1970())));
}

TEST_F(PocketTest, ABadItemListChangesNothingStored)
{
    struct Case {
        int status;
        const char* body;
    };
    // The cases are no JSON, JSON cut short, a good list with a failing status, an array in place
    // of the dictionary, and items with one field of a wrong type each. They all name the stored
    // page "1" as removed, so a merge that accepted one of them would lose the page.
    const Case cases[] = {
        { 200, "<html>maintenance</html>" },
        { 200, R"({"list":{"1":{"item_id":"1","status":"2"})" },
        { 500, R"({"list":{"1":{"item_id":"1","status":"2"}}})" },
        { 200, R"({"list":[{"item_id":"1","status":"2"}]})" },
        { 200,
            R"({"list":{"1":{"item_id":1,"status":"2"},"2":{"item_id":"1","status":[2]},"3":{"item_id":"1","status":"two"}}})" },
    };
    addEntry(entry("1", "https://kept.example", "pkt"), Folder::unread);
    signedIn();
    for (const auto& test : cases) {
        // Just past the 300 seconds between downloads, counted from the last reply; with less, no
        // request would go out and syncWithReply would time out.
        advance(301);
        auto lastSync = storedDate(PocketAccount::kLastSyncDateKey);
        syncWithReply(test.status, test.body);
        EXPECT_EQ(urls().first, std::vector<std::string> { "https://kept.example" }) << test.body;
        // With exceptions off, a body that does not parse gives a discarded value, which is no
        // object. The array list and the badly typed items therefore still advance the date, as
        // their outermost value is a dictionary.
        bool isDictionary = test.status == 200 && nlohmann::json::parse(test.body, nullptr, false).is_object();
        EXPECT_EQ(storedDate(PocketAccount::kLastSyncDateKey) != lastSync, isDictionary)
            << "only a dictionary advances the next download's start: " << test.body;
    }
}

TEST_F(PocketTest, SyncsAtMostEveryFiveMinutesSinceTheLastReply)
{
    signedIn();
    syncWithReply(200, R"({"list":{}})");
    auto lastSync = storedDate(PocketAccount::kLastSyncDateKey);
    // The two syncs fall 299 and 300 seconds after the reply, and both must send nothing.
    advance(299);
    account().sync(false);
    advance(1);
    account().sync(false);
    m_service.answer("/v3/send", 200, "{}");
    // This action is sent after both syncs, so once it has arrived, a download they had started
    // would be counted too.
    account().deleteItem("x");
    ASSERT_TRUE(runUntil([&] { return m_service.requests("/v3/send").size() == 1; }));
    EXPECT_EQ(m_service.requests("/v3/get").size(), 1u) << "300 s after the reply is still too early";

    // Now 300.5 seconds have passed since the reply, which is enough.
    advance(0.5);
    syncWithReply(200, R"({"list":{}})");
    EXPECT_EQ(m_service.requests("/v3/get").size(), 2u);
    // The download asks for changes since the stored sync date, not since the update date that the
    // five minutes are counted from. The stored value counts from the reference date and is turned
    // into Unix seconds.
    EXPECT_EQ(jsonBody(m_service.requests("/v3/get")[1])["since"],
        static_cast<std::int64_t>(
            platform::Date::fromTimeIntervalSinceReferenceDate(lastSync).timeIntervalSince1970()));
}

TEST_F(PocketTest, AnAddStampsTheLocalPageWithTheServicesItem)
{
    addEntry(entry("L1", "https://local.example"), Folder::unread);
    // An add reply may give the id as a number: 99 is stored as "99". In a downloaded list a
    // number as id makes the item be skipped.
    m_service.answer("/v3/add", 200, R"({"item":{"item_id":99,"title":"Service","excerpt":"About"},"status":1})");
    signedIn().addItem("https://local.example", "Local");
    ASSERT_TRUE(runUntil([&] { return find("https://local.example")->contains("service"); }));
    EXPECT_EQ(jsonBody(m_service.requests("/v3/add").at(0))["title"], "Local");
    auto local = *find("https://local.example");
    EXPECT_EQ(local["serviceId"].stringValue(), "99");
    EXPECT_EQ(local["summary"].stringValue(), "About");

    // The removal is sent under the stamped service id, so it names "99" and not the local "L1".
    list().syncWithService(local, Folder::unread, ReadingListSyncOperation::remove);
    ASSERT_TRUE(runUntil([&] { return m_service.requests("/v3/send").size() == 1; }));
    EXPECT_EQ(jsonBody(m_service.requests("/v3/send")[0])["actions"][0]["item_id"], "99");
}

TEST_F(PocketTest, AReplyAfterTheAccountIsGoneIsDropped)
{
    addEntry(entry("1", "https://kept.example", "pkt"), Folder::unread);
    // Status "2" would remove the stored page, so a reply that was still merged would be seen in
    // the list.
    m_service.answer("/v3/get", 200, R"({"list":{"1":{"item_id":"1","status":"2"}}})");
    m_service.hold();
    signedIn().sync(false);
    ASSERT_TRUE(m_service.waitForRequests(1));
    // The request has arrived and its reply is held, so the account goes away exactly between the
    // two.
    m_account.reset();
    m_service.release();

    // The next reply of a new account comes after the first one.
    bool isAnswered = false;
    // This gets the same canned answer, but request() just hands it to the callback and merges
    // nothing. Once it is here, the older reply has been dealt with.
    account().request("get", nlohmann::json::object(), [&](auto) { isAnswered = true; });
    ASSERT_TRUE(runUntil([&] { return isAnswered; }));
    EXPECT_EQ(urls().first, std::vector<std::string> { "https://kept.example" });
}

TEST_F(PocketTest, LogoutForgetsTheTokenAndTheDates)
{
    signedIn().setValue(platform::Value("pw"), "password");
    // A date other than 0 is stored first, so that the 0 below is the logout's doing.
    admin().settings().setValue(platform::Value(5.0), PocketAccount::kLastSyncDateKey);
    account().logout();
    EXPECT_FALSE(account().isLoggedIn());
    EXPECT_EQ(account().settings(), platform::Dictionary {});
    EXPECT_EQ(storedDate(PocketAccount::kLastSyncDateKey), 0.0);
    EXPECT_EQ(storedDate(PocketAccount::kLastUpdateDateKey), 0.0);
}

TEST_F(PocketTest, AUserOtherThanTheAdministratorNeedsTheRight)
{
    auto& ann = makeUser("ann");
    // The right is taken away before the account exists, so it is missing from the account's first
    // use on.
    ann.settings().setValue(platform::Value(false), PocketAccount::kRightKey);
    auto& pocket = signedIn(&ann);
    EXPECT_FALSE(pocket.isLoggedIn());
    // The page is added and a sync asked for while the right is missing; the counts at the end
    // show that neither sent a request.
    ann.readingList().addPage({ .url = std::string("https://new.example") });
    pocket.sync(true);
    // The same account changes to logged in without a new token, so the right is looked up when
    // asked and not kept from the start.
    ann.settings().setValue(platform::Value(true), PocketAccount::kRightKey);
    EXPECT_TRUE(pocket.isLoggedIn());
    m_service.answer("/v3/get", 200, R"({"list":{}})");
    pocket.sync(false);
    ASSERT_TRUE(m_service.waitForRequests(1));
    EXPECT_EQ(m_service.requests("/v3/get").size(), 1u);
    EXPECT_EQ(m_service.requests("/v3/add").size(), 0u) << "nothing was mirrored without the right";
}

} // namespace vu::test
