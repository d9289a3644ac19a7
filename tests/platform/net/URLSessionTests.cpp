/*
 * Runs URLSession against local servers and stalled name lookups, and checks what its tasks
 * deliver to a completion handler or a delegate. Simple loads go through load(), which starts a
 * data task, waits for its completion and returns a Result that text() and statusOf() turn into
 * comparable values. Tests that must act in the middle of a load start the task themselves and
 * wait with runUntil for a visible state, such as an accepted connection or a started lookup,
 * before they cancel, release or move the clock. Routes are registered before a server starts, and
 * a configuration is filled in before its session is created. The User-Agent provider is set on
 * the class and not on a session, so the test that installs it also removes it.
 */
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/NetworkThread.h"
#include "platform/net/URLError.h"
#include "platform/net/URLSession.h"
#include "platform/runloop/ManualClock.h"
#include "platform/runloop/ProcessThreads.h"
#include "platform/runloop/RunLoop.h"
#include "support/RecordingDelegate.h"
#include "support/StalledNameLookups.h"
#include "platform/foundation/ScopedEnvironment.h"
#include "support/TemporaryFolder.h"
#include "support/TestCertificates.h"
#include "support/TestServers.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>

#include <unistd.h>

using namespace platform;
using vu::test::RawServer;
using vu::test::RecordingDelegate;
using vu::test::runUntil;
using vu::test::TestHTTPServer;

namespace {

URLRequest request(const std::string& address)
{
    return URLRequest(URL::create(address).value());
}

std::string text(const std::optional<Data>& data)
{
    return data ? std::string(data->begin(), data->end()) : std::string("<none>");
}

// Holds what one completion handler was given. The flag is needed beside the optionals because a
// waiting test cannot know beforehand whether the body or the error will be filled.
struct Result {
    bool done { false };
    std::optional<Data> body;
    std::shared_ptr<const URLResponse> response;
    std::optional<Error> error;
};

// Makes an asynchronous load look like a plain call. The completion writes to the local result by
// reference and sets done in the same assignment as the values, so once done is true the rest can
// be read. The request is taken by value, which lets a caller send the same one twice, as the
// redirect test does with its POST.
Result load(URLSession& session, URLRequest loadRequest)
{
    Result result;
    session.dataTask(std::move(loadRequest), [&](std::optional<Data> body, std::shared_ptr<const URLResponse> response, std::optional<Error> error) {
        result = { true, std::move(body), std::move(response), std::move(error) };
    })->resume();
    EXPECT_TRUE(runUntil([&] { return result.done; }));
    return result;
}

// Gives 0 when there is no response or it is not an HTTP one. No HTTP status is 0, so a comparison
// with an expected status fails instead of reading through a null pointer.
int statusOf(const Result& result)
{
    return result.response && result.response->httpResponse() ? result.response->httpResponse()->statusCode() : 0;
}

} // namespace

TEST(URLSession, LoadsAResponseWithItsStatusTypeAndBody)
{
    TestHTTPServer server;
    server.server().Get("/hello", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("Grüße", "text/plain; charset=UTF-8");
    });
    server.server().Get("/missing", [](const httplib::Request&, httplib::Response& response) {
        response.status = 404;
        response.set_content("<h1>not here</h1>", "text/html");
    });
    server.server().Get("/broken", [](const httplib::Request&, httplib::Response& response) {
        response.status = 503;
        response.set_content("later", "text/plain");
    });
    server.start();
    auto session = URLSession::create(URLSessionConfiguration::ephemeral());

    auto hello = load(*session, request(server.url("/hello")));
    EXPECT_FALSE(hello.error);
    EXPECT_EQ(text(hello.body), "Grüße");
    EXPECT_EQ(statusOf(hello), 200);
    // The Content-Type field is taken apart: the type comes without its charset parameter, and the
    // charset is reported in lower case although the server wrote UTF-8.
    EXPECT_EQ(hello.response->mimeType(), "text/plain");
    EXPECT_EQ(hello.response->textEncodingName(), "utf-8");
    // The length counts bytes, not letters: ü and ß take two bytes each in UTF-8, so the five
    // letters make 1 + 1 + 2 + 2 + 1 = 7.
    EXPECT_EQ(hello.response->expectedContentLength(), 7);

    // Error statuses are answers, not failures.
    for (auto [path, status, body] : { std::tuple { "/missing", 404, "<h1>not here</h1>" }, std::tuple { "/broken", 503, "later" } }) {
        auto result = load(*session, request(server.url(path)));
        EXPECT_FALSE(result.error) << path;
        EXPECT_EQ(statusOf(result), status) << path;
        EXPECT_EQ(text(result.body), body) << path;
    }

    // The test counts on nothing listening at port 1 of the loopback address, so the connection is
    // refused. No server has answered, hence an error and no body, unlike the 404 and 503 above.
    auto refused = load(*session, request("http://127.0.0.1:1/"));
    ASSERT_TRUE(refused.error);
    EXPECT_TRUE(isURLError(*refused.error, URLErrorCode::CannotConnectToHost)) << refused.error->message;
    EXPECT_FALSE(refused.body);
}

TEST(URLSession, FollowsRedirectsAsTheDelegateDecides)
{
    TestHTTPServer server;
    server.server().Post("/form", [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/landing", 303); });
    server.server().Get("/landing", [](const httplib::Request& incoming, httplib::Response& response) {
        response.set_content(incoming.method + " landing", "text/plain");
    });
    server.server().Get("/loop", [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/loop", 302); });
    server.start();
    auto delegate = std::make_shared<RecordingDelegate>();
    auto session = URLSession::create(URLSessionConfiguration::ephemeral(), delegate);

    auto post = request(server.url("/form"));
    post.setHTTPMethod("POST");
    post.setHTTPBody(Data { 'a', '=', '1' });
    auto followed = load(*session, post);
    // A 303 turns the POST into a GET at the next address. The landing route echoes the method it
    // saw, and it is registered for GET alone, so this text proves the change. The response's URL
    // is then the last hop's, not the one first asked for.
    EXPECT_EQ(text(followed.body), "GET landing");
    EXPECT_EQ(followed.response->url().absoluteString(), server.url("/landing"));
    EXPECT_EQ(delegate->redirectStatuses, std::vector<int> { 303 });

    // An empty optional from the delegate declines the hop. The redirect answer itself then
    // becomes the result, so the load ends with status 303 and without an error.
    delegate->onRedirect = [](const HTTPURLResponse&, URLRequest) { return std::nullopt; };
    auto refused = load(*session, post);
    EXPECT_FALSE(refused.error);
    EXPECT_EQ(statusOf(refused), 303);

    // With the handler cleared, redirects are followed again, as in the first load. The route
    // points at itself, so nothing but a limit on the number of hops can end this load.
    delegate->onRedirect = nullptr;
    auto loop = load(*session, request(server.url("/loop")));
    ASSERT_TRUE(loop.error);
    EXPECT_TRUE(isURLError(*loop.error, URLErrorCode::HTTPTooManyRedirects));
}

// Code or rules to install must arrive as encrypted as their first address promised: a request
// that says so fails at a hop from https to http, and follows every other hop.
TEST(URLSession, ARequestThatRefusesInsecureRedirectsFailsOnlyOnADowngrade)
{
    vu::test::TemporaryFolder folder;
    vu::test::TestCertificates certificates(folder.path());
    vu::test::ScopedEnvironment environment;
    // The secure server's certificate is issued for the test, so TLS has to be told which
    // authority file to accept. The variable is set before the session exists and before the first
    // https load.
    environment.set("SSL_CERT_FILE", certificates.caFile.string());
    // Atomic because the server runs its handlers on threads of its own while the test resets and
    // reads the count.
    std::atomic<int> plainRequests { 0 };
    TestHTTPServer plain;
    plain.server().Get("/module", [&](const httplib::Request&, httplib::Response& response) {
        ++plainRequests;
        response.set_content("unencrypted code", "text/plain");
    });
    plain.server().Get("/hop", [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/module", 302); });
    plain.start();
    // The plain server is declared and started first: the handler of /down asks it for its
    // address, and reverse destruction keeps it alive until the secure server is gone.
    TestHTTPServer secure(certificates.serverCertificateFile, certificates.serverKeyFile);
    secure.server().Get("/down", [&](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(plain.url("/module"), 302);
    });
    secure.server().Get("/across", [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/module", 301); });
    secure.server().Get("/module", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("encrypted code", "text/plain");
    });
    secure.start();
    auto session = URLSession::create(URLSessionConfiguration::ephemeral());

    struct Case {
        std::string address;
        bool refuses;
        std::optional<std::string> body;
    };
    // The two /down cases differ in the flag alone: refusing ends without a body, following brings
    // the plain server's text. The other two refuse as well but still succeed, since /across stays
    // on https and /hop starts on http, so neither loses encryption on the way.
    for (const auto& [address, refuses, body] : {
             Case { secure.url("/down"), true, std::nullopt },
             Case { secure.url("/down"), false, "unencrypted code" },
             Case { secure.url("/across"), true, "encrypted code" },
             Case { plain.url("/hop"), true, "unencrypted code" },
         }) {
        SCOPED_TRACE(address + (refuses ? " refusing" : " following"));
        // The second and fourth cases do reach the plain module, so the count starts afresh for
        // each case and a refusal is judged by its own requests.
        plainRequests = 0;
        auto loadRequest = request(address);
        loadRequest.setRefusesInsecureRedirects(refuses);
        auto result = load(*session, loadRequest);
        if (!body) {
            // Stops here if the load succeeded, because the next line reads the error.
            ASSERT_TRUE(result.error);
            EXPECT_TRUE(isURLError(*result.error, URLErrorCode::SecureConnectionFailed)) << result.error->message;
            EXPECT_FALSE(result.body);
            EXPECT_EQ(plainRequests, 0) << "the http address is never asked";
        } else {
            EXPECT_FALSE(result.error);
            EXPECT_EQ(text(result.body), *body);
        }
    }
}

TEST(URLSession, StreamsAnUploadFromAFileAndReportsWhatWasSent)
{
    vu::test::TemporaryFolder folder;
    // 3 MiB and 17 bytes make 3145745 bytes. The odd length is no multiple of any even block size,
    // so a last piece that is cut off or padded would show in the size the server reports.
    std::string contents(3 * 1024 * 1024 + 17, 'x');
    ASSERT_TRUE(vu::test::writeFile(folder / "upload.bin", contents));
    TestHTTPServer server;
    server.server().Put("/file", [](const httplib::Request& incoming, httplib::Response& response) {
        response.status = 201;
        response.set_content(std::to_string(incoming.body.size()) + " " + incoming.get_header_value("Content-Type"), "text/plain");
    });
    server.start();
    auto delegate = std::make_shared<RecordingDelegate>();
    auto session = URLSession::create(URLSessionConfiguration::ephemeral(), delegate);

    auto put = request(server.url("/file"));
    put.setHTTPMethod("PUT");
    put.setValue("application/octet-stream", "Content-Type");
    // Without a completion handler the outcome goes to the session's delegate, which also hears
    // the progress of the upload.
    auto task = session->uploadTask(put, folder / "upload.bin");
    task->resume();
    ASSERT_TRUE(runUntil([&] { return delegate->completed; }));
    EXPECT_FALSE(delegate->error);
    // The server answers with the size it received and the type it was told, here "3145745
    // application/octet-stream", which checks the bytes on the wire apart from the session's own
    // count in the next line.
    EXPECT_EQ(delegate->body, std::to_string(contents.size()) + " application/octet-stream");
    EXPECT_EQ(delegate->lastTotalSent, static_cast<std::int64_t>(contents.size()));

    Result result;
    // A task can be made for a file that is not there. The failure arrives through the completion
    // after resume, like that of any other load, so callers need one place to handle it.
    auto failing = session->uploadTask(put, folder / "missing.bin", [&](std::optional<Data> body, auto response, std::optional<Error> error) {
        result = { true, body, response, error };
    });
    failing->resume();
    ASSERT_TRUE(runUntil([&] { return result.done; }));
    ASSERT_TRUE(result.error);
    EXPECT_TRUE(isURLError(*result.error, URLErrorCode::FileDoesNotExist));
}

TEST(URLSession, SendsAndStoresCookiesWhereRFC6265AllowsThem)
{
    TestHTTPServer server;
    // Registered before the catch-all below, whose pattern matches /login too: httplib takes the
    // first route that fits, so in the other order no cookie would be set.
    server.server().Get("/login", [](const httplib::Request&, httplib::Response& response) {
        response.set_header("Set-Cookie", "session=abc; Path=/app; HttpOnly");
        // set_header adds a second Set-Cookie field instead of replacing the first, so both
        // cookies are offered in one answer.
        response.set_header("Set-Cookie", "other=1; Domain=example.org");
        response.set_content("ok", "text/plain");
    });
    server.server().Get(R"(/.*)", [](const httplib::Request& incoming, httplib::Response& response) {
        response.set_content(incoming.get_header_value("Cookie"), "text/plain");
    });
    server.start();
    auto configuration = URLSessionConfiguration::ephemeral();
    // The storage is taken from the configuration before the session is created from it. The two
    // share it, so the test can see what the session has stored.
    auto cookies = configuration.httpCookieStorage();
    auto session = URLSession::create(configuration);

    load(*session, request(server.url("/login")));
    ASSERT_EQ(cookies->cookies().size(), 1u) << "a cookie for another domain is refused";
    // The cookie's path /app covers /app/page but not /elsewhere. HttpOnly hides a cookie from
    // scripts and has no effect on sending it, so the first request carries session=abc and the
    // second no cookie.
    EXPECT_EQ(text(load(*session, request(server.url("/app/page"))).body), "session=abc");
    EXPECT_EQ(text(load(*session, request(server.url("/elsewhere"))).body), "");

    auto withoutCookies = request(server.url("/app/page"));
    // Same address as the one that carried the cookie, so the empty echo can come from this switch
    // alone.
    withoutCookies.setHTTPShouldHandleCookies(false);
    EXPECT_EQ(text(load(*session, withoutCookies).body), "");
}

TEST(URLSession, EndsBadAnswersWithAClearError)
{
    struct Case {
        const char* name;
        std::string answer;
        URLErrorCode expected;
    };
    // The first answer fails because its status line cannot be parsed. The others end before they
    // are complete: 9 of 1000 promised bytes, a chunk size "zz" that is not hexadecimal after a
    // good chunk of 5, and a connection that brings nothing. These three count as a lost
    // connection, not as a bad response.
    const std::vector<Case> cases {
        { "malformed status line", "HTPP/1.1 two hundred\r\n\r\nbody", URLErrorCode::BadServerResponse },
        { "lying Content-Length", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nonly this", URLErrorCode::NetworkConnectionLost },
        { "broken chunked body", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\nzz\r\nmore", URLErrorCode::NetworkConnectionLost },
        { "no answer at all", "", URLErrorCode::NetworkConnectionLost },
    };
    vu::test::TemporaryFolder folder;
    auto configuration = URLSessionConfiguration::ephemeral();
    configuration.setDownloadsFolder(folder.path());
    auto session = URLSession::create(configuration);
    for (const auto& test : cases) {
        RawServer server([&](RawServer::Connection& connection, int) { connection.send(test.answer); });
        auto result = load(*session, request(server.url("/")));
        ASSERT_TRUE(result.error) << test.name;
        EXPECT_EQ(result.error->code, static_cast<int>(test.expected)) << test.name << ": " << result.error->message;
        // Bytes that did arrive, such as "only this", are not handed over as if they were the
        // whole body.
        EXPECT_FALSE(result.body) << test.name;

        bool done = false;
        std::optional<Error> downloadError;
        // The same answer is fetched again as a download, which writes to the folder set above. It
        // must report an error and no location; which error it is stays open here.
        session->downloadTask(request(server.url("/")), [&](auto location, auto, std::optional<Error> error) {
            done = true;
            downloadError = error;
            EXPECT_FALSE(location);
        })->resume();
        ASSERT_TRUE(runUntil([&] { return done; })) << test.name;
        EXPECT_TRUE(downloadError) << test.name;
    }
    // No partial file is left behind for a download that cannot be resumed.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        EXPECT_TRUE(false) << "left behind: " << entry.path();
}

TEST(URLSession, TimesOutAfterTheRequestIdlesForItsTimeout)
{
    // Sends half of the promised six bytes and then waits, so the test decides when the rest
    // follows and how far the clock has moved by then.
    RawServer slow([&](RawServer::Connection& connection, int) {
        connection.send("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nabc");
        slow.waitForRelease();
        connection.send("def");
    });
    // Time moves only when the test advances this clock, so a timeout of five seconds is checked
    // to a fraction of a second without waiting for it.
    ManualClock clock;
    auto delegate = std::make_shared<RecordingDelegate>();
    auto session = URLSession::create(URLSessionConfiguration::ephemeral(), delegate);

    RawServer hanging([&](RawServer::Connection&, int) { hanging.waitForRelease(); });
    auto hangingRequest = request(hanging.url("/"));
    hangingRequest.setTimeoutInterval(5);
    auto task = session->dataTask(hangingRequest);
    task->resume();
    // The clock may move only once the server has the connection; earlier, the advance could pass
    // before the load had begun to idle.
    ASSERT_TRUE(runUntil([&] { return hanging.connectionCount() == 1; }));
    // 4.9 seconds of silence are still within the limit of 5; the further 0.2 make 5.1 and end the
    // load.
    clock.advance(RunLoop::Duration(4.9));
    EXPECT_FALSE(delegate->completed);
    clock.advance(RunLoop::Duration(0.2));
    // Delivered once the network thread has let go of the load.
    ASSERT_TRUE(runUntil([&] { return delegate->completed; }));
    ASSERT_TRUE(delegate->error);
    EXPECT_TRUE(isURLError(*delegate->error, URLErrorCode::TimedOut));

    // Bytes that keep arriving keep the load alive past its timeout.
    delegate->completed = false;
    auto slowRequest = request(slow.url("/"));
    slowRequest.setTimeoutInterval(5);
    session->dataTask(slowRequest)->resume();
    // Waits until the first three bytes are delivered, so that the silence measured from here
    // starts after them.
    ASSERT_TRUE(runUntil([&] { return delegate->body == "abc"; }));
    // The silence lasts 4 seconds, less than the limit of 5, before "def" arrives. The clock then
    // moves another 4, to 8 in all, beyond the timeout counted from the start, and the load still
    // has no error.
    clock.advance(RunLoop::Duration(4));
    slow.release();
    ASSERT_TRUE(runUntil([&] { return delegate->completed; }));
    clock.advance(RunLoop::Duration(4));
    EXPECT_FALSE(delegate->error);
    EXPECT_EQ(delegate->body, "abcdef");
}

TEST(URLSession, ARequestThatNamesNoUserAgentCarriesTheProvidersOneForItsAddress)
{
    TestHTTPServer server;
    server.server().Get("/agent", [](const httplib::Request& incoming, httplib::Response& response) {
        response.set_content(incoming.has_header("User-Agent") ? incoming.get_header_value("User-Agent") : "<none>", "text/plain");
    });
    server.server().Get("/moved", [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/agent?moved", 302); });
    server.start();
    auto plain = URLSession::create(URLSessionConfiguration::ephemeral());

    EXPECT_EQ(text(load(*plain, request(server.url("/agent"))).body), "<none>");

    std::vector<std::string> asked;
    // The provider belongs to the class, so it reaches the session created before it was set. It
    // picks its answer by the query of the address, which lets the test see which address it was
    // asked about. An empty string means that no field is sent, as the load with ?silent shows.
    URLSession::setUserAgentProvider([&](const URL& address) -> std::optional<std::string> {
        asked.push_back(address.absoluteString());
        if (address.query() == "silent")
            return std::string();
        return address.query() == "moved" ? "Agent/2" : "Agent/1";
    });
    EXPECT_EQ(text(load(*plain, request(server.url("/agent"))).body), "Agent/1");
    // Each hop asks again with the address it goes to.
    EXPECT_EQ(text(load(*plain, request(server.url("/moved"))).body), "Agent/2");
    // Compared before the later loads add to the list. The redirected load accounts for two
    // entries, /moved and then /agent?moved.
    EXPECT_EQ(asked, (std::vector<std::string> { server.url("/agent"), server.url("/moved"), server.url("/agent?moved") }));
    EXPECT_EQ(text(load(*plain, request(server.url("/agent?silent"))).body), "<none>");

    // A request's own field, and its session's, win.
    auto own = request(server.url("/agent"));
    own.setValue("Own/1", "User-Agent");
    EXPECT_EQ(text(load(*plain, own).body), "Own/1");
    auto configuration = URLSessionConfiguration::ephemeral();
    HTTPHeaderFields fields;
    // Written in lower case on purpose of the comparison: field names ignore case, so this must
    // count as the session's User-Agent and keep the provider's Agent/1 out.
    fields.add("user-agent", "Session/1");
    configuration.setHTTPAdditionalHeaders(fields);
    auto named = URLSession::create(configuration);
    EXPECT_EQ(text(load(*named, request(server.url("/agent"))).body), "Session/1");

    // The provider refers to the local list asked, so it has to go before the test returns. The
    // last load shows that the field is gone with it.
    URLSession::setUserAgentProvider(nullptr);
    EXPECT_EQ(text(load(*plain, request(server.url("/agent"))).body), "<none>");
}

// Each test of a silent name server looks up a host of its own: a lookup an earlier test left to
// end alone ends the loads of its own host only.

// A name server that does not answer holds nobody up: the cancel of a load whose name lookup hangs
// returns at once, its completion comes while the lookup still hangs, and another load is answered
// meanwhile.
TEST(URLSession, ACancelReturnsWhileTheNameLookupOfItsLoadStillHangs)
{
    // The silence ends only if a cancel waited for it, which the order below then shows.
    vu::test::StalledNameLookups lookups("cancel-returns.test", std::chrono::seconds(20));
    TestHTTPServer server;
    server.server().Get("/other", [](const httplib::Request&, httplib::Response& response) { response.set_content("answered", "text/plain"); });
    server.start();
    auto session = URLSession::create(URLSessionConfiguration::ephemeral());

    Result stalled;
    auto task = session->dataTask(request("http://cancel-returns.test/"),
        [&](std::optional<Data> body, std::shared_ptr<const URLResponse> response, std::optional<Error> error) {
            stalled = { true, std::move(body), std::move(response), std::move(error) };
        });
    task->resume();
    // The cancel is to meet a lookup that is already running; a load cancelled before its lookup
    // began would prove nothing.
    ASSERT_TRUE(runUntil([&] { return lookups.started() == 1; }));
    task->cancel();
    // Checked straight after the cancel, before anything else is waited for: a cancel that blocked
    // until the lookup finished would leave the count at 1.
    EXPECT_EQ(lookups.ended(), 0) << "the cancel returned before the lookup ended";
    ASSERT_TRUE(runUntil([&] { return stalled.done; }));
    ASSERT_TRUE(stalled.error);
    EXPECT_TRUE(isURLError(*stalled.error, URLErrorCode::Cancelled));
    // A second host is answered through the same session, so the hanging lookup blocks neither the
    // session nor its network thread.
    EXPECT_EQ(text(load(*session, request(server.url("/other"))).body), "answered");
    EXPECT_EQ(lookups.ended(), 0) << "the cancelled load and the other one were done while the lookup still hung";
}

// The system's resolver takes a thread for each name lookup, which a cancelled load would leave
// hanging behind it: with a name server that does not answer for a host, loads of that host started
// and cancelled one after the other (as while a person types an address) leave one lookup running,
// and a load started meanwhile waits for it and ends with it.
TEST(URLSession, CancelledLoadsOfAHostWhoseLookupHangsLeaveOneLookupRunning)
{
    vu::test::StalledNameLookups lookups("cancelled-loads.test");
    TestHTTPServer server;
    server.server().Get("/other", [](const httplib::Request&, httplib::Response& response) { response.set_content("answered", "text/plain"); });
    server.start();
    auto session = URLSession::create(URLSessionConfiguration::ephemeral());
    // Starts a load of the stalled host without waiting for it. The completion keeps a reference
    // to the caller's Result, which must therefore live until the load has ended.
    auto startLoad = [&](Result& result) {
        auto task = session->dataTask(request("http://cancelled-loads.test/"),
            [&](std::optional<Data> body, std::shared_ptr<const URLResponse> response, std::optional<Error> error) {
                result = { true, std::move(body), std::move(response), std::move(error) };
            });
        task->resume();
        return task;
    };

    for (int index = 0; index < 20; ++index) {
        SCOPED_TRACE(index);
        Result cancelled;
        auto task = startLoad(cancelled);
        // Once another load is answered, the network thread has taken this one in: its lookup runs,
        // or it waits for the one that runs.
        EXPECT_EQ(text(load(*session, request(server.url("/other"))).body), "answered");
        // Needed in the first round alone: that load starts the lookup, and the later ones find it
        // running, so the count stays at 1.
        if (index == 0)
            ASSERT_TRUE(runUntil([&] { return lookups.started() == 1; }));
        task->cancel();
        // The Result belongs to this round, so its completion must have run before the round ends
        // and the next load starts.
        ASSERT_TRUE(runUntil([&] { return cancelled.done; }));
        ASSERT_TRUE(cancelled.error);
        EXPECT_TRUE(isURLError(*cancelled.error, URLErrorCode::Cancelled));
    }
    // One more full load passes before the count is read, which gives a lookup started late a
    // chance to show. Twenty cancelled loads must still add up to one.
    EXPECT_EQ(text(load(*session, request(server.url("/other"))).body), "answered");
    EXPECT_EQ(lookups.started(), 1) << "the cancelled loads left lookups running";

    Result waiting;
    auto task = startLoad(waiting);
    // The answered load shows that the network thread has gone on working, so the new load is
    // unfinished because it waits for the lookup, not because it was not yet taken in.
    EXPECT_EQ(text(load(*session, request(server.url("/other"))).body), "answered");
    EXPECT_FALSE(waiting.done);
    // The name server gives up: the lookup ends, and so does the load that waited for it, with the
    // lookup's failure.
    lookups.release();
    ASSERT_TRUE(runUntil([&] { return waiting.done; }));
    ASSERT_TRUE(waiting.error);
    EXPECT_TRUE(isURLError(*waiting.error, URLErrorCode::CannotFindHost)) << waiting.error->message;
    // The failure of the shared lookup was passed on: a fresh attempt for this load would have
    // raised the count to 2.
    EXPECT_EQ(lookups.started(), 1) << "the load that waited looked the name up again";
}

// Two loads of a host whose name server is silent wait for one give-up of the resolver, not one
// after the other: the second waits for the first one's lookup and ends with its failure.
TEST(URLSession, ALoadWaitingForAFailedLookupEndsWithItsFailure)
{
    vu::test::StalledNameLookups lookups("waiting-load.test");
    TestHTTPServer server;
    server.server().Get("/other", [](const httplib::Request&, httplib::Response& response) { response.set_content("answered", "text/plain"); });
    server.start();
    auto session = URLSession::create(URLSessionConfiguration::ephemeral());
    Result results[2];
    std::vector<std::shared_ptr<URLSessionDataTask>> tasks;
    for (auto& result : results) {
        tasks.push_back(session->dataTask(request("http://waiting-load.test/"),
            [&result](std::optional<Data> body, std::shared_ptr<const URLResponse> response, std::optional<Error> error) {
                result = { true, std::move(body), std::move(response), std::move(error) };
            }));
        tasks.back()->resume();
        // Once another load is answered, the network thread has taken this one in.
        EXPECT_EQ(text(load(*session, request(server.url("/other"))).body), "answered");
    }
    // Both loads have been taken in by now, yet one lookup has started; the second load is
    // attached to it.
    ASSERT_TRUE(runUntil([&] { return lookups.started() == 1; }));
    EXPECT_FALSE(results[0].done || results[1].done);

    lookups.release();
    // A single release has to end both loads. If the second began its own lookup after the first
    // one failed, the count checked at the end would be 2.
    ASSERT_TRUE(runUntil([&] { return results[0].done && results[1].done; }));
    for (auto& result : results) {
        ASSERT_TRUE(result.error);
        EXPECT_TRUE(isURLError(*result.error, URLErrorCode::CannotFindHost)) << result.error->message;
    }
    EXPECT_EQ(lookups.started(), 1) << "the second load waited for a give-up of its own";
}

// At the process's end the network thread is joined and lets go of its transfers, and stays: a load
// started or cancelled afterwards (by an object that goes after main) is let go, nothing of it is
// heard, and the process ends cleanly (here in a process of its own: the end is the whole process's).
TEST(URLSession, LoadsAskedForAfterTheProcessEndAreLetGo)
{
    // In this style the child process runs the test binary anew up to this statement instead of
    // going on from a fork of a process with running threads. The shared network thread that is
    // ended below is the child's, so later tests keep theirs.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto isAsExpected = [] {
                RawServer server([&](RawServer::Connection& connection, int) {
                    // Ten of 100 promised bytes keep the transfer open, so the network thread
                    // still has something to let go of.
                    connection.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nten bytes.");
                    server.waitForRelease();
                });
                auto session = URLSession::create(URLSessionConfiguration::ephemeral());
                bool heard = false;
                auto held = session->dataTask(request(server.url("/held")),
                    [&](std::optional<Data>, std::shared_ptr<const URLResponse>, std::optional<Error>) { heard = true; });
                held->resume();
                // Ending the threads before the connection stands could leave no transfer to
                // release, and the check below would pass without testing anything.
                bool isHeld = runUntil([&] { return server.connectionCount() == 1; });
                platform::endProcessThreads();
                // Asking for the shared network thread still works after its end, and it must hold
                // no transfer.
                bool isLetGo = NetworkThread::shared().activeTransferCount() == 0;
                auto late = session->dataTask(request(server.url("/late")),
                    [&](std::optional<Data>, std::shared_ptr<const URLResponse>, std::optional<Error>) { heard = true; });
                late->resume();
                // Cancelling a transfer that was already let go must be harmless and must not
                // produce a late completion either.
                held->cancel();
                // Delivers whatever was queued for the main thread; without this, heard could be
                // false merely because a completion had not had its turn.
                RunLoop::main().runUntilIdle();
                server.release();
                // The count of 1 is the held load's connection, so the late load never reached the
                // server. The result becomes the exit code of the child, where 0 means that all
                // four conditions held.
                return isHeld && isLetGo && !heard && server.connectionCount() == 1;
            }();
            _exit(isAsExpected ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
