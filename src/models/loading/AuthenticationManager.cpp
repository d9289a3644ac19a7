/*
 * Answers the authentication challenges of connections: passwords, server trust and client
 * certificates, plus the outcome of biometric checks. handleChallenge() moves to the main loop and
 * picks a handler, which answers from stored data if it can and otherwise asks through
 * AuthenticationPrompts. One prompt is open at a time: m_prompt holds its token, and challenges
 * that need to ask meanwhile wait in m_challenges. Whoever finishes a challenge must start the
 * next one through processNextChallenge() or endAlert(), or the queue stands still. Callbacks hold
 * the manager weakly through m_anchor and check that the user and window still exist before they
 * act.
 */
#include "models/loading/AuthenticationManager.h"

#include "foundation/locale/LocalizedString.h"
#include "models/loading/AuthenticationPrompts.h"
#include "models/loading/CertificateManager.h"
#include "models/loading/CertificateSections.h"
#include "models/loading/LoadingStores.h"
#include "models/loading/ServerTrustStore.h"
#include "platform/foundation/Date.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/WorkerPool.h"
#include "platform/security/Certificate.h"
#include "platform/security/Digest.h"
#include "platform/security/PKCS12.h"
#include "platform/security/Trust.h"
#include "platform/services/Biometrics.h"
#include "platform/ui/ViewController.h"
#include "users/Settings.h"
#include "users/User.h"

#include <algorithm>

namespace vu {

namespace {

constexpr const char* kOAuthMethod = "NSURLAuthenticationMethodOAuth";

using Disposition = platform::AuthChallengeDisposition;

// Only the first placeholder is replaced and the inserted value is not searched again, so a realm
// that contains the placeholder itself stays as it is. A text without the placeholder comes back
// unchanged.
std::string replacingFirst(std::string text, std::string_view placeholder, std::string_view value)
{
    if (auto position = text.find(placeholder); position != std::string::npos)
        text.replace(position, placeholder.size(), value);
    return text;
}

// Whether two spaces are the same for finding a stored credential: every field equal, an
// absent text counting as the empty one.
bool sameSpace(const platform::URLProtectionSpace& first, const platform::URLProtectionSpace& second)
{
    auto text = [](const std::optional<std::string>& value) { return value.value_or(""); };
    return first.host() == second.host() && text(first.realm()) == text(second.realm())
        && text(first.proxyType()) == text(second.proxyType()) && text(first.protocol()) == text(second.protocol())
        && first.authenticationMethod() == second.authenticationMethod() && first.port() == second.port()
        && first.receivesCredentialSecurely() == second.receivesCredentialSecurely()
        && first.isProxy() == second.isProxy();
}

// Identifies a server by its first certificate, the server's own, and not by the authorities
// behind it. A renewed certificate therefore has another fingerprint, and a stored allow no longer
// matches it.
std::string fingerprintOf(const platform::Trust& trust)
{
    if (trust.certificates().empty())
        return {};
    auto digest = trust.certificates().front().sha256Fingerprint();
    return hexPairsText(digest, "");
}

} // namespace

// A server-trust challenge on its way from the evaluation to the decision.
struct AuthenticationManager::TrustEvaluation {
    // host is read from the member challenge, because givenChallenge has been moved from by then.
    // Members are initialised in the order of their declaration, so challenge must stay declared
    // before host.
    TrustEvaluation(Context givenContext, platform::URLAuthenticationChallenge givenChallenge,
        platform::AuthChallengeCompletion givenCompletion, std::shared_ptr<platform::Trust> givenTrust)
        : context(std::move(givenContext))
        , challenge(std::move(givenChallenge))
        , completion(std::move(givenCompletion))
        , trust(std::move(givenTrust))
        , host(challenge.protectionSpace().host())
    {
    }

    Context context;
    platform::URLAuthenticationChallenge challenge;
    platform::AuthChallengeCompletion completion;
    std::shared_ptr<platform::Trust> trust;
    std::string host;
    // The fields from here to the reason are filled before or during the check on the worker and
    // read on the main loop after it has posted back. That order is what lets them do without a
    // lock.
    std::optional<platform::Data> anchor;
    // Unset when the first check already trusted the server, or when the result held no integer
    // value.
    std::optional<std::uint32_t> resultValue;
    bool isTrusted { false };
    bool outdated { false };
    bool weakHash { false };
    bool anchorUntrusted { false };
    // The key of the localized explanation. While it is unset there is nothing to ask, and
    // decideServerTrust() leaves the challenge to default handling.
    std::optional<std::string> reason;
    std::string message;
};

// Both owners are held weakly, so a waiting challenge keeps neither a user nor a window alive. An
// owner that was not given leaves its member unset, which hasLostItsOwner() tells apart from one
// that has gone.
AuthenticationManager::Context::Context(
    User* user, platform::ViewController* presenter, std::optional<platform::URL> givenPageURL, bool givenIsPrivate)
    : pageURL(std::move(givenPageURL))
    , isPrivate(givenIsPrivate)
{
    if (user)
        m_user = user->weakUser();
    if (presenter)
        m_presenter = presenter->weak_from_this();
}

// Null both when no user was given and when the user has gone; where the difference matters, ask
// hasLostItsOwner() first.
User* AuthenticationManager::Context::user() const
{
    if (!m_user)
        return nullptr;
    auto anchor = m_user->lock();
    return anchor ? *anchor : nullptr;
}

platform::ViewController* AuthenticationManager::Context::presenter() const
{
    auto responder = m_presenter ? m_presenter->lock() : nullptr;
    // The responder stays alive through its owner, not through this lock.
    return static_cast<platform::ViewController*>(responder.get());
}

// True only for an owner that was given and no longer exists. A challenge that came without a
// window, as those for WebDAV do, is not lost for that reason.
bool AuthenticationManager::Context::hasLostItsOwner() const
{
    return (m_user && !user()) || (m_presenter && m_presenter->expired());
}

AuthenticationManager& AuthenticationManager::shared()
{
    static AuthenticationManager manager;
    return manager;
}

// The anchor is a shared pointer to this object's address, and the manager keeps the owning
// reference. Callbacks take a weak pointer to it, so one that arrives after the manager's end
// finds nothing to lock and returns.
AuthenticationManager::AuthenticationManager()
    : m_anchor(std::make_shared<AuthenticationManager*>(this))
{
}

AuthenticationManager::~AuthenticationManager() = default;

// m_nextPrompt keeps counting. An answer from a prompt opened before the reset thus carries a
// token that no later prompt has, and endAlert() will not close a newer prompt because of it.
void AuthenticationManager::reset()
{
    m_challenges.clear();
    m_prompt.reset();
    m_timers.clear();
    platform::Biometrics::forgetAvailability();
    m_storageWithoutUser.reset();
}

// A context whose user has gone gets the storage without a user too. The login and certificate
// answers therefore test hasLostItsOwner() before they store anything, or one user's password
// would end up in a storage shared by contexts without a user.
platform::URLCredentialStorage& AuthenticationManager::credentialStorage(const Context& context)
{
    if (auto* user = context.user())
        return user->credentialStorage();
    if (!m_storageWithoutUser)
        m_storageWithoutUser = std::make_unique<platform::URLCredentialStorage>();
    return *m_storageWithoutUser;
}

// MARK: - Dispatch and queue

void AuthenticationManager::handleChallenge(Context context, platform::URLAuthenticationChallenge challenge,
    platform::AuthChallengeCompletion completion, CredentialProvider provider, CredentialSaver saver)
{
    auto& loop = platform::RunLoop::main();
    // The queue, the prompt and the stores are used on the main loop only. From another thread the
    // whole call is posted there and starts again, its arguments moved along.
    if (!loop.isCurrent()) {
        loop.post([context = std::move(context), challenge = std::move(challenge), completion = std::move(completion),
                      provider = std::move(provider), saver = std::move(saver)]() mutable {
            shared().handleChallenge(std::move(context), std::move(challenge), std::move(completion), std::move(provider),
                std::move(saver));
        });
        return;
    }
    auto& method = challenge.protectionSpace().authenticationMethod();
    if (method == platform::kURLAuthenticationMethodClientCertificate)
        return handleClientCertificateChallenge(std::move(context), std::move(challenge), std::move(completion));
    // OAuth challenges take the server-trust path as well; one that carries no trust object gets
    // default handling there.
    if (method == platform::kURLAuthenticationMethodServerTrust || method == kOAuthMethod)
        return handleServerTrustChallenge(std::move(context), std::move(challenge), std::move(completion));
    handlePasswordChallenge(std::move(context), std::move(challenge), std::move(completion), std::move(provider), std::move(saver));
}

void AuthenticationManager::handleChallenge(User& user, const platform::URLAuthenticationChallenge& challenge,
    WebDAVChallengeHandler::CredentialProvider provider, WebDAVChallengeHandler::CredentialSaver saver,
    platform::AuthChallengeCompletion completion)
{
    // Stays empty without a provider, which handlePasswordChallenge() tests before calling it.
    // With one, a missing stored account becomes an empty credential, so the login prompt still
    // opens with blank fields.
    CredentialProvider accountCredential;
    if (provider) {
        accountCredential = [provider = std::move(provider)] {
            auto stored = provider();
            if (!stored)
                return ProvidedCredential {};
            return ProvidedCredential { stored->name, stored->password, stored->prompt };
        };
    }
    handleChallenge(Context { &user, nullptr }, challenge, std::move(completion),
        std::move(accountCredential), std::move(saver));
}

void AuthenticationManager::enqueue(ChallengeKind kind, const platform::URLAuthenticationChallenge& challenge,
    platform::AuthChallengeCompletion completion, Context context, CredentialProvider provider, CredentialSaver saver)
{
    // A waiting challenge is taken up again from the start, without the page it came from.
    if (kind == ChallengeKind::serverTrust)
        context.pageURL.reset();
    m_challenges.push_back({ kind, challenge, std::move(completion), std::move(context), std::move(provider), std::move(saver) });
}

// Takes up waiting challenges until one opens a prompt or the queue is empty. A handler that
// answers at once may call this method again from inside; that is harmless because the entry has
// already been taken off the queue and the loop tests both conditions anew.
void AuthenticationManager::processNextChallenge()
{
    while (!m_prompt && !m_challenges.empty()) {
        auto entry = std::move(m_challenges.front());
        m_challenges.pop_front();
        // Nobody is left to ask, so the challenge is cancelled and the next one gets its turn.
        if (entry.context.hasLostItsOwner()) {
            entry.completion(Disposition::CancelAuthenticationChallenge, std::nullopt);
            continue;
        }
        switch (entry.kind) {
        case ChallengeKind::password:
            handlePasswordChallenge(std::move(entry.context), std::move(entry.challenge), std::move(entry.completion),
                std::move(entry.credentialProvider), std::move(entry.credentialSaver));
            break;
        case ChallengeKind::clientCertificate:
            handleClientCertificateChallenge(std::move(entry.context), std::move(entry.challenge), std::move(entry.completion));
            break;
        case ChallengeKind::serverTrust:
            handleServerTrustChallenge(std::move(entry.context), std::move(entry.challenge), std::move(entry.completion));
            // The evaluation answers later; it asks, or starts the next, when it is done.
            return;
        }
    }
}

// Each prompt gets a number of its own. Several dialogs in a row, such as passphrase, choice and
// message for a client certificate, share one token and so hold the queue until the last is
// closed.
AuthenticationManager::PromptToken AuthenticationManager::beginPrompt()
{
    auto token = m_nextPrompt++;
    m_prompt = token;
    return token;
}

// Clears the prompt only if it is still the one that the token stands for; a late answer leaves a
// newer prompt open. The queue is tried in either case and stays put while a prompt is open.
void AuthenticationManager::endAlert(PromptToken token)
{
    if (m_prompt == token)
        m_prompt.reset();
    processNextChallenge();
}

// Cancels a challenge whose user or window has gone. With a token it also closes the prompt that
// was open for it; without one, no prompt belonged to the challenge and only the queue moves on.
void AuthenticationManager::dropOrphan(
    const platform::AuthChallengeCompletion& completion, std::optional<PromptToken> endingPrompt)
{
    completion(Disposition::CancelAuthenticationChallenge, std::nullopt);
    if (endingPrompt)
        return endAlert(*endingPrompt);
    processNextChallenge();
}

// MARK: - Passwords

void AuthenticationManager::handlePasswordChallenge(Context context, platform::URLAuthenticationChallenge challenge,
    platform::AuthChallengeCompletion completion, CredentialProvider provider, CredentialSaver saver)
{
    auto& space = challenge.protectionSpace();
    auto& storage = credentialStorage(context);
    auto failures = challenge.previousFailureCount();
    std::optional<platform::URLCredential> candidate;
    // The proposed credential counts only on the first try; after a failure the server has
    // presumably refused it, so the stored ones are looked at instead.
    if (challenge.proposedCredential() && failures == 0)
        candidate = challenge.proposedCredential();
    if (!candidate)
        candidate = storage.defaultCredentialForProtectionSpace(space);
    if (!candidate) {
        auto stored = storage.credentialsForProtectionSpace(space);
        if (!stored.empty())
            candidate = stored.front();
    }
    // Last resort: the direct lookups found nothing, so all stored spaces are compared by
    // sameSpace(), which also matches where one side has no realm and the other an empty one.
    if (!candidate) {
        for (auto& [storedSpace, credentials] : storage.allCredentials()) {
            if (!credentials.empty() && sameSpace(storedSpace, space)) {
                candidate = credentials.front();
                break;
            }
        }
    }

    std::string name = candidate && candidate->user() ? *candidate->user() : "";
    std::string password = candidate && candidate->password() ? *candidate->password() : "";
    std::string title = space.host();
    std::string message = replacingFirst(localizedString("EnterPasswordFor"), "%@", space.realm().value_or(space.host()));
    // The provider is asked only when no stored name or password turned up. Its title then
    // replaces the host as the heading of the prompt.
    if (name.empty() && password.empty() && provider) {
        auto provided = provider();
        name = provided.name.value_or("");
        password = provided.password.value_or("");
        title = provided.title;
    }
    // A known credential is used without asking for the first two tries, at failure counts 0 and
    // 1. From 2 on the prompt opens with it filled in, so that a wrong password is not sent over
    // and over.
    if (candidate && failures < 2) {
        applyCredential(name, password, challenge, context, completion);
        processNextChallenge();
        return;
    }
    // Another prompt is open. The challenge waits and later runs through this method from the top,
    // so a credential stored in the meantime can answer it without a question.
    if (m_prompt) {
        enqueue(ChallengeKind::password, challenge, std::move(completion), std::move(context), std::move(provider), std::move(saver));
        return;
    }
    auto token = beginPrompt();
    auto weak = std::weak_ptr(m_anchor);
    // The callback copies the context instead of moving it: context.presenter() is an argument of
    // the same call, and the order in which arguments are evaluated is not fixed.
    AuthenticationPrompts::shared().askForLogin(title, message, name, password, context.presenter(),
        [weak, token, challenge, context, completion, saver](AuthenticationPrompts::LoginAnswer answer) {
            auto self = weak.lock();
            if (!self || !*self)
                return;
            auto& manager = **self;
            // A password typed for a user who has gone since is nobody's to keep.
            if (context.hasLostItsOwner())
                return manager.dropOrphan(completion, token);
            if (!answer) {
                completion(Disposition::CancelAuthenticationChallenge, std::nullopt);
                return manager.endAlert(token);
            }
            // The saver gets the typed name and password before the server has accepted them.
            if (saver)
                saver(answer->first, answer->second);
            manager.applyCredential(answer->first, answer->second, challenge, context, completion);
            manager.endAlert(token);
        });
}

// Stores the credential as the one for this space and answers the challenge with it. The context
// must still have its owner, since the storage is chosen from it.
void AuthenticationManager::applyCredential(const std::string& name, const std::string& password,
    const platform::URLAuthenticationChallenge& challenge, const Context& context,
    const platform::AuthChallengeCompletion& completion)
{
    auto* user = context.user();
    // Private browsing, whether of this page or as the user's setting, keeps the credential for
    // the session only; otherwise it is stored permanently.
    bool sessionOnly = context.isPrivate || (user && user->settings().privateMode());
    auto persistence = sessionOnly ? platform::URLCredentialPersistence::ForSession : platform::URLCredentialPersistence::Permanent;
    platform::URLCredential credential(name, password, persistence);
    auto& space = challenge.protectionSpace();
    auto& storage = credentialStorage(context);
    // Credentials for this space with another name or password go, so that the lookup in
    // handlePasswordChallenge() cannot come back to an outdated one.
    for (auto& stored : storage.credentialsForProtectionSpace(space)) {
        if (stored.user() != name || stored.password() != password)
            storage.removeCredential(stored, space);
    }
    // Made the default as well, because the default is looked up first when the space asks again.
    storage.setDefaultCredential(credential, space);
    storage.setCredential(credential, space);
    completion(Disposition::UseCredential, credential);
}

// MARK: - Server trust

void AuthenticationManager::handleServerTrustChallenge(
    Context context, platform::URLAuthenticationChallenge challenge, platform::AuthChallengeCompletion completion)
{
    auto trust = challenge.protectionSpace().serverTrust();
    if (!trust) {
        completion(Disposition::PerformDefaultHandling, std::nullopt);
        return processNextChallenge();
    }
    auto evaluation = std::make_shared<TrustEvaluation>(std::move(context), std::move(challenge), std::move(completion), std::move(trust));
    // The stores are read here on the main loop; the worker sees only the copied bytes. A
    // certificate the user has stored for this host becomes an additional anchor for the check.
    if (auto* user = evaluation->context.user()) {
        auto item = LoadingStores::shared().certificates(*user).certificateForDomain(evaluation->host);
        if (auto* data = item ? platform::find(*item, "data") : nullptr; data && data->data())
            evaluation->anchor = *data->data();
    }

    auto weak = std::weak_ptr(m_anchor);
    // The check may take long and runs on a worker so as not to hold up the main loop. The worker
    // touches only the evaluation, not the manager.
    platform::WorkerPool::shared().dispatch([weak, evaluation] {
        auto& trust = *evaluation->trust;
        if (evaluation->anchor) {
            if (auto certificate = platform::Certificate::fromData(*evaluation->anchor)) {
                trust.setAnchorCertificates({ *certificate });
                // False keeps the system's own roots in use beside the stored certificate.
                trust.setAnchorCertificatesOnly(false);
            }
        }
        evaluation->isTrusted = trust.isTrusted();
        // The details are gathered only for a server that was not trusted; a trusted one goes on
        // with its flags and reason unset.
        if (!evaluation->isTrusted) {
            trust.setVerifyDate(platform::Date::now());
            auto result = trust.copyResult();
            if (auto* value = platform::find(result, platform::kTrustResultValueKey); value && value->isInteger())
                evaluation->resultValue = static_cast<std::uint32_t>(value->integerValue());
            if (auto* details = platform::find(result, platform::kTrustResultDetailsKey); details && details->array()) {
                for (auto& entry : *details->array()) {
                    auto* detail = entry.dictionary();
                    if (!detail)
                        continue;
                    // A 0 in the details marks a check that failed, so a temporal validity of 0
                    // sets outdated to true. A key that is missing or not an integer leaves the
                    // flag as it was.
                    auto flag = [&](const char* key, bool& target) {
                        if (auto* found = platform::find(*detail, key); found && found->isInteger())
                            target = found->integerValue() == 0;
                    };
                    flag(platform::kTrustDetailTemporalValidity, evaluation->outdated);
                    flag(platform::kTrustDetailWeakHash, evaluation->weakHash);
                    flag(platform::kTrustDetailAnchorTrusted, evaluation->anchorUntrusted);
                }
                // Several checks can fail at once and one reason is shown: a weak hash comes
                // before an expired date, and that before an unknown issuer.
                if (evaluation->weakHash)
                    evaluation->reason = "CertificateUntrusted";
                else if (evaluation->outdated)
                    evaluation->reason = "CertificateOutdated";
                else if (evaluation->anchorUntrusted)
                    evaluation->reason = "CertificateUnknow";
                else
                    evaluation->reason = "CertificateUntrusted";
            }
        }
        // Back to the main loop, where the prompt, the queue and the settings may be used.
        platform::RunLoop::main().post([weak, evaluation] {
            if (auto self = weak.lock(); self && *self)
                (*self)->decideServerTrust(evaluation);
        });
    });
}

// The exceptions are set on the trust before the credential is built from it, so that the
// credential carries a trust whose known failures are accepted.
void AuthenticationManager::acceptServerTrust(const TrustEvaluation& evaluation)
{
    evaluation.trust->setExceptions(evaluation.trust->copyExceptions());
    evaluation.completion(Disposition::UseCredential, platform::URLCredential(evaluation.trust));
}

// Settles the challenge in a fixed order: a lost owner cancels, a trusted server or a missing user
// leaves it to the platform, then the stored or general decision of the user counts, and only then
// the kind of failure. Each path must either answer and start the next challenge or hand over to
// askServerTrust().
void AuthenticationManager::decideServerTrust(std::shared_ptr<TrustEvaluation> evaluation)
{
    auto finish = [&](Disposition disposition) {
        evaluation->completion(disposition, std::nullopt);
        processNextChallenge();
    };
    // The user or the window may have gone while the certificate was checked.
    if (evaluation->context.hasLostItsOwner())
        return finish(Disposition::CancelAuthenticationChallenge);
    auto* owner = evaluation->context.user();
    if (evaluation->isTrusted || !owner)
        return finish(Disposition::PerformDefaultHandling);
    auto& user = *owner;
    bool isDenied = evaluation->resultValue == static_cast<std::uint32_t>(platform::TrustResultType::Deny);

    // The user's general setting is the starting point; a decision stored for this host replaces
    // it.
    auto decision = static_cast<TrustDecision>(user.settings().untrustedCertificateAction());
    bool allowHoldsForThisCertificate = true;
    if (auto* store = LoadingStores::shared().serverTrusts(user)) {
        if (auto stored = store->storedTrust(evaluation->host)) {
            decision = stored->decision;
            // An allow was given for one certificate; another one for the host is asked about.
            if (decision == TrustDecision::allow)
                allowHoldsForThisCertificate = stored->certificateFingerprint == fingerprintOf(*evaluation->trust);
        }
    }
    if (decision == TrustDecision::block)
        return finish(Disposition::CancelAuthenticationChallenge);
    // An allow for another certificate of the host does not end here; it falls through to the
    // checks below, which may ask again.
    if (decision == TrustDecision::allow && allowHoldsForThisCertificate) {
        // An explicit denial by the system outweighs the user's allow.
        if (isDenied)
            return finish(Disposition::CancelAuthenticationChallenge);
        acceptServerTrust(*evaluation);
        return processNextChallenge();
    }

    bool asks = true;
    if (evaluation->resultValue) {
        switch (static_cast<platform::TrustResultType>(*evaluation->resultValue)) {
        // The first check did not trust the server, but the detailed result raises no objection,
        // so it is accepted without a question.
        case platform::TrustResultType::Proceed:
        case platform::TrustResultType::Unspecified:
            acceptServerTrust(*evaluation);
            return processNextChallenge();
        case platform::TrustResultType::Deny:
            return finish(Disposition::CancelAuthenticationChallenge);
        // Without a failed check the user is asked only if the host is that of the page itself,
        // not for an image or script from elsewhere. A challenge that waited in the queue has lost
        // its page, so for it only the flags count.
        case platform::TrustResultType::RecoverableTrustFailure: {
            bool anyFlag = evaluation->outdated || evaluation->weakHash || evaluation->anchorUntrusted;
            bool isPageHost = evaluation->context.pageURL && evaluation->context.pageURL->host() == evaluation->host;
            asks = anyFlag || isPageHost;
            break;
        }
        // For these results asks stays true, and the question depends on whether a reason was
        // found.
        case platform::TrustResultType::Invalid:
        case platform::TrustResultType::Confirm:
        case platform::TrustResultType::FatalTrustFailure:
        case platform::TrustResultType::OtherError:
            break;
        }
    }
    if (!asks || !evaluation->reason)
        return finish(Disposition::PerformDefaultHandling);
    evaluation->message = localizedString(*evaluation->reason) + "\n" + localizedString("Host") + ": " + evaluation->host;
    askServerTrust(std::move(evaluation));
}

// Reached from decideServerTrust() and again when the certificate view is closed, so the owner and
// the open prompt are tested here each time. If another prompt is open, the challenge joins the
// queue and is later evaluated from the start.
void AuthenticationManager::askServerTrust(std::shared_ptr<TrustEvaluation> evaluation)
{
    if (evaluation->context.hasLostItsOwner())
        return dropOrphan(evaluation->completion);
    if (m_prompt) {
        enqueue(ChallengeKind::serverTrust, evaluation->challenge, evaluation->completion, evaluation->context);
        return;
    }
    auto token = beginPrompt();
    std::vector<std::string> choices;
    // The order is fixed: answerServerTrust() acts on the index, 0 for the certificate up to 4 for
    // "Never", and kNoChoice points at "No". A change here must be made in those places too.
    for (auto key : { "CertInfo", "Yes", "Always", "No", "Never" })
        choices.push_back(localizedString(key));
    auto weak = std::weak_ptr(m_anchor);
    // Return answers "No": the safe answer, never the one that trusts the server or opens the
    // certificate in its place.
    constexpr int kNoChoice = 3;
    AuthenticationPrompts::shared().choose(evaluation->host, evaluation->message, choices, false, kNoChoice,
        evaluation->context.presenter(), [weak, evaluation, token](std::optional<int> choice) {
            // A dialog closed without a choice counts as 3, "No".
            if (auto self = weak.lock(); self && *self)
                (*self)->answerServerTrust(evaluation, token, choice.value_or(3));
        });
}

void AuthenticationManager::answerServerTrust(std::shared_ptr<TrustEvaluation> evaluation, PromptToken token, int choice)
{
    if (evaluation->context.hasLostItsOwner())
        return dropOrphan(evaluation->completion, token);
    // Released before the choice is acted on, so that askServerTrust() or the next challenge can
    // open a prompt of its own.
    if (m_prompt == token)
        m_prompt.reset();
    auto* user = evaluation->context.user();
    auto* store = user ? LoadingStores::shared().serverTrusts(*user) : nullptr;
    switch (choice) {
    // Looking at the certificate decides nothing: the challenge stays unanswered and the queue is
    // not moved on. Closing the view puts the same question again.
    case 0: {
        auto sections = certificateSections(*evaluation->trust);
        auto weak = std::weak_ptr(m_anchor);
        AuthenticationPrompts::shared().showCertificate(sections.empty() ? CertificateSectionList {} : sections.front(),
            evaluation->host, evaluation->context.presenter(), [weak, evaluation] {
                if (auto self = weak.lock(); self && *self)
                    (*self)->askServerTrust(evaluation);
            });
        return;
    }
    // Holds for this challenge alone; nothing is stored.
    case 1:
        acceptServerTrust(*evaluation);
        break;
    // Stored with the fingerprint, so the host is accepted without a question as long as it shows
    // this certificate. Without a store the answer still holds for this challenge.
    case 2:
        if (store)
            store->setTrust(TrustDecision::allow, evaluation->host, fingerprintOf(*evaluation->trust));
        acceptServerTrust(*evaluation);
        break;
    // Stored without a fingerprint, since a block covers the host whatever certificate it shows.
    case 4:
        if (store)
            store->setTrust(TrustDecision::block, evaluation->host, std::nullopt);
        evaluation->completion(Disposition::CancelAuthenticationChallenge, std::nullopt);
        break;
    // "No" cancels this challenge and is not remembered.
    default:
        evaluation->completion(Disposition::CancelAuthenticationChallenge, std::nullopt);
        break;
    }
    processNextChallenge();
}

// MARK: - Client certificates

void AuthenticationManager::handleClientCertificateChallenge(
    Context context, platform::URLAuthenticationChallenge challenge, platform::AuthChallengeCompletion completion)
{
    auto& space = challenge.protectionSpace();
    auto& storage = credentialStorage(context);
    // A certificate chosen earlier is used again without a question, the default one first and
    // then the first stored for the space.
    if (auto stored = storage.defaultCredentialForProtectionSpace(space)) {
        completion(Disposition::UseCredential, stored);
        return processNextChallenge();
    }
    if (auto stored = storage.credentialsForProtectionSpace(space); !stored.empty()) {
        completion(Disposition::UseCredential, stored.front());
        return processNextChallenge();
    }
    bool hasClientCertificates = false;
    if (auto* user = context.user()) {
        auto& items = LoadingStores::shared().certificates(*user).items();
        hasClientCertificates = std::ranges::any_of(items, [](const platform::Value& item) {
            auto* record = item.dictionary();
            auto* type = record ? platform::find(*record, "type") : nullptr;
            return type && type->isInteger() && type->integerValue() == static_cast<int>(CertificateType::client);
        });
    }
    // Without an installed client certificate a passphrase prompt would lead nowhere, so the
    // platform handles the challenge by itself.
    if (!hasClientCertificates) {
        completion(Disposition::PerformDefaultHandling, std::nullopt);
        return processNextChallenge();
    }
    if (m_prompt)
        return enqueue(ChallengeKind::clientCertificate, challenge, std::move(completion), std::move(context));

    auto token = beginPrompt();
    // Shared by the callbacks of up to three dialogs. The context has been moved into it, so the
    // presenter below must be read from there.
    auto pending = std::make_shared<PendingChallenge>(
        PendingChallenge { ChallengeKind::clientCertificate, challenge, std::move(completion), std::move(context), {}, {} });
    auto weak = std::weak_ptr(m_anchor);
    auto message = localizedString("ClientCertificatePassword") + "\n(" + space.host() + ")";
    AuthenticationPrompts::shared().askForText(localizedString("ClientCertificate"), message, true,
        pending->context.presenter(), [weak, pending, token](std::optional<std::string> passphrase) {
            auto self = weak.lock();
            if (!self || !*self)
                return;
            if (pending->context.hasLostItsOwner())
                return (*self)->dropOrphan(pending->completion, token);
            // Cancelling the passphrase does not cancel the connection; default handling lets it
            // go on without a certificate chosen here.
            if (!passphrase) {
                pending->completion(Disposition::PerformDefaultHandling, std::nullopt);
                return (*self)->endAlert(token);
            }
            (*self)->clientCertificatePasswordEntered(pending, token, std::move(*passphrase));
        });
}

// Goes on from the passphrase to one certificate: none shows a message, a single one is imported
// at once, several are offered for choice. The prompt with this token is still open and must be
// ended on each of these ways.
void AuthenticationManager::clientCertificatePasswordEntered(
    const std::shared_ptr<PendingChallenge>& pending, PromptToken token, std::string passphrase)
{
    std::vector<platform::Dictionary> items;
    if (auto* user = pending->context.user()) {
        if (auto found = LoadingStores::shared().certificates(*user).clientCertificates(passphrase))
            items = std::move(*found);
    }
    auto weak = std::weak_ptr(m_anchor);
    auto* presenter = pending->context.presenter();
    if (items.empty()) {
        AuthenticationPrompts::shared().showMessage(localizedString("ClientCertificate"),
            localizedString("NoClientCertificateForPassword"), presenter, [weak, token] {
                if (auto self = weak.lock(); self && *self)
                    (*self)->endAlert(token);
            });
        // The challenge is answered now, while the message is still on screen; only closing it
        // ends the prompt and lets the next challenge in.
        pending->completion(Disposition::PerformDefaultHandling, std::nullopt);
        return;
    }
    if (items.size() == 1) {
        // True means that the prompt is still to be ended here; false, that a message was shown
        // whose closing ends it.
        if (importClientCertificate(items.front(), passphrase, pending, token))
            endAlert(token);
        return;
    }
    std::vector<std::string> names;
    // One name for each item in the same order, because the answer is an index into items. An item
    // without a name gets a blank entry rather than being skipped, which would shift those after
    // it.
    for (auto& item : items) {
        auto* name = platform::find(item, "name");
        names.push_back(name && name->string() ? *name->string() : "");
    }
    AuthenticationPrompts::shared().choose(localizedString("ClientCertificate"), localizedString("SelectCertificate"), names,
        true, std::nullopt, presenter, [weak, pending, token, items, passphrase](std::optional<int> index) {
            auto self = weak.lock();
            if (!self || !*self)
                return;
            if (pending->context.hasLostItsOwner())
                return (*self)->dropOrphan(pending->completion, token);
            // No choice or an index outside the list gets default handling; the test must come
            // before the cast to an unsigned index.
            if (!index || *index < 0 || *index >= static_cast<int>(items.size())) {
                pending->completion(Disposition::PerformDefaultHandling, std::nullopt);
                return (*self)->endAlert(token);
            }
            if ((*self)->importClientCertificate(items[static_cast<std::size_t>(*index)], passphrase, pending, token))
                (*self)->endAlert(token);
        });
}

// Answers the challenge in every case. Returns true when the caller must end the prompt, and false
// after a wrong passphrase, when closing the message does that; ending it in both places would
// start the next challenge while the message is still shown.
bool AuthenticationManager::importClientCertificate(const platform::Dictionary& item, const std::string& passphrase,
    const std::shared_ptr<PendingChallenge>& pending, PromptToken token)
{
    auto* data = platform::find(item, "data");
    if (!data || !data->data()) {
        pending->completion(Disposition::PerformDefaultHandling, std::nullopt);
        return true;
    }
    auto imported = platform::importPKCS12(*data->data(), passphrase);
    // Only the first entry of the file is looked at, and it must hold an identity, that is, a
    // certificate with its private key.
    if (imported && !imported->empty() && imported->front().identity) {
        auto& identity = *imported->front().identity;
        // Kept for the session only. Storing it for the space lets
        // handleClientCertificateChallenge() answer the next challenge there without asking for
        // the passphrase again.
        platform::URLCredential credential(identity, { identity.certificate() }, platform::URLCredentialPersistence::ForSession);
        auto& storage = credentialStorage(pending->context);
        auto& space = pending->challenge.protectionSpace();
        storage.setDefaultCredential(credential, space);
        storage.setCredential(credential, space);
        pending->completion(Disposition::UseCredential, credential);
        return true;
    }
    auto weak = std::weak_ptr(m_anchor);
    AuthenticationPrompts::shared().showMessage(localizedString("ClientCertificate"),
        localizedString("ClientCertificateWrongPassword"), pending->context.presenter(), [weak, token] {
            if (auto self = weak.lock(); self && *self)
                (*self)->endAlert(token);
        });
    pending->completion(Disposition::PerformDefaultHandling, std::nullopt);
    return false;
}

// MARK: - Biometrics

// The device's answer of the last 15 seconds, which the platform keeps for every caller (the
// users ask it too) and asks again off the main loop.
bool AuthenticationManager::biometricAuthenticationAvailable() { return platform::Biometrics::availability().value_or(false); }

std::string AuthenticationManager::biometryName()
{
    // The general name also serves while the availability is not known yet, as that counts as not
    // available.
    if (!biometricAuthenticationAvailable())
        return localizedString("BiometricAuth");
    switch (platform::Biometrics::availableBiometryType()) {
    case platform::Biometrics::BiometryType::faceID:
        return "Face ID";
    case platform::Biometrics::BiometryType::touchID:
        return "Touch ID";
    case platform::Biometrics::BiometryType::none:
    case platform::Biometrics::BiometryType::opticID:
        return "Optic ID";
    }
    return "Optic ID";
}

// Reports a biometric check after a short delay on the main loop. The completion gets whether
// access is granted and whether another way of unlocking should be offered.
void AuthenticationManager::scheduleAuthentication(
    bool success, std::optional<int> errorCode, bool passcodeIncluded, std::function<void(bool, bool)> completion)
{
    bool granted = success;
    bool fallback = false;
    // A fallback is offered only after a real failure: not when the user or the system cancelled,
    // not without an error code, and not when the passcode was already part of the check.
    if (!success && errorCode && *errorCode != kUserCancelError && *errorCode != kSystemCancelError)
        fallback = !passcodeIncluded;
    auto timer = platform::RunLoop::main().scheduleTimer(
        platform::RunLoop::Duration(kBiometricAnswerDelay), [completion = std::move(completion), granted, fallback] {
            if (completion)
                completion(granted, fallback);
        });
    // Finished timers are removed first, so the list does not grow with each check.
    std::erase_if(m_timers, [](auto& pending) { return !pending->isValid(); });
    m_timers.push_back(std::move(timer));
}

} // namespace vu
