// The Dropbox account against a fake service on loopback: the sign-in with PKCE through the
// sign-in page, the token record and its older forms, the folder rule, uploads, exports and
// imports with their failures, the refresh of an expired token, and signing out.

#include "models/accounts/DropboxAccount.h"

#include "models/accounts/OAuthPKCE.h"
#include "models/accounts/ServiceSettings.h"
#include "screens/accounts/WebLoginViewController.h"
#include "app/AppWiringTest.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/net/Keychain.h"
#include "foundation/net/support/CannedHTTPServer.h"
#include "platform/foundation/Date.h"
#include "platform/ui/NavigationController.h"
#include "platform/web/WebView.h"
#include "platform/web/headless/HeadlessWebViewBackend.h"
#include "screens/settings/SettingsViewController.h"
#include "support/ui/ScreenDriver.h"
#include "users/Settings.h"

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include <map>
#include <mutex>

namespace vu::test {
namespace {

// The fixture stores this key in the service settings, and the tests expect it back as the
// client_id and inside the redirect address, "db-" + key + "://2/token".
constexpr std::string_view kAppKey = "k3ykey0123abcde";

platform::Data dataOf(std::string_view text) { return platform::Data(text.begin(), text.end()); }

// The service: answers each endpoint with what the test set (a 404 for the rest) and keeps
// every request.
class FakeDropbox {
public:
    // The handler looks replies up when a request arrives, so a test can change an answer between
    // two transfers. The lookup and the copy of the reply happen under the lock that answer()
    // takes.
    FakeDropbox()
        : m_server([this](const ReceivedRequest& request) -> std::optional<std::string> {
            std::lock_guard lock(m_lock);
            // The query is cut off before the lookup: "/a?b=1" is looked up as "/a". Without a
            // question mark, find gives npos and substr keeps the whole target.
            auto path = request.target.substr(0, request.target.find('?'));
            auto reply = m_replies.find(path);
            if (reply == m_replies.end())
                return CannedHTTPServer::response(404, "");
            return reply->second;
        })
    {
        answer("/oauth2/token", 200,
            R"({"access_token":"sl.new","token_type":"bearer","expires_in":14400,"refresh_token":"r1","account_id":"dbid:AA"})");
        // Creating the folder fails with a conflict by default, so an export into a folder that
        // already exists is the normal case here, and its upload must still go ahead.
        answer("/2/files/create_folder_v2", 409, R"({"error_summary":"path/conflict/folder/..","error":{}})");
        // The upload answer has to be JSON, since a 200 with anything else counts as a failed
        // upload; the download answer below is the file's own bytes.
        answer("/2/files/upload", 200, R"({"name":"f","id":"id:1","size":3})");
        answer("/2/files/download", 200, "stored file");
        answer("/2/auth/token/revoke", 200, "null");
    }

    // Sets or replaces the reply for a path, which must be given without a query because the
    // handler strips it. The reply stays until the next call for the same path.
    void answer(std::string path, int status, std::string_view body)
    {
        std::lock_guard lock(m_lock);
        m_replies[std::move(path)] = CannedHTTPServer::response(status, body);
    }
    // A reply that promises more than it sends.
    void answerTruncated(std::string path, std::string_view body)
    {
        std::lock_guard lock(m_lock);
        // The length is announced 20 bytes too long: for "part" the header says 24, four bytes
        // follow and the connection is to close, so the client can tell that the file is
        // incomplete.
        m_replies[std::move(path)] = fmt::format(
            "HTTP/1.1 200 OK\r\nContent-Length: {}\r\nConnection: close\r\n\r\n{}", body.size() + 20, body);
    }
    std::string base() const { return m_server.url(""); }
    std::vector<ReceivedRequest> requests() const { return m_server.requests(); }
    // Compares the whole target, query included, unlike the handler's lookup: a request to
    // "/a?b=1" is answered as "/a" but not counted as "/a".
    std::size_t count(std::string_view path) const
    {
        return std::ranges::count_if(requests(), [&](const auto& request) { return request.target == path; });
    }

private:
    mutable std::mutex m_lock;
    // Complete HTTP responses, status line and headers included, keyed by the path without its
    // query.
    std::map<std::string, std::string> m_replies;
    // Declared last so that it is built after the lock and the replies its handler uses, and
    // destroyed before them.
    CannedHTTPServer m_server;
};

// Decodes a form body by making it the query of a dummy address, so that the platform's own parser
// splits it. A field without a value, or one that cannot be decoded, becomes empty text; of two
// fields with the same name the later wins.
std::map<std::string, std::string> formFields(std::string_view body)
{
    std::map<std::string, std::string> fields;
    auto url = platform::URL::create("x:?" + std::string(body));
    for (const auto& item : url->queryItems().value_or(std::vector<platform::URLQueryItem> {}))
        fields[item.name] = platform::percentDecode(item.value.value_or("")).value_or("");
    return fields;
}

class DropboxTest : public AppWiringTest {
protected:
    // The settings must point at the fake before an account sends anything. The service is a
    // member, so it is already built and its address known when this body runs.
    DropboxTest()
    {
        ServiceSettings::setValue(ServiceSettings::kDropboxAppKey, kAppKey);
        // All three hosts lead to the same server, so its list holds the requests in one order
        // across hosts, and the tests tell endpoints apart by path alone.
        for (const auto* host : { &ServiceSettings::kDropboxAuthorizationHost, &ServiceSettings::kDropboxAPIHost,
                 &ServiceSettings::kDropboxContentHost })
            ServiceSettings::setValue(*host, m_service.base());
        m_driver = std::make_unique<ScreenDriver>(m_screen);
    }
    // The driver goes first, while the screen it drives, the fake service and the base fixture
    // still exist.
    ~DropboxTest() override { m_driver.reset(); }

    User& user() { return manager().adminUser(); }
    DropboxAccount& account(User& owner)
    {
        auto* account = dynamic_cast<DropboxAccount*>(owner.account("dropbox"));
        EXPECT_TRUE(account);
        return *account;
    }
    DropboxAccount& account() { return account(user()); }

    // Writes a record straight to the user's storage, which lets a test start signed in, or with a
    // chosen expiry, without going through the sign-in page.
    static void storeToken(User& owner, DropboxAccessToken record)
    {
        DropboxAccountSecureStorage(owner).setAccessTokenData(record.accountId, record.encoded());
    }
    // The two empty fields are the refresh token and the expiry, so transfers made with this
    // record go out with "sl.token" itself and no refresh before them.
    static void signIn(User& owner) { storeToken(owner, { "sl.token", "dbid:AA", std::nullopt, std::nullopt }); }

    // Runs the transfer and waits for its answer.
    std::pair<bool, std::optional<std::string>> exportData(std::string_view data, const std::string& name)
    {
        // The outer optional tells "not answered yet" from an answer of failure. If no answer
        // comes, the check below fails and the caller gets false without a text.
        std::optional<std::pair<bool, std::optional<std::string>>> result;
        DropboxAuthorization::current()->exportData(user(), dataOf(data), name,
            [&](bool success, std::optional<std::string> errorText) { result.emplace(success, std::move(errorText)); });
        // EXPECT rather than ASSERT, because googletest's ASSERT macros return without a value and
        // cannot stand in a function that returns one.
        EXPECT_TRUE(runUntil([&] { return result.has_value(); }));
        return result.value_or(std::pair { false, std::nullopt });
    }
    std::pair<std::optional<platform::Data>, std::optional<std::string>> importData(const std::string& name)
    {
        // Two layers of optional: the outer one says whether the callback ran, the inner one
        // whether it brought data.
        std::optional<std::pair<std::optional<platform::Data>, std::optional<std::string>>> result;
        DropboxAuthorization::current()->importData(user(), name,
            [&](std::optional<platform::Data> data, std::optional<std::string> errorText) {
                result.emplace(std::move(data), std::move(errorText));
            });
        EXPECT_TRUE(runUntil([&] { return result.has_value(); }));
        return result.value_or(std::pair { std::nullopt, std::nullopt });
    }

    // Declared before the screen and the driver, so it outlives both.
    FakeDropbox m_service;
    std::shared_ptr<platform::ViewController> m_screen = std::make_shared<platform::ViewController>();
    std::unique_ptr<ScreenDriver> m_driver;
};

TEST(OAuthPKCE, MatchesTheWorkedExampleAndMakesFreshVerifiers)
{
    // The challenge is the SHA-256 of the verifier in base64url without padding: 32 bytes of hash
    // make 43 characters.
    EXPECT_EQ(codeChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    auto verifier = makeCodeVerifier();
    // 43 characters is the shortest verifier that PKCE allows.
    EXPECT_EQ(verifier.size(), 43U);
    EXPECT_EQ(verifier.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
        std::string::npos);
    // Two calls must differ: a verifier that repeats would no longer tie a code to one sign-in.
    EXPECT_NE(verifier, makeCodeVerifier());
}

TEST_F(DropboxTest, TheFolderSettingPlacesFilesByThePathRule)
{
    struct Case {
        std::string_view setting;
        std::string_view folder;
        std::string_view file;
    };
    // Slashes at the ends do not matter and one is put in front: "Exports" and "/Exports/" both
    // give "/Exports". The root is the exception: its folder is empty text, not "/", which is how
    // Dropbox names it, while a file in it still starts with a slash.
    const Case cases[] = {
        { "", "", "/a.pdf" },
        { "Exports", "/Exports", "/Exports/a.pdf" },
        { "/Exports/", "/Exports", "/Exports/a.pdf" },
        { "a/b", "/a/b", "/a/b/a.pdf" },
    };
    for (const auto& test : cases) {
        user().settings().setValue(platform::Value(test.setting), "dropboxSandboxPath");
        EXPECT_EQ(account().folderPath(), test.folder) << test.setting;
        EXPECT_EQ(account().folderPath("a.pdf"), test.file) << test.setting;
    }
}

TEST_F(DropboxTest, ReadsTheTokenRecordAndItsOlderForms)
{
    using Entry = std::optional<platform::Value>;
    // An empty entry stores a null value in the keychain, and an empty token means that the entry
    // must read as signed out.
    struct Case {
        const char* name;
        Entry entry;
        std::optional<std::string> token;
    };
    // All four fields are filled, so that the comparison of whole records after the loop covers
    // each of them.
    DropboxAccessToken record { "sl.abc", "dbid:AA", "r1", platform::Date::fromTimeIntervalSince1970(2e9) };
    // The forms differ in where the token sits: "data" holds an encoded record or the bare token's
    // bytes, "accessTokenV2" the token as text. The bytes 0xff 0xfe can never be UTF-8, so they
    // stand for data that is neither.
    const Case cases[] = {
        { "our record", platform::Dictionary { { "userId", "dbid:AA" }, { "data", record.encoded() } }, "sl.abc" },
        { "bare text", platform::Dictionary { { "data", dataOf("plain-token") } }, "plain-token" },
        { "bytes that are no text", platform::Dictionary { { "data", platform::Data { 0xff, 0xfe } } }, std::nullopt },
        { "legacy", platform::Dictionary { { "accessTokenV2", "old-token" } }, "old-token" },
        { "legacy, not text", platform::Dictionary { { "accessTokenV2", 7 } }, std::nullopt },
        { "neither form", platform::Dictionary { { "userId", "dbid:AA" } }, std::nullopt },
        { "not a dictionary", platform::Value("token"), std::nullopt },
        { "nothing", std::nullopt, std::nullopt },
    };
    for (const auto& test : cases) {
        // Each case overwrites the entry of the one before, so the order of the cases does not
        // matter.
        Keychain::shared().setUserDataValue(test.entry.value_or(platform::Value()), "dropbox", user().id());
        // The argument does not pick the record here: the stored id is "dbid:AA", yet both "key"
        // and, further down, an empty id find it.
        auto read = DropboxAccountSecureStorage(user()).accessToken("key");
        EXPECT_EQ(read ? std::optional(read->accessToken) : std::nullopt, test.token) << test.name;
        // The account and the user services must agree with the storage on every form, or a screen
        // could show a connection that transfers cannot use.
        EXPECT_EQ(account().isLoggedIn(), test.token.has_value()) << test.name;
        EXPECT_EQ(UserServices::current().isAccountConnected(user(), "dropbox"), test.token.has_value()) << test.name;
    }
    // The last case left nothing stored, so a full record is put back. It also stays for the
    // checks without a key below, where only the missing key can explain the signed-out answer.
    Keychain::shared().setUserDataValue(
        platform::Dictionary { { "userId", "dbid:AA" }, { "data", record.encoded() } }, "dropbox", user().id());
    EXPECT_EQ(DropboxAccountSecureStorage(user()).accessToken(""), record) << "every field survives";
    EXPECT_EQ(DropboxAccountSecureStorage(user()).userIds(), std::vector<std::string> { "dbid:AA" });

    ServiceSettings::setValue(ServiceSettings::kDropboxAppKey, "");
    EXPECT_FALSE(account().isLoggedIn()) << "without an application key nobody is signed in";
    // Starts as true so that only the callback can make it false. Nothing is waited for, so login
    // must report before it returns, and it must not open a page.
    bool reported = true;
    account().login(m_screen.get(), [&](bool success) { reported = success; });
    EXPECT_FALSE(reported);
    EXPECT_FALSE(m_screen->presentedViewController());
}

TEST_F(DropboxTest, EachUserKeepsItsOwnToken)
{
    auto& ann = addCustomUser("Ann");
    signIn(ann);
    EXPECT_TRUE(account(ann).isLoggedIn());
    EXPECT_FALSE(account(user()).isLoggedIn());
    // Asks as Ann, then as the other user, then checks Ann again: a client shared between users
    // would show up either as a token lent to the second or as one lost by the first.
    EXPECT_TRUE(account(ann).authorizedClient());
    EXPECT_FALSE(account(user()).authorizedClient()) << "asking as another user moves no token";
    EXPECT_TRUE(account(ann).isLoggedIn());

    // The switch is separate from the token: turning it off makes the account not configured even
    // though a token is stored.
    ann.settings().setBool(false, "dropboxEnabled");
    EXPECT_FALSE(account(ann).isConfigured()) << "signed in, but Dropbox is off for the user";
    EXPECT_FALSE(DropboxAuthorization::current()->isAuthorized(user()));
}

TEST_F(DropboxTest, ThePanelSaysWhyNobodyCanSignInWithoutAKey)
{
    // Builds a new panel on each call, so its rows reflect the key setting of that moment, and
    // returns only their texts because the driver ends with the call.
    auto showPanel = [&] {
        auto panel = std::make_shared<SettingsViewController>(
            &user(), std::string("scene"), std::string("DropboxSettings"), std::nullopt, false, nullptr);
        ScreenDriver driver(std::make_shared<platform::NavigationController>(panel));
        return driver.visibleRowTexts();
    };
    // Looks for the text anywhere in a row, so a row that shows more than the message still
    // matches.
    auto contains = [](const std::vector<std::string>& rows, const std::string& text) {
        return std::ranges::any_of(rows, [&](const auto& row) { return row.find(text) != std::string::npos; });
    };
    EXPECT_FALSE(contains(showPanel(), localizedString("DropboxKeyMissing")));
    ServiceSettings::setValue(ServiceSettings::kDropboxAppKey, std::nullopt);
    EXPECT_TRUE(contains(showPanel(), localizedString("DropboxKeyMissing")));
}

// Drives the sign-in up to the service's redirect; answers the authorization address.
class DropboxSignIn : public DropboxTest {
protected:
    // Starts the login, lets the page appear and remembers it for redirect(), which must therefore
    // come after this call. The address returned carries the state and the challenge that the
    // tests send back or check.
    platform::URL startSignIn()
    {
        account().login(m_screen.get(), [this](bool success) { results.push_back(success); });
        m_driver->settle();
        auto* page = dynamic_cast<WebLoginViewController*>(&m_driver->currentScreen());
        EXPECT_TRUE(page);
        if (!page)
            return *platform::URL::create("about:blank");
        EXPECT_EQ(m_driver->title(), localizedString("Login"));
        m_page = page;
        return *platform::URL::create(page->documentId());
    }
    // The first item with the name wins. A missing name and a name without a value both give empty
    // text, so callers cannot tell them apart.
    static std::string query(const platform::URL& url, std::string_view name)
    {
        for (const auto& item : url.queryItems().value_or(std::vector<platform::URLQueryItem> {}))
            if (item.name == name)
                return item.value.value_or("");
        return {};
    }
    // The service's page leads to the app's redirect.
    void redirect(std::string address)
    {
        // The cast relies on the tests' web views running on the headless backend. The navigation
        // is of type Other, as a redirect is, not a clicked link.
        auto& backend = static_cast<platform::HeadlessWebViewBackend&>(m_page->webView()->backend());
        backend.activateLink(platform::URLRequest(*platform::URL::create(address)), platform::NavigationType::Other);
        m_driver->settle();
    }
    // Every report is kept in order, so a comparison with a list of one value also catches a login
    // that reports twice.
    std::vector<bool> results;
    // Not owned: it points at the page of the latest startSignIn() and is of use only while that
    // page exists.
    WebLoginViewController* m_page { nullptr };
};

TEST_F(DropboxSignIn, ExchangesTheCodeWithItsVerifierAndStoresTheToken)
{
    auto authorization = startSignIn();
    EXPECT_EQ(authorization.path(), "/oauth2/authorize");
    EXPECT_EQ(query(authorization, "client_id"), kAppKey);
    EXPECT_EQ(query(authorization, "code_challenge_method"), "S256");
    EXPECT_EQ(query(authorization, "redirect_uri"), "db-" + std::string(kAppKey) + "://2/token");

    // The code holds an escaped plus. The app must decode it to "c+1" and escape it again in the
    // form body; passing "c%2B1" on as text would make the field checked below "c%2B1" instead.
    redirect(fmt::format("db-{}://2/token?code=c%2B1&state={}", kAppKey, query(authorization, "state")));
    ASSERT_TRUE(runUntil([&] { return !results.empty(); }));
    EXPECT_EQ(results, std::vector<bool> { true });
    EXPECT_EQ(&m_driver->currentScreen(), m_screen.get()) << "the sign-in sheet closed";

    auto requests = m_service.requests();
    ASSERT_FALSE(requests.empty());
    auto fields = formFields(requests.back().body);
    EXPECT_EQ(requests.back().target, "/oauth2/token");
    EXPECT_EQ(fields["code"], "c+1");
    EXPECT_EQ(fields["grant_type"], "authorization_code");
    // The service sees only the challenge at first. Hashing the verifier sent with the code must
    // give that same challenge, which proves that both came from one sign-in.
    EXPECT_EQ(codeChallenge(fields["code_verifier"]), query(authorization, "code_challenge"));

    auto stored = DropboxAccountSecureStorage(user()).accessToken("");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->accessToken, "sl.new");
    EXPECT_EQ(stored->refreshToken, "r1");
    EXPECT_EQ(stored->accountId, "dbid:AA");
    // 14400 is the expires_in of the fake's default reply. The exact comparison holds only if
    // now() gives the same time here as when the reply was handled.
    EXPECT_EQ(stored->expiry, platform::Date::now().addingTimeInterval(14400));
    EXPECT_TRUE(account().isLoggedIn());
}

TEST_F(DropboxSignIn, ADeclinedForgedOrFailedSignInReportsFalseOnceAndStoresNothing)
{
    struct Case {
        const char* name;
        int tokenStatus;
        std::string_view tokenReply;
        std::string_view query; // "{state}" stands for the sign-in's own state
        bool asksForToken;
    };
    // The first three cases must stop at the redirect, before a token is asked for. The last three
    // pass it and fail on the service's reply.
    const Case cases[] = {
        { "declined", 200, "", "error=access_denied&state={state}", false },
        { "another page's state", 200, "", "code=c1&state=forged", false },
        { "no code", 200, "", "state={state}", false },
        { "token refused", 400, R"({"error":"invalid_grant"})", "code=c1&state={state}", true },
        { "not JSON", 200, "<html>", "code=c1&state={state}", true },
        { "no token in it", 200, R"({"access_token":7})", "code=c1&state={state}", true },
    };
    for (const auto& test : cases) {
        m_service.answer("/oauth2/token", test.tokenStatus, test.tokenReply);
        results.clear();
        // The service keeps its requests from one case to the next, so each case compares the
        // count before and after instead of an absolute number.
        auto exchangesBefore = m_service.count("/oauth2/token");
        auto authorization = startSignIn();
        auto queryText = std::string(test.query);
        // Puts in the state of this sign-in, where 7 is the length of "{state}". The forged case
        // has no placeholder and keeps its wrong state.
        if (auto at = queryText.find("{state}"); at != std::string::npos)
            queryText.replace(at, 7, query(authorization, "state"));
        redirect(fmt::format("db-{}://2/token?{}", kAppKey, queryText));
        ASSERT_TRUE(runUntil([&] { return !results.empty(); })) << test.name;
        // Gives a second report the chance to arrive, so that the comparison below can catch it.
        m_driver->settle();
        EXPECT_EQ(results, std::vector<bool> { false }) << test.name;
        EXPECT_EQ(m_service.count("/oauth2/token") - exchangesBefore, test.asksForToken ? 1U : 0U) << test.name;
        EXPECT_FALSE(account().isLoggedIn()) << test.name;
    }
}

TEST_F(DropboxSignIn, ASignInAfterTheApplicationKeyChangedUsesTheNewKey)
{
    // Leaves a sign-in unfinished under the old key, so that the next one shows whether anything
    // of it is reused, both in the client_id and in the redirect scheme.
    startSignIn();
    m_screen->dismiss(false);
    m_driver->settle();
    ServiceSettings::setValue(ServiceSettings::kDropboxAppKey, "n3wkey");
    auto authorization = startSignIn();
    EXPECT_EQ(query(authorization, "client_id"), "n3wkey");
    EXPECT_EQ(query(authorization, "redirect_uri"), "db-n3wkey://2/token");
}

TEST_F(DropboxSignIn, ClosingThePageReportsNothingUntilTheNextSignInReplacesIt)
{
    startSignIn();
    m_screen->dismiss(false);
    m_driver->settle();
    EXPECT_TRUE(results.empty());

    // The second sign-in must work although the first never ended, and the abandoned one must not
    // add a false to the results.
    auto authorization = startSignIn();
    redirect(fmt::format("db-{}://2/token?code=c1&state={}", kAppKey, query(authorization, "state")));
    ASSERT_TRUE(runUntil([&] { return !results.empty(); }));
    EXPECT_EQ(results, std::vector<bool> { true }) << "one report, from the sign-in that finished";
}

TEST_F(DropboxTest, ExportsGoIntoTheFolderInOverwriteModeAndComeBack)
{
    signIn(user());
    user().settings().setValue(platform::Value("/Exports/"), "dropboxSandboxPath");
    EXPECT_EQ(exportData("<html>", "Bookmarks.html"), std::pair(true, std::optional<std::string>()));

    auto requests = m_service.requests();
    // Exactly two requests, in this order: the folder has to exist before the file goes into it.
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[0].target, "/2/files/create_folder_v2");
    EXPECT_EQ(nlohmann::json::parse(requests[0].body)["path"], "/Exports") << "its conflict is ignored";
    EXPECT_EQ(requests[1].target, "/2/files/upload");
    EXPECT_EQ(requests[1].header("Authorization"), "Bearer sl.token");
    // The upload's parameters travel as JSON in a header, because the body is the file's raw
    // content.
    auto argument = nlohmann::json::parse(requests[1].header("Dropbox-API-Arg").value_or(""));
    EXPECT_EQ(argument["path"], "/Exports/Bookmarks.html");
    EXPECT_EQ(argument["mode"], "overwrite");
    EXPECT_EQ(argument["autorename"], false);
    EXPECT_EQ(requests[1].body, "<html>");

    // Header values stay ASCII: the name's other characters travel escaped.
    exportData("x", "Lesezeichen äöü.html");
    auto header = m_service.requests().back().header("Dropbox-API-Arg").value_or("");
    EXPECT_EQ(header.find_first_of("\x80\xff"), std::string::npos);
    EXPECT_EQ(nlohmann::json::parse(header)["path"], "/Exports/Lesezeichen äöü.html");

    // The fake returns the same bytes whatever file is asked for, so the requested path is checked
    // separately below.
    auto [data, errorText] = importData("Settings.plist");
    EXPECT_EQ(data, dataOf("stored file"));
    EXPECT_FALSE(errorText);
    EXPECT_EQ(nlohmann::json::parse(m_service.requests().back().header("Dropbox-API-Arg").value_or(""))["path"],
        "/Exports/Settings.plist");
    // The import must leave no dropboxFile behind in the temporary folder.
    EXPECT_FALSE(std::filesystem::exists(m_root / "tmp" / "dropboxFile"));
}

TEST_F(DropboxTest, FailedTransfersEndFalseWithTheServicesWords)
{
    // Without a token both directions fail with the general text, before a request is made.
    EXPECT_EQ(exportData("x", "a"), std::pair(false, std::optional<std::string>("Dropbox Error")));
    EXPECT_EQ(importData("a"), std::pair(std::optional<platform::Data>(), std::optional<std::string>("Dropbox Error")));
    EXPECT_TRUE(m_service.requests().empty()) << "signed out, nothing is sent";

    signIn(user());
    struct Case {
        const char* name;
        int status;
        std::string_view body;
        bool truncated;
        std::optional<std::string> errorText;
    };
    // The text shown depends on what can be read: the service's error_summary if there is one,
    // otherwise the status number, and for a 200 that is not JSON a note that the answer was
    // unreadable.
    const Case cases[] = {
        { "service error", 409, R"({"error_summary":"path/insufficient_space/"})", false,
            "Dropbox: path/insufficient_space/" },
        { "bare error", 500, "oops", false, "Dropbox: the server answered with status 500." },
        { "not metadata", 200, "<html>", false, "Dropbox: the server's answer could not be read." },
    };
    for (const auto& test : cases) {
        m_service.answer("/2/files/upload", test.status, test.body);
        m_service.answer("/2/files/download", test.status, test.body);
        auto [success, errorText] = exportData("x", "a");
        EXPECT_FALSE(success) << test.name;
        EXPECT_EQ(errorText, test.errorText) << test.name;
        // A 200 with "<html>" fails only as an upload's answer. For a download it is valid
        // content, since a file may hold any bytes, so the import is left out.
        if (test.status != 200) {
            auto [data, importError] = importData("a");
            EXPECT_FALSE(data) << test.name;
            EXPECT_EQ(importError, test.errorText) << test.name;
        }
    }
    // The status is 200, so only the missing bytes can reveal the failure; the four that arrived
    // must not be handed over as the file.
    m_service.answerTruncated("/2/files/download", "part");
    auto [data, errorText] = importData("a");
    EXPECT_FALSE(data) << "a truncated file is no file";
    EXPECT_TRUE(errorText);
}

TEST_F(DropboxTest, AnExpiredTokenIsRefreshedBeforeTheUpload)
{
    // The token still has 30 seconds to live, yet a refresh is expected: the account has to renew
    // some time before the expiry, not only after it.
    storeToken(user(), { "sl.old", "dbid:AA", "r1", platform::Date::now().addingTimeInterval(30) });
    EXPECT_TRUE(exportData("x", "a.txt").first);
    auto requests = m_service.requests();
    ASSERT_EQ(requests.size(), 3U);
    EXPECT_EQ(requests[0].target, "/oauth2/token");
    auto fields = formFields(requests[0].body);
    EXPECT_EQ(fields["grant_type"], "refresh_token");
    EXPECT_EQ(fields["refresh_token"], "r1");
    EXPECT_EQ(fields["client_id"], kAppKey);
    // The upload comes last and must carry the token from the refresh reply, not the one that was
    // stored when the export began.
    EXPECT_EQ(requests[2].header("Authorization"), "Bearer sl.new");
    auto stored = DropboxAccountSecureStorage(user()).accessToken("");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->accessToken, "sl.new");
    EXPECT_EQ(stored->refreshToken, "r1") << "a refresh that names no new refresh token keeps the old one";

    // This time the token has already expired and the service refuses to renew it. The user sees
    // the error_description of that reply rather than its error code.
    storeToken(user(), { "sl.old", "dbid:AA", "r1", platform::Date::now().addingTimeInterval(-1) });
    m_service.answer("/oauth2/token", 400, R"({"error":"invalid_grant","error_description":"refresh token is invalid"})");
    EXPECT_EQ(exportData("x", "a.txt"), std::pair(false, std::optional<std::string>("Dropbox: refresh token is invalid")));
    // The one upload counted is that of the successful export above, so the failed one added none.
    EXPECT_EQ(m_service.count("/2/files/upload"), 1U) << "nothing is uploaded with a dead token";
    // A failed refresh must leave the stored record as it was, here and after the reply without a
    // token below.
    EXPECT_EQ(DropboxAccountSecureStorage(user()).accessToken("")->accessToken, "sl.old");

    // A refresh answered without a token.
    m_service.answer("/oauth2/token", 200, R"({"token_type":"bearer"})");
    EXPECT_EQ(exportData("x", "a.txt"), std::pair(false, std::optional<std::string>("Dropbox: the server's answer could not be read.")));
    EXPECT_EQ(m_service.count("/2/files/upload"), 1U);
    EXPECT_EQ(DropboxAccountSecureStorage(user()).accessToken("")->accessToken, "sl.old");
}

TEST_F(DropboxTest, SigningOutForgetsTheTokenAndRevokesIt)
{
    signIn(user());
    account().logout();
    // Checked without waiting: the token has to be gone from the device as soon as logout returns,
    // whatever becomes of the request to the service.
    EXPECT_FALSE(account().isLoggedIn());
    EXPECT_FALSE(Keychain::shared().userData(user().id()).value_or(platform::Dictionary {}).contains("dropbox"));
    ASSERT_TRUE(runUntil([&] { return !m_service.requests().empty(); }));
    EXPECT_EQ(m_service.requests().back().target, "/2/auth/token/revoke");
    // The revocation carries the token that is no longer stored, so logout has to take it out
    // before it clears the keychain entry.
    EXPECT_EQ(m_service.requests().back().header("Authorization"), "Bearer sl.token");
}

} // namespace
} // namespace vu::test
