#pragma once

#include "foundation/net/WebDAVChallengeHandler.h"
#include "platform/foundation/URL.h"
#include "platform/net/URLAuthenticationChallenge.h"
#include "platform/net/URLCredentialStorage.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Responder;
class Timer;
class Trust;
class ViewController;
}

namespace vu {

class User;

// Answers the authentication challenges of page loads, downloads and the WebDAV account:
// passwords, client certificates and servers whose certificates do not pass. A challenge that
// needs a prompt while another prompt shows waits, first in first out, and is started afresh
// when the showing prompt ends. Also answers whether biometrics can be used. Main loop only;
// calls from other threads are moved there.
class AuthenticationManager final : public WebDAVChallengeHandler {
public:
    enum class ChallengeKind : int { serverTrust = 1, clientCertificate = 2, password = 3 };

    // What the WebDAV account supplies when nothing is stored: a name, a password and a title.
    struct ProvidedCredential {
        std::optional<std::string> name;
        std::optional<std::string> password;
        std::string title;
    };
    using CredentialProvider = std::function<ProvidedCredential()>;
    using CredentialSaver = std::function<void(std::optional<std::string> name, std::optional<std::string> password)>;

    // Who raised a challenge. The user decides whose credentials, certificates and trust
    // decisions apply; without one a memory-only store serves. A private tab's passwords are
    // kept for the session only. The user and the presenter are held weakly: a challenge waits
    // in the queue, and a server's certificate is checked off the main loop, while windows close
    // and users go.
    class Context {
    public:
        Context() = default;
        Context(User*, platform::ViewController* presenter, std::optional<platform::URL> pageURL = std::nullopt,
            bool isPrivate = false);

        // Nothing when there was none or it has gone.
        User* user() const;
        platform::ViewController* presenter() const;
        // Whether the user or the presenter the challenge was raised with has gone since: the
        // challenge is then cancelled, as one of a closed tab.
        bool hasLostItsOwner() const;

        std::optional<platform::URL> pageURL;
        bool isPrivate { false };

    private:
        std::optional<std::weak_ptr<User*>> m_user;
        std::optional<std::weak_ptr<platform::Responder>> m_presenter;
    };

    // The LocalAuthentication codes of the two cancellations.
    static constexpr int kUserCancelError = -2;
    static constexpr int kSystemCancelError = -4;
    static constexpr double kBiometricAnswerDelay = 0.1;

    static AuthenticationManager& shared();
    AuthenticationManager();
    ~AuthenticationManager() override;

    // The completion runs exactly once, on the main loop, at once or later.
    void handleChallenge(Context, platform::URLAuthenticationChallenge, platform::AuthChallengeCompletion,
        CredentialProvider = {}, CredentialSaver = {});
    // The WebDAV account's challenges: its user, no presenter, no page, and its stored name and
    // password to fill the prompt.
    void handleChallenge(User&, const platform::URLAuthenticationChallenge&, WebDAVChallengeHandler::CredentialProvider,
        WebDAVChallengeHandler::CredentialSaver, platform::AuthChallengeCompletion) override;
    // Starts waiting challenges until one shows a prompt or none is left.
    void processNextChallenge();

    bool showsAlertBox() const { return m_prompt.has_value(); }
    std::size_t waitingChallengeCount() const { return m_challenges.size(); }

    // Biometrics.
    bool biometricAuthenticationAvailable();
    std::string biometryName();
    // Turns the platform's reply to a biometric evaluation into (granted, fallbackToPassword),
    // delivered 0.1 s later. Only a success grants.
    void scheduleAuthentication(bool success, std::optional<int> errorCode, bool passcodeIncluded,
        std::function<void(bool granted, bool fallbackToPassword)>);

    // The store a challenge of the context reads and writes credentials in.
    platform::URLCredentialStorage& credentialStorage(const Context&);

    // Drops waiting challenges and prompts (tests).
    void reset();

private:
    struct PendingChallenge {
        ChallengeKind kind;
        platform::URLAuthenticationChallenge challenge;
        platform::AuthChallengeCompletion completion;
        Context context;
        CredentialProvider credentialProvider;
        CredentialSaver credentialSaver;
    };
    struct TrustEvaluation;
    using PromptToken = std::uint64_t;

    // Prompts: only the prompt that set the flag clears it.
    PromptToken beginPrompt();
    void endAlert(PromptToken);
    // Answers a challenge whose user or presenter has gone: cancelled, and the queue moves on.
    void dropOrphan(const platform::AuthChallengeCompletion&, std::optional<PromptToken> endingPrompt = std::nullopt);
    void enqueue(ChallengeKind, const platform::URLAuthenticationChallenge&, platform::AuthChallengeCompletion, Context,
        CredentialProvider = {}, CredentialSaver = {});

    void handlePasswordChallenge(Context, platform::URLAuthenticationChallenge, platform::AuthChallengeCompletion,
        CredentialProvider, CredentialSaver);
    void applyCredential(const std::string& name, const std::string& password, const platform::URLAuthenticationChallenge&,
        const Context&, const platform::AuthChallengeCompletion&);

    void handleServerTrustChallenge(Context, platform::URLAuthenticationChallenge, platform::AuthChallengeCompletion);
    void decideServerTrust(std::shared_ptr<TrustEvaluation>);
    void askServerTrust(std::shared_ptr<TrustEvaluation>);
    void answerServerTrust(std::shared_ptr<TrustEvaluation>, PromptToken, int choice);
    void acceptServerTrust(const TrustEvaluation&);

    void handleClientCertificateChallenge(Context, platform::URLAuthenticationChallenge, platform::AuthChallengeCompletion);
    void clientCertificatePasswordEntered(const std::shared_ptr<PendingChallenge>&, PromptToken, std::string passphrase);
    // True when the challenge is answered and the prompt may end; false when a message ends it.
    bool importClientCertificate(const platform::Dictionary& item, const std::string& passphrase,
        const std::shared_ptr<PendingChallenge>&, PromptToken);

    std::deque<PendingChallenge> m_challenges;
    std::optional<PromptToken> m_prompt;
    PromptToken m_nextPrompt { 1 };
    std::unique_ptr<platform::URLCredentialStorage> m_storageWithoutUser;
    std::vector<std::unique_ptr<platform::Timer>> m_timers;
    std::shared_ptr<AuthenticationManager*> m_anchor;
};

} // namespace vu
