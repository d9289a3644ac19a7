/*
 * Runs downloads and script requests against local servers and checks both what the server
 * receives and what the caller gets back. HTTPFetchTest points the shared storage at a temporary
 * folder before a test starts, since fetched files land below it, and its fetch helper blocks
 * until the completion has run. ScriptRequestTest adds an echoing server and a recording tab: a
 * test builds a request, adjusts it, sends it and then compares the tab's answer with the request
 * the server saw. File naming and the building of the script call are also tested directly,
 * without a server.
 */
#include "foundation/net/HTTPFetch.h"
#include "foundation/net/ScriptRequest.h"
#include "foundation/net/ScriptRequestTab.h"
#include "foundation/net/support/CannedHTTPServer.h"
#include "foundation/storage/StorageManager.h"
#include "platform/net/HTTPCookie.h"
#include "platform/net/URLSession.h"
#include "platform/foundation/ScopedEnvironment.h"
#include "platform/net/support/TestCertificates.h"
#include "platform/net/support/TestServers.h"
#include "support/Bytes.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>

namespace vu::test {

namespace {

    platform::URL url(std::string_view text) { return *platform::URL::create(text); }

    // Takes the place of a real tab and keeps the answers in the order they arrive. The body is
    // copied into a string, and a missing body stays distinct from an empty one, which the tests
    // of failed loads depend on.
    class RecordingTab final : public ScriptRequestTab {
    public:
        struct Answer {
            std::string callbackID;
            std::optional<std::string> body;
            int status;
        };
        void sendScriptRequestResult(
            std::string_view callbackID, const std::optional<platform::Data>& body, int status) override
        {
            answers.push_back({ std::string(callbackID),
                body ? std::optional(std::string(body->begin(), body->end())) : std::nullopt, status });
        }
        std::vector<Answer> answers;
    };

    class HTTPFetchTest : public ::testing::Test {
    protected:
        // The storage manager is shared by the whole process, so it is pointed at this test's
        // folder here and reset in the destructor; without the reset it would keep the paths of a
        // finished test. m_root is built before this body runs and destroyed after the
        // destructor's body, so it outlives that use.
        HTTPFetchTest()
        {
            StorageManager::resetShared({ .documents = m_root / "Documents", .temporary = m_root / "tmp" });
        }
        ~HTTPFetchTest() override { StorageManager::resetShared({}); }

        std::filesystem::path internalFolder() const { return m_root / "tmp" / "internal"; }

        // done separates a completion that brought no file from one that has not run yet; an empty
        // file alone could mean either.
        struct Fetched {
            bool done { false };
            std::optional<platform::URL> file;
        };
        // Makes the asynchronous fetch blocking. The completion writes to a local variable by
        // reference, so the function has to wait for it before returning. The wait is checked with
        // EXPECT_TRUE because the ASSERT macros of GoogleTest cannot be used in a function that
        // returns a value.
        Fetched fetch(const std::optional<platform::URL>& address, std::span<const RequestCookie> cookies = {},
            const std::optional<platform::URL>& referer = std::nullopt)
        {
            Fetched fetched;
            fetchURL(
                address, cookies, referer,
                [&](std::optional<platform::URL> file) {
                    fetched = { true, std::move(file) };
                },
                *m_session);
            EXPECT_TRUE(runUntil([&] { return fetched.done; }));
            return fetched;
        }

        TemporaryFolder m_root;
        std::shared_ptr<platform::URLSession> m_session { platform::URLSession::create(
            platform::URLSessionConfiguration::ephemeral()) };
    };

    class ScriptRequestTest : public HTTPFetchTest {
    protected:
        // Except for /missing, the server sends the request body back behind "echo:", so a test
        // can tell from the answer alone which body went out.
        ScriptRequestTest()
            : m_server([](const ReceivedRequest& request) -> std::optional<std::string> {
                if (request.target == "/missing")
                    return CannedHTTPServer::response(404, "<h1>gone</h1>");
                return CannedHTTPServer::response(200, "echo:" + request.body);
            })
        {
        }

        // Fills in what a request needs to be sent and answered: an address, a callback ID and a
        // script world that is served. Tests take away or change one of these to see its effect,
        // and add cookies, referer or page address themselves.
        ScriptRequest request(std::string_view path, std::string method = "GET")
        {
            ScriptRequest script;
            script.url = url(m_server.url(path));
            script.method = std::move(method);
            script.callbackID = "done";
            script.world = platform::ContentWorld::defaultClient();
            return script;
        }

        // Performs the request and waits for the tab's answer.
        RecordingTab::Answer answered(ScriptRequest script)
        {
            // The count is taken before the request starts, because an answer can arrive during
            // the call itself, as it does for a get request without an address. Waiting for a
            // higher count also lets a test call this several times on one tab without taking an
            // older answer for the new one.
            auto before = m_tab->answers.size();
            performScriptPostRequest(std::move(script), *m_session, m_tab);
            EXPECT_TRUE(runUntil([&] { return m_tab->answers.size() > before; }));
            // If the first wait fails there is no answer, and back() on an empty vector is
            // undefined. The empty answer has status 0 and no body, so the test's own checks fail
            // instead.
            return m_tab->answers.empty() ? RecordingTab::Answer {} : m_tab->answers.back();
        }

        // Returns the first request with this target. Tests that look up several requests
        // therefore give each its own path.
        std::optional<ReceivedRequest> received(std::string_view target) const
        {
            for (auto& request : m_server.requests()) {
                if (request.target == target)
                    return request;
            }
            return std::nullopt;
        }

        CannedHTTPServer m_server;
        std::shared_ptr<RecordingTab> m_tab { std::make_shared<RecordingTab>() };
    };

} // namespace

TEST_F(HTTPFetchTest, SavesASuccessfulBodyUnderTheNameTheServerSuggests)
{
    // The suggested name is ../r.pdf. Its slash becomes an underscore and so does its first dot,
    // which gives _._r.pdf directly in the internal folder and not a file one level up.
    CannedHTTPServer server([](const ReceivedRequest&) -> std::optional<std::string> {
        return CannedHTTPServer::response(
            200, "%PDF-1.7", { { "Content-Disposition", "attachment; filename=\"../r.pdf\"" } });
    });
    std::vector<RequestCookie> cookies { { "mine", "1", "127.0.0.1", "/", false, std::nullopt },
        { "theirs", "2", "example.com", "/", false, std::nullopt } };

    auto fetched = fetch(url(server.url("/download?id=7")), cookies, url("https://127.0.0.1/page"));

    ASSERT_TRUE(fetched.file);
    auto file = std::filesystem::path(fetched.file->path());
    EXPECT_EQ(file.parent_path(), internalFolder());
    // The name went through the file-name rules: no separators, no hidden file.
    EXPECT_EQ(file.filename(), "_._r.pdf");
    EXPECT_EQ(readFile(file), "%PDF-1.7");

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].header("Referer"), "https://127.0.0.1/page");
    EXPECT_EQ(requests[0].headerValues("Cookie"), std::vector<std::string> { "mine=1" });
}

TEST_F(HTTPFetchTest, FileNameComesFromTheServerThenTheAddress)
{
    struct Case {
        std::optional<std::string> suggested;
        std::optional<std::string> address;
        std::string name;
    };
    // A name from the address is its last path component, percent-decoded and without the query,
    // so pic%20one.png?size=2 gives pic one.png. Only the first dot is replaced: .. becomes _.,
    // which is neither hidden nor a step to the parent folder. With no usable name on either side
    // the result is file.
    const Case cases[] = {
        { "report.pdf", "http://host/ignored.txt", "report.pdf" },
        { std::nullopt, "http://host/dir/pic%20one.png?size=2", "pic one.png" },
        { std::nullopt, "http://host", "file" },
        { std::nullopt, "http://host/", "file" },
        { std::nullopt, std::nullopt, "file" },
        // A suggestion that leaves nothing once made safe falls back to the address.
        { "///", "http://host/x.txt", "x.txt" },
        { "..", std::nullopt, "_." },
        { ".", std::nullopt, "_" },
        { std::nullopt, "http://host/a/..", "_." },
    };
    for (const auto& [suggested, address, name] : cases) {
        auto requested = address ? platform::URL::create(*address) : std::nullopt;
        EXPECT_EQ(fetchedFileName(suggested, requested), name)
            << suggested.value_or("-") << " " << address.value_or("-");
    }
}

TEST_F(HTTPFetchTest, AnErrorAnswerOrAFailedLoadGivesNoFile)
{
    // The 404 comes with a body, so the test shows that an error page is not saved under the name
    // of the file that was asked for.
    CannedHTTPServer server([](const ReceivedRequest&) -> std::optional<std::string> {
        return CannedHTTPServer::response(404, "<h1>not here</h1>", { { "Content-Type", "text/html" } });
    });
    EXPECT_FALSE(fetch(url(server.url("/missing.pdf"))).file);
    EXPECT_FALSE(std::filesystem::exists(internalFolder() / "missing.pdf"));

    // Nothing listens on port 1.
    EXPECT_FALSE(fetch(url("http://127.0.0.1:1/x.txt")).file);

    // Calls fetchURL directly, because without an address the completion has to run before
    // fetchURL returns. The fetch helper would wait and hide a late completion.
    bool done = false;
    fetchURL(
        std::nullopt, {}, std::nullopt,
        [&](std::optional<platform::URL> file) {
            done = true;
            EXPECT_FALSE(file);
        },
        *m_session);
    EXPECT_TRUE(done);
}

// What this fetch brings is installed (a module, a filter list): an https link whose server sends
// it on to plain http gives nothing, while the person would have been told the link's host.
TEST_F(HTTPFetchTest, AnHttpsFetchRedirectedToHttpGivesNoFile)
{
    std::filesystem::create_directories(m_root / "certificates");
    TestCertificates certificates(m_root / "certificates");
    ScopedEnvironment environment;
    // The client has to accept the test certificates, or the https fetch would already fail in the
    // handshake and the test would pass without reaching the redirect. The successful fetch at the
    // end rules that out.
    environment.set("SSL_CERT_FILE", certificates.caFile.string());
    // Atomic because the handler counts on a server thread while the test reads the value on its
    // own.
    std::atomic<int> plainRequests { 0 };
    TestHTTPServer plain;
    plain.server().Get("/Greeter.vantumodule", [&](const httplib::Request&, httplib::Response& response) {
        ++plainRequests;
        response.set_content("window.changed = true;", "application/octet-stream");
    });
    plain.start();
    // Declared after plain and so destroyed before it, since the redirect handler below holds a
    // reference to plain.
    TestHTTPServer secure(certificates.serverCertificateFile, certificates.serverKeyFile);
    secure.server().Get("/Greeter.vantumodule", [&](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(plain.url("/Greeter.vantumodule"), 302);
    });
    secure.server().Get("/Other.vantumodule", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("window.greeted = true;", "application/octet-stream");
    });
    secure.start();

    EXPECT_FALSE(fetch(url(secure.url("/Greeter.vantumodule"))).file);
    // No request at all may reach the plain server: the redirect is refused before it is followed,
    // not fetched first and thrown away afterwards.
    EXPECT_EQ(plainRequests, 0);
    EXPECT_FALSE(std::filesystem::exists(internalFolder() / "Greeter.vantumodule"));
    // Over https all the way the file comes.
    EXPECT_TRUE(fetch(url(secure.url("/Other.vantumodule"))).file);
}

TEST_F(HTTPFetchTest, ABodyThatCannotBeWrittenGivesNoFile)
{
    // Starts out with an address, so an empty result can only come from the completion. It is set
    // again before the second save for the same reason, and it is read right after the call, so
    // the completion must run before saveFetchedData returns.
    std::optional<platform::URL> result = url("http://unset");
    auto save = [&] {
        saveFetchedData(
            bytes("data"), "taken.txt", std::nullopt, [&](std::optional<platform::URL> file) { result = file; });
    };

    // A folder with content stands where the file would go. The write has to fail, and it must not
    // clear the folder away to make room.
    std::filesystem::create_directories(internalFolder() / "taken.txt" / "inside");
    save();
    EXPECT_FALSE(result);
    EXPECT_TRUE(std::filesystem::is_directory(internalFolder() / "taken.txt" / "inside"));

    // Now no temporary folder is set, so there is no internal folder to save into.
    StorageManager::resetShared({ .documents = m_root / "Documents" });
    result = url("http://unset");
    save();
    EXPECT_FALSE(result);
}

TEST(ScriptRequestResult, TheBodyCannotLeaveItsStringLiteral)
{
    struct Case {
        std::optional<std::string> body;
        std::string script;
    };
    // The expected scripts are raw literals, so each backslash shown is really part of the script.
    // In the third row both quotes of the body come out as \", which keeps alert(1) inside the
    // string. U+2028 and U+2029 are escaped because older JavaScript engines treat them as line
    // ends, which would break the literal. A missing body still makes the call, with an empty
    // string.
    const Case cases[] = {
        { "plain", R"(done(200, "plain"))" },
        { std::nullopt, R"(done(200, ""))" },
        { "\"); alert(1); (\"", R"(done(200, "\"); alert(1); (\""))" },
        { "a\\\"b", R"(done(200, "a\\\"b"))" },
        { "line\nbreak\r\ttab\x01", R"(done(200, "line\nbreak\r\ttab\u0001"))" },
        { "sep\xE2\x80\xA8par\xE2\x80\xA9", R"(done(200, "sep\u2028par\u2029"))" },
        { "Grüße", R"(done(200, "Grüße"))" },
        // Bytes that are not UTF-8 read as no text.
        { "\xFF\xFE", R"(done(200, ""))" },
    };
    for (const auto& [body, script] : cases) {
        auto data = body ? std::optional(bytes(*body)) : std::nullopt;
        EXPECT_EQ(scriptRequestResultCall("done", data, 200), script);
    }
}

TEST_F(ScriptRequestTest, SendsHeaderLinesAndDecodesOnlyJSONBodies)
{
    auto json = request("/json", "POST");
    // This is [1,2] percent-encoded: 11 bytes that decode to 5. The same text is sent again below
    // as text/plain and must then arrive undecoded.
    json.body = "%5B1%2C2%5D";
    // A line is split at its first equals sign, so Accept keeps q=0.9 in its value. The carriage
    // return after yes is dropped, a name with a space is left out, and the Referer line loses to
    // the request's own referer field.
    json.headerText = "Content-Type=application/json\nAccept=text/html;q=0.9\nno separator\nBad Name=1\n"
                      "X-Trimmed=yes\r\nReferer=https://spoofed.example/";
    json.referer = url("https://127.0.0.1/page");
    auto answer = answered(std::move(json));
    EXPECT_EQ(answer.callbackID, "done");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "echo:[1,2]");

    auto sent = received("/json");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->method, "POST");
    EXPECT_EQ(sent->body, "[1,2]");
    EXPECT_EQ(sent->header("Accept"), "text/html;q=0.9");
    EXPECT_EQ(sent->header("X-Trimmed"), "yes");
    EXPECT_EQ(sent->headerValues("Referer"), std::vector<std::string> { "https://127.0.0.1/page" });
    EXPECT_FALSE(sent->header("Bad Name"));

    // The last Content-Type line decides.
    auto text = request("/text", "POST");
    text.body = "%5B1%2C2%5D";
    text.headerText = "Content-Type=application/json\nContent-Type=text/plain";
    EXPECT_EQ(answered(std::move(text)).body, "echo:%5B1%2C2%5D");

    // A body that does not decode goes as it is.
    auto broken = request("/broken", "POST");
    // No two hex digits follow the percent sign, so decoding fails even though the type is JSON.
    broken.body = "100%";
    broken.headerText = "Content-Type=application/json";
    EXPECT_EQ(answered(std::move(broken)).body, "echo:100%");
}

TEST_F(ScriptRequestTest, AnswersWithTheStatusAndBodyOr404WithoutAnHTTPAnswer)
{
    auto missing = answered(request("/missing"));
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, "<h1>gone</h1>");

    // A load that fails is also reported as 404, but without a body. That is how it differs from
    // the answer above, which carries the server's own error page.
    auto unreachable = request("/");
    unreachable.url = url("http://127.0.0.1:1/");
    auto failed = answered(std::move(unreachable));
    EXPECT_EQ(failed.status, 404);
    EXPECT_EQ(failed.body, std::nullopt);

    // Without an address the answer comes at once.
    auto noAddress = request("/");
    noAddress.url.reset();
    // Called directly and not through answered, because the answer must be there when the call
    // returns. It is the third one on this tab, after the missing page and the unreachable server.
    performScriptGetRequest(std::move(noAddress), *m_session, m_tab);
    ASSERT_EQ(m_tab->answers.size(), 3u);
    EXPECT_EQ(m_tab->answers.back().status, 404);
    EXPECT_EQ(m_tab->answers.back().body, std::nullopt);
}

TEST_F(ScriptRequestTest, DropsTheAnswerWithoutACallbackOrATab)
{
    auto noCallback = request("/no-callback");
    noCallback.callbackID.reset();
    performScriptGetRequest(std::move(noCallback), *m_session, m_tab);

    // The test is the only owner of this tab. A request that held on to it would keep it alive
    // past the reset, which the weak pointer reveals at the end.
    auto gone = std::make_shared<RecordingTab>();
    performScriptGetRequest(request("/gone"), *m_session, gone);
    std::weak_ptr<RecordingTab> watch = gone;
    gone.reset();

    // Both requests still reach the server; it is only their answers that are dropped.
    EXPECT_TRUE(runUntil([&] { return m_server.requests().size() == 2; }));
    // One more full round trip gives an unwanted answer the chance to show up in the count before
    // it is checked.
    answered(request("/last"));
    EXPECT_EQ(m_tab->answers.size(), 1u);
    EXPECT_TRUE(watch.expired());
}

TEST_F(ScriptRequestTest, ServesOnlyTheAppsOwnScriptWorlds)
{
    auto page = request("/from-page");
    page.world = platform::ContentWorld::page();
    // No answer will come for this world, so waiting for one as answered does would fail. Going
    // first, the request has the two later round trips in which to show up if it were let through.
    performScriptGetRequest(std::move(page), *m_session, m_tab);

    auto module = request("/from-module");
    module.world = platform::ContentWorld::world("modules");
    EXPECT_EQ(answered(std::move(module)).status, 200);
    EXPECT_EQ(answered(request("/from-app")).status, 200);

    EXPECT_FALSE(received("/from-page"));
    // One answer for the module world and one for the app's own; the page got none, not even an
    // error status.
    EXPECT_EQ(m_tab->answers.size(), 2u);
}

TEST_F(ScriptRequestTest, CookiesGoOnlyToThePagesSite)
{
    m_session->configuration().httpCookieStorage()->setCookie(
        *platform::HTTPCookie::fromSetCookieHeader("stored=1", url(m_server.url("/"))));
    std::vector<RequestCookie> cookies { { "given", "2", "127.0.0.1", "/", false, std::nullopt } };

    // The session adds its stored cookies unless the request brings its own.
    for (auto [path, given, expected] :
        { std::tuple { "/same-site-stored", false, "stored=1" }, std::tuple { "/same-site-given", true, "given=2" } }) {
        auto sameSite = request(path);
        if (given)
            sameSite.cookies = cookies;
        // The page address has no port while the test server has its own, so the two count as one
        // site by host.
        sameSite.pageURL = url("https://127.0.0.1/page");
        answered(std::move(sameSite));
        auto sent = received(path);
        ASSERT_TRUE(sent);
        // Compares the whole list of Cookie headers, so given=2 also means that stored=1 was not
        // merged in.
        EXPECT_EQ(sent->headerValues("Cookie"), std::vector<std::string> { expected }) << path;
    }

    // A request without a page address is treated like one from another site. Neither the given
    // cookies nor the stored one may go out.
    for (std::optional<platform::URL> pageURL :
        { std::optional(url("https://example.com/")), std::optional<platform::URL>() }) {
        auto crossSite = request("/cross-site");
        crossSite.cookies = cookies;
        crossSite.pageURL = pageURL;
        answered(std::move(crossSite));
    }
    // Both requests of the loop share one target, so the full list is searched; received would
    // return only the first of them.
    for (auto& request : m_server.requests()) {
        if (request.target == "/cross-site") {
            EXPECT_TRUE(request.headerValues("Cookie").empty());
        }
    }
}

} // namespace vu::test
