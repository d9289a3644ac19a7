/*
 * Drives one load over as many transfers, called hops, as it takes. startHop() builds a transfer
 * from the current request and the session's configuration, and the network thread reports back
 * through a client on the main loop. transferDidComplete() delivers the outcome, or turns a
 * redirect, a login or a certificate question into a decision that may come later and leads to
 * another hop, the held response or a failure. m_generation tells late decisions from current
 * ones, m_heldEvents keeps events back while a receiver decides, and finishCompletion() closes the
 * task.
 */
#include "platform/net/URLSessionTask.h"

#include "platform/foundation/Clock.h"
#include "platform/net/HTTPCookie.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/NetworkThread.h"
#include "platform/net/URLError.h"
#include "platform/net/URLSession.h"
#include "platform/runloop/RunLoop.h"
#include "platform/security/Digest.h"

#include <fmt/format.h>
#include <openssl/rand.h>

namespace platform {

namespace {

// The 16th redirect is still followed; the 17th fails the task.
constexpr int kMaximumRedirects = 16;

bool isHTTPScheme(const URL& url)
{
    const auto& scheme = url.scheme();
    return scheme && (*scheme == "http" || *scheme == "https");
}

int portOf(const URL& url)
{
    if (url.port())
        return *url.port();
    return url.scheme() == "https" ? 443 : 80;
}

std::string hostOf(const URL& url)
{
    std::string host = url.host().value_or("");
    // An IPv6 literal loses its brackets: "[::1]" becomes "::1". Code that builds an address from
    // the result has to put them back.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    return host;
}

// The address as sent: without the user and password (they are a credential, offered to
// the delegate, never sent as they stand) and without the fragment.
std::string transferAddress(const URL& url)
{
    // The scheme is read without a check: startHop() turns away addresses that are not http or
    // https before it calls this.
    std::string address = *url.scheme() + "://" + url.hostWithPort().value_or("") + url.percentEncodedPath();
    if (url.percentEncodedPath().empty())
        address += "/";
    if (url.percentEncodedQuery())
        address += "?" + *url.percentEncodedQuery();
    return address;
}

std::string requestTarget(const URL& url)
{
    // A Digest answer is computed over this target, so it must agree with the path and query that
    // transferAddress() sends, down to the slash for an empty path.
    std::string target = url.percentEncodedPath().empty() ? "/" : url.percentEncodedPath();
    if (url.percentEncodedQuery())
        target += "?" + *url.percentEncodedQuery();
    return target;
}

std::string clientNonce()
{
    // Sixteen random bytes in hex, drawn anew for each answer to a challenge.
    std::uint8_t bytes[16];
    RAND_bytes(bytes, sizeof bytes);
    return hexString(bytes);
}

} // namespace

// Hears the network thread on the main loop and passes it on while the task exists.
class TaskTransferClient final : public TransferClient {
public:
    explicit TaskTransferClient(std::weak_ptr<URLSessionTask> task)
        : m_task(std::move(task))
    {
    }

    void transferDidReceiveResponse(Transfer& transfer, ResponseHead head) override
    {
        // Besides checking that the task exists, the lock keeps it alive for the length of the
        // call.
        if (auto task = m_task.lock())
            task->transferDidReceiveResponse(transfer, std::move(head));
    }
    void transferDidReceiveData(Transfer& transfer, Data data) override
    {
        if (auto task = m_task.lock())
            task->transferDidReceiveData(transfer, std::move(data));
    }
    void transferDidProgress(Transfer& transfer, TransferProgress progress) override
    {
        if (auto task = m_task.lock())
            task->transferDidProgress(transfer, progress);
    }
    void transferDidComplete(Transfer& transfer, TransferOutcome outcome) override
    {
        if (auto task = m_task.lock())
            task->transferDidComplete(transfer, std::move(outcome));
    }

private:
    // Weak, because the task owns this client: a strong pointer would form a cycle, and the
    // destructor that stops the transfer would not run.
    std::weak_ptr<URLSessionTask> m_task;
};

URLSessionTask::URLSessionTask(const std::shared_ptr<URLSession>& session, std::uint64_t taskIdentifier, URLRequest request)
    : m_session(session)
    , m_taskIdentifier(taskIdentifier)
    , m_originalRequest(request)
    , m_currentRequest(std::move(request))
{
    // A body in memory has a known size from the start; for a body file the count is not set here.
    if (m_currentRequest.httpBody())
        m_countOfBytesExpectedToSend = static_cast<std::int64_t>(m_currentRequest.httpBody()->size());
}

URLSessionTask::~URLSessionTask()
{
    // Nobody is left to hear about the end, so the transfer is stopped without a callback.
    if (m_transfer)
        NetworkThread::shared().stop(m_transfer);
}

URLSessionDelegate* URLSessionTask::sessionDelegate() const
{
    // The returned pointer is borrowed and this lock ends with the return, so a caller that uses
    // the delegate holds the session itself meanwhile.
    auto session = m_session.lock();
    return session ? session->delegate() : nullptr;
}

URLSessionDelegate* URLSessionTask::taskDelegate() const
{
    // A delegate set on the task goes before the session's. Server trust and client certificate
    // questions do not come this way; they go to the session's delegate.
    return m_delegate ? m_delegate.get() : sessionDelegate();
}

void URLSessionTask::resume()
{
    if (m_state != State::Suspended)
        return;
    m_state = State::Running;
    // A failure noted before the start takes the place of the first hop and is delivered through
    // the main loop, not from inside resume().
    if (m_startError) {
        failAsynchronously(*m_startError);
        return;
    }
    startHop();
}

void URLSessionTask::cancel()
{
    if (m_state == State::Completed || m_state == State::Canceling)
        return;
    // The transfer callbacks act only in the running state, so from here on late reports are
    // dropped while the stop is under way.
    m_state = State::Canceling;
    stopTransfer([weak = weak_from_this()](std::int64_t fileSize) {
        if (auto task = weak.lock(); task && task->m_state != State::Completed)
            task->failNow(makeURLError(URLErrorCode::Cancelled), fileSize);
    });
}

void URLSessionTask::stopTransfer(std::function<void(std::int64_t fileSize)> stopped)
{
    // Raising the generation makes decisions still out for the old hop stale. The held events
    // belong to that hop too and go with it.
    ++m_generation;
    m_timeoutTimer.reset();
    m_holdsEvents = false;
    m_heldEvents.clear();
    // m_transfer is cleared before the stop, so reports of that transfer that are already on their
    // way no longer match and are ignored.
    if (auto transfer = std::exchange(m_transfer, nullptr)) {
        NetworkThread::shared().stop(transfer, std::move(stopped));
        return;
    }
    // With no transfer there is nothing to wait for, but the callback still arrives through the
    // main loop, with a size of 0, after the caller has returned.
    if (stopped)
        RunLoop::main().post([stopped = std::move(stopped)] { stopped(0); });
}

void URLSessionTask::failAsynchronously(Error error)
{
    RunLoop::main().post([weak = weak_from_this(), error = std::move(error)] {
        // The task may have ended or gone between the post and this turn of the loop.
        if (auto task = weak.lock(); task && task->m_state != State::Completed)
            task->failNow(error);
    });
}

void URLSessionTask::failNow(Error error, std::int64_t fileSize)
{
    // A hop that still runs (a timeout) is stopped first, and the failure delivered once nothing
    // of it is written any more: a download's file is then whole for its resume data, or gone.
    if (m_transfer) {
        // stopTransfer() clears m_transfer, so the second call of failNow() passes this branch and
        // delivers the error with the final file size.
        stopTransfer([weak = weak_from_this(), error = std::move(error)](std::int64_t stoppedSize) {
            if (auto task = weak.lock(); task && task->m_state != State::Completed)
                task->failNow(error, stoppedSize);
        });
        return;
    }
    // No transfer is left at this point; the call clears the timer and the held events and makes
    // open decisions stale.
    stopTransfer();
    m_error = std::move(error);
    deliverCompletion({}, fileSize);
}

void URLSessionTask::finishCompletion(bool tellsDelegate)
{
    auto self = shared_from_this();
    // The state changes before anybody is told, so cancel() or resume() called by the delegate
    // does nothing. The session hears last, and self keeps the task alive should it drop its
    // reference.
    m_state = State::Completed;
    m_timeoutTimer.reset();
    auto session = m_session.lock();
    if (tellsDelegate && session) {
        if (auto* delegate = taskDelegate())
            delegate->taskDidComplete(*session, *this, m_error);
    }
    if (session)
        session->taskDidComplete(*this);
}

void URLSessionTask::startHop()
{
    // Runs for the first request and again after a redirect, a login or a certificate decision.
    // The parameters are built anew each time, so cookies and decisions gained in the previous hop
    // take effect in this one.
    auto session = m_session.lock();
    const URL& url = m_currentRequest.url();
    if (!session) {
        failAsynchronously(makeURLError(URLErrorCode::Cancelled, "The session is gone."));
        return;
    }
    if (!isHTTPScheme(url) || hostOf(url).empty()) {
        failAsynchronously(makeURLError(URLErrorCode::UnsupportedURL, url.absoluteString()));
        return;
    }
    const auto& configuration = session->configuration();

    TransferParameters parameters;
    parameters.url = transferAddress(url);
    parameters.host = hostOf(url);
    parameters.port = portOf(url);
    parameters.method = m_currentRequest.httpMethod();
    parameters.maximumBodySize = m_currentRequest.maximumBodySize();
    // The request's own fields win, the configuration fills in the missing ones, and the default
    // User-Agent is added only when neither has named one.
    HTTPHeaderFields fields = m_currentRequest.allHTTPHeaderFields();
    for (const auto& [name, value] : configuration.httpAdditionalHeaders().fields()) {
        if (!fields.contains(name))
            fields.add(name, value);
    }
    if (!fields.contains("User-Agent")) {
        if (auto userAgent = URLSession::defaultUserAgent(url))
            fields.add("User-Agent", *userAgent);
    }
    auto cookieStorage = configuration.httpCookieStorage();
    // The request and the configuration must both allow cookies, and a Cookie field set by hand is
    // left alone.
    if (cookieStorage && m_currentRequest.httpShouldHandleCookies() && configuration.httpShouldSetCookies()
        && !fields.contains("Cookie")) {
        auto cookieFields = HTTPCookie::requestHeaderFields(cookieStorage->cookiesForURL(url));
        for (const auto& [name, value] : cookieFields.fields())
            fields.add(name, value);
    }
    // This comes after the other fields so that the answer to a challenge takes the place of an
    // Authorization value the request brought along.
    if (m_authorization)
        fields.set("Authorization", *m_authorization);
    for (const auto& [name, value] : fields.fields())
        parameters.headerLines.push_back(name + ": " + value);
    parameters.body = m_currentRequest.httpBody();
    parameters.bodyFile = m_currentRequest.httpBodyFile();
    parameters.minimumTLSVersion = configuration.tlsMinimumSupportedProtocolVersion();
    if (const auto* proxy = proxyForHost(configuration.proxyConfigurations(), parameters.host)) {
        // socks5h: the proxy resolves the name, so the host's address is not looked up here.
        auto scheme = proxy->kind == ProxyConfiguration::Kind::SOCKSv5 ? "socks5h://" : "http://";
        // An IPv6 address needs brackets before a port can follow: "::1" with port 1080 becomes
        // "[::1]:1080".
        auto host = proxy->host.find(':') != std::string::npos ? "[" + proxy->host + "]" : proxy->host;
        parameters.proxyURL = scheme + host + ":" + std::to_string(proxy->port);
    }
    // These questions go to the session's delegate, so they are requested only when there is one.
    parameters.asksServerTrust = session->delegate() != nullptr;
    parameters.asksClientCertificate = session->delegate() != nullptr;
    parameters.acceptedServerCertificates = session->acceptedServerCertificates(parameters.host, parameters.port);
    // A decision without an identity counts as well: it means going on without a certificate, and
    // the flag says that the question has been answered.
    if (auto decision = session->clientCertificateDecision(parameters.host, parameters.port)) {
        parameters.clientCertificateDecided = true;
        parameters.clientIdentity = decision->identity;
    }
    parameters.usesIsolatedConnection = m_usesIsolatedConnection || !parameters.acceptedServerCertificates.empty() || parameters.clientIdentity;
    // The subclass comes last, so it sees the finished parameters and can replace what was set
    // above.
    configureTransfer(parameters);

    // Made at the first hop and not in the constructor, where weak_from_this() is still empty.
    if (!m_client)
        m_client = std::make_shared<TaskTransferClient>(weak_from_this());
    // Each hop has its own generation, so a decision function called a second time finds itself
    // stale and cannot start another hop.
    ++m_generation;
    m_transfer = NetworkThread::shared().start(std::move(parameters), m_client);
    armTimeout(m_currentRequest.timeoutInterval());
}

void URLSessionTask::armTimeout(double seconds)
{
    // A timeout of zero or less means that no timer runs at all.
    if (seconds <= 0)
        return;
    m_timeoutTimer = RunLoop::main().scheduleTimer(RunLoop::Duration(seconds), [weak = weak_from_this()] {
        if (auto task = weak.lock())
            task->timeoutFired();
    });
}

// The timeout counts idle time: bytes moving in either direction start it again.
void URLSessionTask::timeoutFired()
{
    if (!m_transfer)
        return;
    double timeout = m_currentRequest.timeoutInterval();
    // Activity does not touch the timer; it is looked up when the timer fires. With a timeout of
    // 60 seconds and the last bytes 20 seconds ago, the timer is set again for the remaining 40.
    auto idle = std::chrono::duration<double>(currentClock().uptime() - NetworkThread::lastActivity(*m_transfer)).count();
    // The tiny margin absorbs floating-point rounding, which could otherwise arm one more timer
    // for practically no time.
    if (idle + 1e-9 < timeout) {
        armTimeout(timeout - idle);
        return;
    }
    failNow(makeURLError(URLErrorCode::TimedOut));
}

void URLSessionTask::runOrHold(std::function<void()> event)
{
    // Held events run later in the order they came. They capture a bare this, which works because
    // the queue is a member and goes away with the task.
    if (m_holdsEvents) {
        m_heldEvents.push_back(std::move(event));
        return;
    }
    event();
}

void URLSessionTask::releaseEvents()
{
    m_holdsEvents = false;
    // The queue is moved out first, since an event can reach stopTransfer(), which clears
    // m_heldEvents while this loop is running.
    auto events = std::move(m_heldEvents);
    m_heldEvents.clear();
    for (auto& event : events) {
        if (m_holdsEvents || m_state == State::Completed)
            break;
        event();
    }
}

void URLSessionTask::storeCookies(const ResponseHead& head)
{
    auto session = m_session.lock();
    // Storing depends on the same two switches as sending in startHop(): the request's and the
    // configuration's.
    if (!session || !m_currentRequest.httpShouldHandleCookies() || !session->configuration().httpShouldSetCookies())
        return;
    if (const auto& storage = session->configuration().httpCookieStorage()) {
        auto cookies = HTTPCookie::cookiesWithResponseHeaderFields(head.headerFields, m_currentRequest.url());
        if (!cookies.empty())
            storage->setCookies(cookies, m_currentRequest.url(), m_currentRequest.mainDocumentURL());
    }
}

void URLSessionTask::transferDidReceiveResponse(Transfer& transfer, ResponseHead head)
{
    // A report counts only when it comes from the current transfer of a running task; what an
    // older hop or a cancelled task still has on its way is dropped.
    if (&transfer != m_transfer.get() || m_state != State::Running)
        return;
    storeCookies(head);
    // A credential is saved only after the server has let it through. Any status but 401 shows
    // that, so a 404 saves it too. Clearing the flag keeps it from being saved again with later
    // responses.
    if (m_storesCredentialOnSuccess && m_lastCredential && m_authenticationSpace && head.statusCode != 401) {
        if (auto session = m_session.lock(); session && session->configuration().urlCredentialStorage())
            session->configuration().urlCredentialStorage()->setCredential(*m_lastCredential, *m_authenticationSpace);
        m_storesCredentialOnSuccess = false;
    }
    // The header fields are moved out here; below this line only the other members of head may be
    // read.
    auto response = std::make_shared<HTTPURLResponse>(m_currentRequest.url(), head.statusCode, std::move(head.headerFields));
    m_response = response;
    m_countOfBytesExpectedToReceive = response->expectedContentLength();
    didReceiveResponse(head.resumedFileBytes);
}

void URLSessionTask::transferDidReceiveData(Transfer& transfer, Data data)
{
    if (&transfer != m_transfer.get() || m_state != State::Running)
        return;
    // Bytes are counted when they are delivered, not when they arrive, so during a hold the count
    // agrees with what the receiver has seen.
    runOrHold([this, data = std::move(data)]() mutable {
        m_countOfBytesReceived += static_cast<std::int64_t>(data.size());
        didReceiveData(std::move(data));
    });
}

void URLSessionTask::transferDidProgress(Transfer& transfer, const TransferProgress& progress)
{
    if (&transfer != m_transfer.get() || m_state != State::Running)
        return;
    runOrHold([this, progress] { didProgress(progress); });
}

void URLSessionTask::transferDidComplete(Transfer& transfer, TransferOutcome outcome)
{
    if (&transfer != m_transfer.get() || m_state != State::Running)
        return;
    // The hop is over. With m_transfer empty, failNow() delivers at once instead of stopping a
    // transfer first, and the time a delegate takes to decide is not subject to the timeout.
    m_transfer.reset();
    m_timeoutTimer.reset();
    // Pending certificate questions are looked at before the error, so the task asks instead of
    // failing when an outcome carries both.
    if (outcome.pendingServerTrust) {
        handleServerTrust(std::move(outcome.pendingServerTrust));
        return;
    }
    if (outcome.pendingClientCertificateRequest) {
        handleClientCertificateRequest(std::move(*outcome.pendingClientCertificateRequest));
        return;
    }
    if (outcome.error) {
        auto error = std::move(*outcome.error);
        auto fileSize = outcome.fileSize;
        // The error queues behind held data, so the receiver first gets what arrived before the
        // failure.
        runOrHold([this, error = std::move(error), fileSize] { failNow(error, fileSize); });
        return;
    }
    if (outcome.heldResponse) {
        storeCookies(*outcome.heldResponse);
        // Held answers with other statuses are tried as redirects; handleRedirect() passes them on
        // as the response when they name no usable target.
        if (outcome.heldResponse->statusCode == 401 || outcome.heldResponse->statusCode == 407)
            handleAuthenticationRequest(*outcome.heldResponse, std::move(outcome.body));
        else
            handleRedirect(*outcome.heldResponse, std::move(outcome.body));
        return;
    }
    runOrHold([this, body = std::move(outcome.body), fileSize = outcome.fileSize]() mutable {
        deliverCompletion(std::move(body), fileSize);
    });
}

void URLSessionTask::acceptHeldResponse(const ResponseHead& head, Data body)
{
    auto response = std::make_shared<HTTPURLResponse>(m_currentRequest.url(), head.statusCode, head.headerFields);
    m_response = response;
    m_countOfBytesExpectedToReceive = response->expectedContentLength();
    // Replays a held answer in the order of an ordinary load: response, body, completion. The body
    // goes through runOrHold() because the receiver of the response may have asked for time to
    // decide.
    didReceiveResponse(std::nullopt);
    runOrHold([this, body = std::move(body)]() mutable {
        m_countOfBytesReceived += static_cast<std::int64_t>(body.size());
        didReceiveWholeBody(std::move(body));
        // The receiver may cancel while it handles the body; the cancellation then delivers the
        // end. The body passed here is empty, as it has already been handed over and counted.
        if (m_state == State::Running)
            deliverCompletion({}, m_countOfBytesReceived);
    });
}

void URLSessionTask::handleRedirect(const ResponseHead& head, Data body)
{
    auto session = m_session.lock();
    auto location = head.headerFields.value("Location");
    auto target = location ? URL::create(*location, m_currentRequest.url()) : std::nullopt;
    // A missing or malformed target, or one that is not http or https, is not followed; the
    // redirect answer itself becomes the response.
    if (!session || !target || !isHTTPScheme(*target)) {
        acceptHeldResponse(head, std::move(body));
        return;
    }
    if (m_currentRequest.refusesInsecureRedirects() && m_currentRequest.url().scheme() == "https"
        && target->scheme() != "https") {
        failNow(makeURLError(URLErrorCode::SecureConnectionFailed,
            fmt::format("Refused a redirect from an encrypted address to {}", target->absoluteString())));
        return;
    }
    if (++m_redirectCount > kMaximumRedirects) {
        failNow(makeURLError(URLErrorCode::HTTPTooManyRedirects, target->absoluteString()));
        return;
    }
    URLRequest next = m_currentRequest;
    next.setURL(*target);
    const std::string& method = m_currentRequest.httpMethod();
    // A 303 turns all methods except HEAD into GET, while 301 and 302 do so only for POST. A PUT
    // answered with 302 therefore stays a PUT with its body, as does a POST answered with 307.
    bool becomesGET = (head.statusCode == 303 && method != "HEAD")
        || ((head.statusCode == 301 || head.statusCode == 302) && method == "POST");
    if (becomesGET) {
        next.setHTTPMethod("GET");
        next.setHTTPBody(std::nullopt);
        next.setHTTPBodyFile(std::nullopt);
        // These fields describe the body that was just dropped.
        next.setValue("", "Content-Type");
        next.setValue("", "Content-Length");
    }
    // A credential meant for one server is not handed to another.
    if (hostOf(*target) != hostOf(m_currentRequest.url()) || portOf(*target) != portOf(m_currentRequest.url())
        || target->scheme() != m_currentRequest.url().scheme())
        next.setValue("", "Authorization");

    HTTPURLResponse response(m_currentRequest.url(), head.statusCode, head.headerFields);
    auto* delegate = taskDelegate();
    // The decision may come much later, so the function owns copies of the head and the body,
    // needed if the redirect is declined, and only a weak pointer to the task.
    auto decide = [weak = weak_from_this(), generation = m_generation, head, body = std::move(body)](
                      std::optional<URLRequest> request) mutable {
        auto task = weak.lock();
        if (!task || task->isStale(generation))
            return;
        if (!request) {
            task->acceptHeldResponse(head, std::move(body));
            return;
        }
        // The request is taken as the delegate returns it, which may differ from the proposed one.
        // The authentication state starts afresh, since the old answer was made for the previous
        // address.
        task->m_currentRequest = std::move(*request);
        task->m_authorization.reset();
        task->m_authenticationFailures = 0;
        task->m_authenticationSpace.reset();
        task->startHop();
    };
    if (!delegate) {
        decide(std::move(next));
        return;
    }
    delegate->taskWillPerformHTTPRedirection(*session, *this, response, std::move(next), std::move(decide));
}

void URLSessionTask::handleAuthenticationRequest(const ResponseHead& head, Data body)
{
    auto session = m_session.lock();
    auto challenge = HTTPAuthentication::preferredChallenge(HTTPAuthentication::parseChallenges(head.headerFields.values("WWW-Authenticate")));
    // Proxies are not configured in this layer, so a 407 has nobody to answer it.
    if (!session || head.statusCode != 401 || !challenge) {
        acceptHeldResponse(head, std::move(body));
        return;
    }
    const URL& url = m_currentRequest.url();
    bool isDigest = equalsIgnoringASCIICase(challenge->scheme, "Digest");
    // Host, port, scheme, realm and method together identify what a credential is for, both in the
    // storage and when the next challenge is compared with this one.
    URLProtectionSpace space(hostOf(url), portOf(url), *url.scheme(), challenge->parameter("realm"),
        isDigest ? kURLAuthenticationMethodHTTPDigest : kURLAuthenticationMethodHTTPBasic);

    int failures = 0;
    // The same space asking again means that the last credential was refused: the first challenge
    // carries 0 failures, the next 1, then 2. A different realm starts again at 0.
    if (m_authenticationSpace && *m_authenticationSpace == space && m_lastCredential)
        failures = ++m_authenticationFailures;
    else
        m_authenticationFailures = 0;
    m_authenticationSpace = space;
    // Whatever was waiting to be saved has just been answered with a 401.
    m_storesCredentialOnSuccess = false;

    auto storage = session->configuration().urlCredentialStorage();
    std::optional<URLCredential> proposed;
    // After a refusal the delegate is shown the credential that failed. Before one, a user named
    // in the address goes ahead of the storage's default.
    if (failures > 0)
        proposed = m_lastCredential;
    else if (url.user())
        proposed = URLCredential(*url.user(), url.password().value_or(""), URLCredentialPersistence::None);
    else if (storage)
        proposed = storage->defaultCredentialForProtectionSpace(space);

    auto failureResponse = std::make_shared<HTTPURLResponse>(url, head.statusCode, head.headerFields);
    URLAuthenticationChallenge authenticationChallenge(space, proposed, failures, failureResponse);
    auto answer = [weak = weak_from_this(), generation = m_generation, head, body = std::move(body), scheme = *challenge,
                      proposed, failures](AuthChallengeDisposition disposition, std::optional<URLCredential> credential) mutable {
        auto task = weak.lock();
        if (!task || task->isStale(generation))
            return;
        switch (disposition) {
        case AuthChallengeDisposition::UseCredential:
            // Basic and Digest both need a user and a password; without them the 401 becomes the
            // response.
            if (credential && credential->user() && credential->password()) {
                task->m_storesCredentialOnSuccess = credential->persistence() != URLCredentialPersistence::None;
                task->sendCredential(scheme, *credential);
                return;
            }
            task->acceptHeldResponse(head, std::move(body));
            return;
        case AuthChallengeDisposition::PerformDefaultHandling:
            // The proposed credential is sent only before the first refusal. Later it is the
            // refused one, and sending it again could repeat the same exchange without end.
            if (failures == 0 && proposed && proposed->user() && proposed->password()) {
                task->sendCredential(scheme, *proposed);
                return;
            }
            task->acceptHeldResponse(head, std::move(body));
            return;
        case AuthChallengeDisposition::RejectProtectionSpace:
            task->acceptHeldResponse(head, std::move(body));
            return;
        case AuthChallengeDisposition::CancelAuthenticationChallenge:
            // Unlike a rejection, which hands over the 401 as an ordinary response, this ends the
            // task with an error.
            task->failNow(makeURLError(URLErrorCode::Cancelled));
            return;
        }
    };
    if (auto* delegate = taskDelegate()) {
        delegate->taskDidReceiveChallenge(*session, *this, authenticationChallenge, std::move(answer));
        return;
    }
    // Without a delegate the same function runs with default handling, so a credential from the
    // address or the storage is still tried.
    answer(AuthChallengeDisposition::PerformDefaultHandling, std::nullopt);
}

void URLSessionTask::sendCredential(const HTTPAuthenticationScheme& scheme, const URLCredential& credential)
{
    // The method and target go into the value because Digest hashes them, so the result fits this
    // request only.
    auto value = HTTPAuthentication::authorization(scheme, credential.user().value_or(""), credential.password().value_or(""),
        m_currentRequest.httpMethod(), requestTarget(m_currentRequest.url()), clientNonce());
    if (!value) {
        failNow(makeURLError(URLErrorCode::UserCancelledAuthentication, "The server asks for an authentication scheme that is not supported."));
        return;
    }
    // startHop() sends the value. The credential is remembered so that another 401 can be
    // recognised as a refusal and a success can be saved.
    m_authorization = std::move(value);
    m_lastCredential = credential;
    startHop();
}

void URLSessionTask::handleServerTrust(std::shared_ptr<Trust> trust)
{
    auto session = m_session.lock();
    if (!session) {
        failNow(makeURLError(URLErrorCode::Cancelled));
        return;
    }
    const URL& url = m_currentRequest.url();
    URLProtectionSpace space(hostOf(url), portOf(url), *url.scheme(), std::nullopt, kURLAuthenticationMethodServerTrust);
    space.setServerTrust(trust);
    URLAuthenticationChallenge challenge(space, std::nullopt, 0);
    auto answer = [weak = weak_from_this(), generation = m_generation, trust](
                      AuthChallengeDisposition disposition, std::optional<URLCredential>) {
        auto task = weak.lock();
        if (!task || task->isStale(generation))
            return;
        auto accept = [&] {
            // Only the first certificate of the chain is recorded, by fingerprint and for this
            // host and port. startHop() reads the record, so it must be made before the new hop.
            auto session = task->m_session.lock();
            if (session && !trust->certificates().empty())
                session->acceptServerCertificate(hostOf(task->m_currentRequest.url()), portOf(task->m_currentRequest.url()),
                    trust->certificates().front().sha256Fingerprint());
            // The flag belongs to the task, so its later hops keep asking for an isolated
            // connection as well.
            task->m_usesIsolatedConnection = true;
            task->startHop();
        };
        switch (disposition) {
        case AuthChallengeDisposition::UseCredential:
            // The delegate's answer settles it: the trust is not evaluated here and the credential
            // itself is not looked at.
            accept();
            return;
        // Both answers leave the verdict to the evaluation: success is recorded like a delegate's
        // yes, failure ends the task with the evaluation's message.
        case AuthChallengeDisposition::PerformDefaultHandling:
        case AuthChallengeDisposition::RejectProtectionSpace:
            // The delegate may have added anchors or exceptions to this very trust.
            if (auto evaluation = trust->evaluate(); evaluation) {
                accept();
                return;
            } else
                task->failNow(makeURLError(URLErrorCode::ServerCertificateUntrusted, evaluation.error().message));
            return;
        case AuthChallengeDisposition::CancelAuthenticationChallenge:
            task->failNow(makeURLError(URLErrorCode::Cancelled));
            return;
        }
    };
    if (auto* delegate = session->delegate()) {
        delegate->didReceiveChallenge(*session, challenge, std::move(answer));
        return;
    }
    // With no delegate to ask, the evaluation alone decides.
    answer(AuthChallengeDisposition::PerformDefaultHandling, std::nullopt);
}

void URLSessionTask::handleClientCertificateRequest(std::vector<Data> distinguishedNames)
{
    auto session = m_session.lock();
    if (!session) {
        failNow(makeURLError(URLErrorCode::Cancelled));
        return;
    }
    const URL& url = m_currentRequest.url();
    URLProtectionSpace space(hostOf(url), portOf(url), *url.scheme(), std::nullopt, kURLAuthenticationMethodClientCertificate);
    // The names the server sent let the delegate pick an identity whose issuer the server accepts.
    space.setDistinguishedNames(std::move(distinguishedNames));
    URLAuthenticationChallenge challenge(space, std::nullopt, 0);
    auto answer = [weak = weak_from_this(), generation = m_generation](
                      AuthChallengeDisposition disposition, std::optional<URLCredential> credential) {
        auto task = weak.lock();
        if (!task || task->isStale(generation))
            return;
        auto session = task->m_session.lock();
        // A session that has gone counts as a cancellation, as there is nowhere left to record a
        // decision.
        if (!session || disposition == AuthChallengeDisposition::CancelAuthenticationChallenge) {
            task->failNow(makeURLError(URLErrorCode::Cancelled));
            return;
        }
        // An empty decision is recorded too: the next hop then goes on without a certificate
        // instead of asking again.
        URLSession::ClientCertificateDecision decision;
        if (disposition == AuthChallengeDisposition::UseCredential && credential && credential->identity())
            decision.identity = credential->identity();
        // Must come before startHop(), which looks the decision up by the same host and port.
        session->setClientCertificateDecision(hostOf(task->m_currentRequest.url()), portOf(task->m_currentRequest.url()), decision);
        task->m_usesIsolatedConnection = task->m_usesIsolatedConnection || decision.identity.has_value();
        task->startHop();
    };
    if (auto* delegate = session->delegate()) {
        delegate->didReceiveChallenge(*session, challenge, std::move(answer));
        return;
    }
    answer(AuthChallengeDisposition::PerformDefaultHandling, std::nullopt);
}

} // namespace platform
