/*
 * Runs real loads through URLSession against local HTTP and TLS servers and checks how each answer
 * to an authentication challenge ends: with a page, an error or the server's own 401. The network
 * tests register their handlers, start the server, and then call load(), which blocks until the
 * task's completion has run. The answer comes from the onChallenge handler of a RecordingDelegate,
 * which also records the challenges it saw. Handlers and captured variables are swapped between
 * loads on the same delegate, so the order of the loads matters. One test in the middle needs no
 * server and feeds header text straight to the challenge parser.
 */
#include "platform/net/HTTPAuthentication.h"
#include "platform/net/URLError.h"
#include "platform/net/URLSession.h"
#include "platform/security/Digest.h"
#include "platform/security/PKCS12.h"
#include "support/RecordingDelegate.h"
#include "support/TemporaryFolder.h"
#include "support/TestCertificates.h"
#include "support/TestServers.h"

#include <httplib.h>

#include <gtest/gtest.h>

using namespace platform;
using vu::test::RecordingDelegate;
using vu::test::runUntil;
using vu::test::TestHTTPServer;

namespace {

// What one load left behind, copied out of the completion handler so that a test can check it
// after the wait. The done flag is what the wait polls; the other fields mean something only once
// it is set.
struct Outcome {
    bool done { false };
    int status { 0 };
    std::string body;
    std::optional<Error> error;
};

// Turns the asynchronous task into a plain call: it starts the task, waits until the completion
// has set done, and returns what was copied. The handler writes to the local outcome by reference,
// so the wait has to come before the return. The address must be one that URL::create accepts.
Outcome load(URLSession& session, const std::string& address)
{
    Outcome outcome;
    session.dataTask(URLRequest(URL::create(address).value()), [&](std::optional<Data> body, std::shared_ptr<const URLResponse> response, std::optional<Error> error) {
        outcome.done = true;
        // Status 0 stands for no HTTP response at all, so it cannot be confused with a status a
        // server sent.
        outcome.status = response && response->httpResponse() ? response->httpResponse()->statusCode() : 0;
        // A missing body and an empty one both become the empty string; a test that needs the
        // difference must look at error or status.
        outcome.body = body ? std::string(body->begin(), body->end()) : "";
        outcome.error = error;
    })->resume();
    EXPECT_TRUE(runUntil([&] { return outcome.done; }));
    return outcome;
}

// The server side of RFC 7616 with MD5 and qop=auth, enough to check what the client sends.
bool digestMatches(const httplib::Request& request, const std::string& realm, const std::string& password)
{
    auto header = request.get_header_value("Authorization");
    // An Authorization header has the same shape as a challenge, a scheme followed by name=value
    // pairs, so the client's parser reads it here too. A first request carries no such header,
    // which httplib reports as an empty string; the check below then refuses it and the server
    // answers 401.
    auto challenges = HTTPAuthentication::parseChallenges({ header });
    if (challenges.empty() || challenges.front().scheme != "Digest")
        return false;
    const auto& digest = challenges.front();
    auto field = [&](const char* name) { return digest.parameter(name).value_or(""); };
    // The realm and password are the server's own, and only the user name comes from the header. A
    // client that hashed another realm therefore gets a different response value.
    std::string ha1 = hexString(md5(field("username") + ":" + realm + ":" + password));
    std::string ha2 = hexString(md5(request.method + ":" + field("uri")));
    // The word auth is written out instead of being read from the header, so a response computed
    // for another qop does not match.
    std::string expected = hexString(md5(ha1 + ":" + field("nonce") + ":" + field("nc") + ":" + field("cnonce") + ":auth:" + ha2));
    // The hash is built from the nonce and uri the client sent, so by itself it shows only that
    // the header agrees with itself. Comparing nonce, realm and uri with the server's values ties
    // it to this challenge and this request; for a load of /digest the uri field must read
    // "/digest".
    return field("nonce") == "n0nce" && field("realm") == realm && field("response") == expected && field("uri") == request.target;
}

} // namespace

// Four loads share one session and one delegate: Basic with a wrong and then a right password,
// Digest with the right one, a cancelled challenge and a rejected one. The last two come after
// working credentials were given, and still the delegate's refusal decides the result.
TEST(HTTPAuthentication, AnswersBasicAndDigestChallengesThroughTheDelegate)
{
    TestHTTPServer server;
    server.server().Get("/basic", [](const httplib::Request& request, httplib::Response& response) {
        if (request.get_header_value("Authorization") == "Basic YW5uOnMzY3JldA==") { // ann:s3cret
            response.set_content("welcome", "text/plain");
            return;
        }
        response.status = 401;
        response.set_header("WWW-Authenticate", "Basic realm=\"Files\"");
        response.set_content("who are you?", "text/plain");
    });
    server.server().Get("/digest", [](const httplib::Request& request, httplib::Response& response) {
        if (digestMatches(request, "Vault", "s3cret")) {
            response.set_content("digest welcome", "text/plain");
            return;
        }
        response.status = 401;
        response.set_header("WWW-Authenticate", "Digest realm=\"Vault\", qop=\"auth\", nonce=\"n0nce\", opaque=\"op\", algorithm=MD5");
    });
    server.start();
    auto delegate = std::make_shared<RecordingDelegate>();
    auto configuration = URLSessionConfiguration::ephemeral();
    // Kept before the session is created, because the test later looks through this pointer for
    // the credential the session stored.
    auto credentials = configuration.urlCredentialStorage();
    auto session = URLSession::create(configuration, delegate);

    // The handler below captures this vector by reference, so assigning new passwords later
    // changes its answers without replacing the handler.
    std::vector<std::string> passwords { "wrong", "s3cret" };
    delegate->onChallenge = [&](const URLAuthenticationChallenge& challenge, AuthChallengeCompletion completion) {
        EXPECT_EQ(challenge.protectionSpace().realm(), challenge.protectionSpace().authenticationMethod() == kURLAuthenticationMethodHTTPDigest ? "Vault" : "Files");
        // The failure count picks the password and is capped at 1 to stay inside the two entries:
        // 0 gives "wrong", 1 gives "s3cret", and 2 or more would give "s3cret" again.
        std::string password = passwords[std::min<std::size_t>(static_cast<std::size_t>(challenge.previousFailureCount()), 1)];
        completion(AuthChallengeDisposition::UseCredential, URLCredential("ann", password, URLCredentialPersistence::ForSession));
    };
    auto basic = load(*session, server.url("/basic"));
    EXPECT_EQ(basic.status, 200);
    EXPECT_EQ(basic.body, "welcome");
    // The first challenge reports no failures, the one after "wrong" reports one, and "s3cret"
    // then ends the exchange without a third.
    EXPECT_EQ(delegate->failureCounts, (std::vector<int> { 0, 1 }));
    // The lookup names the full space: host, port, scheme, realm and method. Two credentials were
    // offered for it, and one is expected in the storage.
    EXPECT_EQ(credentials->credentialsForProtectionSpace(URLProtectionSpace("127.0.0.1", server.port(), "http", "Files",
                  kURLAuthenticationMethodHTTPBasic)).size(), 1u) << "the credential that worked is kept";

    // Both entries are right now, so Digest succeeds whichever failure count its challenge
    // reports.
    passwords = { "s3cret", "s3cret" };
    auto digest = load(*session, server.url("/digest"));
    EXPECT_EQ(digest.status, 200);
    EXPECT_EQ(digest.body, "digest welcome");
    // The list still holds the Basic challenges of the earlier load, so only its last entry
    // belongs to this one.
    EXPECT_EQ(delegate->challengeMethods.back(), kURLAuthenticationMethodHTTPDigest);

    // Refused: cancelling fails the load, rejecting shows the 401 as the answer.
    delegate->onChallenge = [](const URLAuthenticationChallenge&, AuthChallengeCompletion completion) {
        completion(AuthChallengeDisposition::CancelAuthenticationChallenge, std::nullopt);
    };
    auto cancelled = load(*session, server.url("/digest"));
    // ASSERT stops the test here, because the next line dereferences the error.
    ASSERT_TRUE(cancelled.error);
    EXPECT_TRUE(isURLError(*cancelled.error, URLErrorCode::Cancelled));
    delegate->onChallenge = [](const URLAuthenticationChallenge&, AuthChallengeCompletion completion) {
        completion(AuthChallengeDisposition::RejectProtectionSpace, std::nullopt);
    };
    auto rejected = load(*session, server.url("/basic"));
    EXPECT_FALSE(rejected.error);
    EXPECT_EQ(rejected.status, 401);
    EXPECT_EQ(rejected.body, "who are you?");
}

// What a server sends is read without trusting its form: a field cut inside its quotes ends
// there, and a Digest algorithm that only begins like a known one is not answered, since its
// text would go back unquoted into the request's header.
TEST(HTTPAuthentication, ReadsChallengesCutShortAndAnswersOnlyTheAlgorithmsItKnows)
{
    // Each string is one header value and yields one challenge. The second shows that a complete
    // parameter before the cut one does not change how the cut one is read.
    auto cut = HTTPAuthentication::parseChallenges({ "Basic realm=\"Files", "Digest realm=\"Vault\", nonce=\"n0" });
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0].parameter("realm"), "Files");
    EXPECT_EQ(cut[1].parameter("nonce"), "n0");

    // The algorithm text is pasted into the header as it stands, so a row that wants quotes brings
    // its own.
    struct Case {
        const char* algorithm;
        bool answered;
    };
    // The first four rows show that letter case does not matter and that the -sess forms are
    // known. The fifth is a quoted value reading MD5, username="eve"; repeated without its quotes
    // it would add a second username field to the answer. The last two start with a known name but
    // go on, so comparing only the beginning would accept them.
    for (const auto& example : std::initializer_list<Case> {
             { "MD5", true },
             { "md5-sess", true },
             { "SHA-256", true },
             { "SHA-256-sess", true },
             { "\"MD5, username=\\\"eve\\\"\"", false },
             { "MD5x", false },
             { "sha-256;q=1", false },
         }) {
        auto challenges = HTTPAuthentication::parseChallenges(
            { std::string("Digest realm=\"Vault\", nonce=\"n0nce\", algorithm=") + example.algorithm });
        // One challenge is expected even for the row with a comma in its value, since a comma
        // inside quotes does not separate anything.
        ASSERT_EQ(challenges.size(), 1u) << example.algorithm;
        auto answer = HTTPAuthentication::authorization(challenges[0], "ann", "s3cret", "GET", "/a", "c0");
        EXPECT_EQ(answer.has_value(), example.answered) << example.algorithm;
        if (!answer)
            continue;
        // The answer is parsed again, not compared as text: the user name must still be "ann", and
        // the algorithm must come back as the server spelled it, for example md5-sess in lower
        // case.
        auto read = HTTPAuthentication::parseChallenges({ *answer });
        ASSERT_EQ(read.size(), 1u) << *answer;
        EXPECT_EQ(read[0].parameter("username"), "ann") << *answer;
        EXPECT_EQ(read[0].parameter("algorithm"), challenges[0].parameter("algorithm")) << *answer;
    }
}

// The same self-signed certificate meets three answers: no delegate gives an untrusted-certificate
// error, a cancelling delegate gives Cancelled, and a credential made from the server's trust lets
// the page load.
TEST(ServerTrust, RejectsAnUnknownCertificateUntilTheDelegateTrustsIt)
{
    vu::test::TemporaryFolder folder;
    vu::test::TestCertificates certificates(folder.path());
    // The server reads its certificate and key from files in the folder. Locals are destroyed in
    // reverse order, so the server is gone before the folder object.
    TestHTTPServer server(certificates.selfSignedCertificateFile, certificates.selfSignedKeyFile);
    server.server().Get("/", [](const httplib::Request&, httplib::Response& response) { response.set_content("secret page", "text/plain"); });
    server.start();

    auto withoutDelegate = URLSession::create(URLSessionConfiguration::ephemeral());
    auto rejected = load(*withoutDelegate, server.url("/"));
    ASSERT_TRUE(rejected.error);
    EXPECT_TRUE(isURLError(*rejected.error, URLErrorCode::ServerCertificateUntrusted)) << rejected.error->message;

    auto delegate = std::make_shared<RecordingDelegate>();
    auto session = URLSession::create(URLSessionConfiguration::ephemeral(), delegate);
    delegate->onChallenge = [](const URLAuthenticationChallenge&, AuthChallengeCompletion completion) {
        completion(AuthChallengeDisposition::CancelAuthenticationChallenge, std::nullopt);
    };
    auto cancelled = load(*session, server.url("/"));
    ASSERT_TRUE(cancelled.error);
    EXPECT_TRUE(isURLError(*cancelled.error, URLErrorCode::Cancelled));

    std::shared_ptr<Trust> seen;
    // The earlier cancel is not remembered: this load on the same session raises a new challenge,
    // which is how seen gets its value.
    delegate->onChallenge = [&](const URLAuthenticationChallenge& challenge, AuthChallengeCompletion completion) {
        seen = challenge.protectionSpace().serverTrust();
        completion(AuthChallengeDisposition::UseCredential, URLCredential(seen));
    };
    auto trusted = load(*session, server.url("/"));
    EXPECT_FALSE(trusted.error);
    EXPECT_EQ(trusted.body, "secret page");
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->certificates().front().subjectSummary(), "self-signed.test");
    // Accepting the certificate does not rewrite its evaluation. The trust still reports a
    // recoverable failure; the delegate's credential is what let the connection through.
    EXPECT_EQ(seen->result(), TrustResultType::RecoverableTrustFailure);

    // The decision holds for this session: the next load is not asked about again.
    auto asked = delegate->challengeMethods.size();
    EXPECT_EQ(load(*session, server.url("/")).body, "secret page");
    EXPECT_EQ(delegate->challengeMethods.size(), asked);
}

// The trust object in the challenge is the one that default handling evaluates. A delegate can
// therefore adjust it in place, answer PerformDefaultHandling, and leave the verdict to the
// evaluation.
TEST(ServerTrust, DefaultHandlingEvaluatesTheTrustAsTheDelegateLeftIt)
{
    vu::test::TemporaryFolder folder;
    vu::test::TestCertificates certificates(folder.path());
    TestHTTPServer server(certificates.serverCertificateFile, certificates.serverKeyFile);
    server.server().Get("/", [](const httplib::Request&, httplib::Response& response) { response.set_content("ok", "text/plain"); });
    server.start();
    auto delegate = std::make_shared<RecordingDelegate>();
    auto session = URLSession::create(URLSessionConfiguration::ephemeral(), delegate);

    // No handler is set yet. The load fails, but the recorded list shows that the delegate was
    // asked once, about the server's trust.
    auto refused = load(*session, server.url("/"));
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(delegate->challengeMethods, std::vector<std::string> { kURLAuthenticationMethodServerTrust });

    // The user imported the CA for this host: as an extra anchor the chain passes.
    delegate->onChallenge = [&](const URLAuthenticationChallenge& challenge, AuthChallengeCompletion completion) {
        auto trust = challenge.protectionSpace().serverTrust();
        // The anchors must be set before completion is called, since that call hands the trust
        // back for evaluation.
        trust->setAnchorCertificates({ *Certificate::fromPEM(certificates.caPEM) });
        trust->setAnchorCertificatesOnly(false);
        completion(AuthChallengeDisposition::PerformDefaultHandling, std::nullopt);
    };
    auto accepted = load(*session, server.url("/"));
    EXPECT_FALSE(accepted.error);
    EXPECT_EQ(accepted.body, "ok");
}

// A load here can raise two challenges, first for the server's certificate and then for the
// client's, so the handler has to tell them apart by their method.
TEST(ClientCertificate, SendsTheIdentityTheDelegateChose)
{
    vu::test::TemporaryFolder folder;
    vu::test::TestCertificates certificates(folder.path());
    // The third argument names the CA for client certificates and makes the server ask for one.
    TestHTTPServer server(certificates.serverCertificateFile, certificates.serverKeyFile, certificates.clientCAFile);
    server.server().Get("/", [](const httplib::Request&, httplib::Response& response) { response.set_content("hello client", "text/plain"); });
    server.start();

    // The archive is binary data held in a string, so its length is passed along; a zero byte
    // inside must not end it.
    auto items = importPKCS12({ reinterpret_cast<const std::uint8_t*>(certificates.clientPKCS12.data()), certificates.clientPKCS12.size() },
        vu::test::TestCertificates::kClientPassphrase);
    ASSERT_TRUE(items && items->front().identity);
    auto identity = *items->front().identity;

    auto delegate = std::make_shared<RecordingDelegate>();
    // Captured by reference and flipped between the two loads, so one handler plays both the user
    // without an identity and the one with it.
    bool sendsIdentity = false;
    delegate->onChallenge = [&](const URLAuthenticationChallenge& challenge, AuthChallengeCompletion completion) {
        const auto& space = challenge.protectionSpace();
        // This server certificate does not pass default handling without its CA, so it is accepted
        // here; otherwise the load would fail before the client certificate could matter.
        if (space.authenticationMethod() == kURLAuthenticationMethodServerTrust) {
            completion(AuthChallengeDisposition::UseCredential, URLCredential(space.serverTrust()));
            return;
        }
        EXPECT_EQ(space.authenticationMethod(), kURLAuthenticationMethodClientCertificate);
        if (sendsIdentity)
            completion(AuthChallengeDisposition::UseCredential, URLCredential(identity, {}, URLCredentialPersistence::ForSession));
        else
            completion(AuthChallengeDisposition::PerformDefaultHandling, std::nullopt);
    };

    // Each load gets a session of its own, so no connection or remembered decision from the first
    // can influence the second. The temporary session pointer lives until load() has returned.
    auto withoutCertificate = load(*URLSession::create(URLSessionConfiguration::ephemeral(), delegate), server.url("/"));
    EXPECT_TRUE(withoutCertificate.error) << "the server demands a certificate";

    sendsIdentity = true;
    auto withCertificate = load(*URLSession::create(URLSessionConfiguration::ephemeral(), delegate), server.url("/"));
    EXPECT_FALSE(withCertificate.error) << (withCertificate.error ? withCertificate.error->message : "");
    EXPECT_EQ(withCertificate.body, "hello client");
}
