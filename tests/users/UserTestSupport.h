/*
 * Gives each user test its own temporary data root, a manual clock and fakes that log what the
 * users ask of alerts, services and biometrics. The UsersTest constructor points the process-wide
 * objects at these and its destructor detaches them again. A test sets the answers first, then
 * acts through manager() or a User, and reads the logs last. The fakes complete inside the call
 * unless a test leaves an answer queue empty or holds website deletions back.
 */
#pragma once

#include "foundation/net/Keychain.h"
#include "foundation/storage/StorageManager.h"
#include "platform/foundation/AppContainer.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/runloop/ManualClock.h"
#include "platform/security/Keychain.h"
#include "platform/services/Biometrics.h"
#include "support/TemporaryFolder.h"
#include "users/RecordingCollection.h"
#include "users/TestTexts.h"
#include "users/Settings.h"
#include "users/User.h"
#include "users/UserManager.h"
#include "users/UserPrompter.h"
#include "users/UserServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vu::test {

// Answers alerts from a script: each confirm or text entry takes the next queued answer;
// with none queued the alert stays open (its completion is kept, not called).
class FakePrompter final : public UserPrompter {
public:
    struct Shown {
        std::string kind;
        std::string title;
        std::string message;
        bool isSecure { false };
    };

    bool confirm(platform::ViewController*, const std::string& title, const std::string& message,
        ConfirmCompletion completion) override
    {
        // Logged before canPresent is looked at, so an alert that could not be shown still appears
        // in shown. In that case the result is false and the completion is neither kept nor
        // called.
        shown.push_back({ "confirm", title, message });
        if (!canPresent)
            return false;
        if (confirmations.empty()) {
            // There is room for one open alert of this kind; a second one replaces the kept
            // completion.
            pendingConfirm = std::move(completion);
            return true;
        }
        // The answer leaves the queue before the completion runs, because the completion may open
        // another alert, which has to take the next answer.
        bool answer = confirmations.front();
        confirmations.pop_front();
        completion(answer);
        return true;
    }

    bool askForText(platform::ViewController*, const TextRequest& request, TextCompletion completion) override
    {
        shown.push_back({ "text", request.title, request.message, request.isSecure });
        if (!canPresent)
            return false;
        if (texts.empty()) {
            pendingText = std::move(completion);
            return true;
        }
        // Copied, since pop_front destroys the queued element. The queue can also hold an empty
        // optional, which is passed on like a text.
        auto answer = texts.front();
        texts.pop_front();
        completion(answer);
        return true;
    }

    bool showMessage(platform::ViewController*, const std::string& title, const std::string& message,
        std::function<void()> dismissed) override
    {
        shown.push_back({ "message", title, message });
        if (!canPresent)
            return false;
        // Messages use no queue: they are dismissed at once, so whatever waits for the dismissal
        // runs before this returns.
        dismissed();
        return true;
    }

    std::vector<std::string> kinds() const
    {
        std::vector<std::string> result;
        for (auto& entry : shown)
            result.push_back(entry.kind);
        return result;
    }

    bool canPresent { true };
    std::deque<bool> confirmations;
    std::deque<std::optional<std::string>> texts;
    std::vector<Shown> shown;
    ConfirmCompletion pendingConfirm;
    TextCompletion pendingText;
};

// Records what the users ask of the later subsystems; website-data deletions can be held
// back to show that a completion waits for them.
class FakeUserServices final : public UserServices {
public:
    void deleteWebsiteData(User& user, WebsiteDataDeletion kind, Completion done) override
    {
        // The kind is logged as its number, so an entry reads like "admin deleteWebsiteData:0".
        record(user, "deleteWebsiteData:" + std::to_string(static_cast<int>(kind)));
        // While held, the completion stays in heldDeletions until the test calls it; nothing here
        // calls it later.
        if (holdWebsiteDeletions)
            heldDeletions.push_back(std::move(done));
        else
            done();
    }
    // Hands out the same object as recording(), so a test can inspect the very collection that the
    // user worked on.
    ItemsCollection* collection(User& user, UserStore store) override { return &collections.recording(user, store); }
    RecordingCollection& recording(User& user, UserStore store) { return collections.recording(user, store); }
    void suspendWebsiteData(User& user) override { record(user, "suspendWebsiteData"); }
    void removeWebsiteDataStore(User& user) override { record(user, "removeWebsiteDataStore"); }
    void restoreCookies(User& user, Completion done) override
    {
        record(user, "restoreCookies");
        done();
    }
    void activateDownloads(User& user) override { record(user, "activateDownloads"); }
    void deactivateDownloads(User& user) override { record(user, "deactivateDownloads"); }
    void releaseSharedDownloadFolders(User& user, bool includingPrivate) override
    {
        record(user, includingPrivate ? "releaseDownloads:private" : "releaseDownloads:shared");
    }
    void saveTabSession(User& user) override { record(user, "saveTabSession"); }
    void closeAllTabs(User& user) override { record(user, "closeAllTabs"); }
    void closePrivateTabs(User& user) override { record(user, "closePrivateTabs"); }
    void removeSharedTabs(User& user) override { record(user, "removeSharedTabs"); }
    void applyWindowAppearance() override { ++windowAppearances; }
    void clearWidgetData(User& user) override { record(user, "clearWidgetData"); }
    void clearIndex(User& user) override { record(user, "clearIndex"); }
    void importData(User& user, std::string_view kind, std::optional<std::string_view> source,
        platform::ViewController*, std::function<void(bool)> completion) override
    {
        // A missing source is logged as "-", which keeps it apart from an empty one: "admin
        // import:x:-" against "admin import:x:".
        record(user, "import:" + std::string(kind) + ":" + std::string(source.value_or("-")));
        if (completion)
            completion(true);
    }
    void exportData(User& user, std::string_view kind, std::optional<std::string_view> destination,
        platform::ViewController*, platform::View*) override
    {
        record(user, "export:" + std::string(kind) + ":" + std::string(destination.value_or("-")));
    }

    // The user's identifier comes first, then a space and the call. called() compares whole
    // entries, so a test must give the identifier and any suffix exactly.
    void record(User& user, std::string call) { calls.push_back(user.id() + " " + std::move(call)); }
    bool called(const std::string& call) const { return std::ranges::find(calls, call) != calls.end(); }

    std::vector<std::string> calls;
    RecordingCollections collections;
    int windowAppearances { 0 };
    bool holdWebsiteDeletions { false };
    std::vector<Completion> heldDeletions;
};

// Reports the preset outcome for every evaluation, whether or not available is set, and keeps the
// policies in the order asked. UsersTest does not install it; a test that needs it does so itself.
class FakeBiometrics final : public platform::Biometrics {
public:
    void queryAvailability(AvailabilityCompletion completion) override
    {
        completion({ available, available ? BiometryType::touchID : BiometryType::none });
    }
    void evaluate(Policy policy, const std::string&, Completion completion) override
    {
        policies.push_back(policy);
        completion(outcome);
    }

    bool available { true };
    Outcome outcome { Outcome::success };
    std::vector<Policy> policies;
};

// Collects the notifications of one name.
class NotificationRecorder {
public:
    // The observer captures this, so the recorder has to stay where it was built.
    explicit NotificationRecorder(std::string name)
        : m_token(platform::NotificationCenter::defaultCenter().addObserver(
            std::move(name), [this](const platform::Notification& notification) { posted.push_back(notification); }))
    {
    }

    std::vector<platform::Notification> posted;

private:
    // Declared after posted, so it is built last and destroyed first; the vector exists for as
    // long as the token does.
    std::unique_ptr<platform::ObserverToken> m_token;
};

// A data root with the users folder, the keychain, the standard defaults, a manual clock,
// the fake prompter and services, and a fresh user manager.
class UsersTest : public ::testing::Test {
protected:
    // The members are already built when this body runs, so their paths and addresses can be used.
    // The manager is reset last, when the folders, the keychain and the fakes it will work with
    // are in place.
    UsersTest()
    {
        platform::AppContainer::setRoot(m_root.path());
        StorageManager::resetShared({ .documents = m_root / "Documents", .caches = m_root / "Caches" });
        platform::Keychain::setStandardFolder(m_root / "Keychain");
        UserPrompter::setCurrent(&m_prompter);
        UserServices::setCurrent(&m_services);
        UserManager::resetShared();
    }
    ~UsersTest() override
    {
        // The collections were made for the manager's users, so they are cleared before those
        // users go. The manager is then reset while the services and the prompter are still
        // current, and only after that are the fakes detached.
        m_services.collections.clear();
        UserManager::resetShared();
        platform::Biometrics::setShared(nullptr);
        UserServices::setCurrent(nullptr);
        UserPrompter::setCurrent(nullptr);
        platform::AppContainer::setRoot({});
    }

    UserManager& manager() { return UserManager::shared(); }
    std::filesystem::path usersFolder() const { return m_root / "Documents" / ".Users"; }
    std::filesystem::path userFolder(std::string_view id) const { return usersFolder() / id; }
    // The manager owns the user, so the reference ends with its removal or replacement. Every call
    // makes a new identifier, so two calls with the default name add two users.
    User& addCustomUser(std::string name = "Ann")
    {
        return manager().addUser(std::make_unique<User>(User::makeIdentifier(), true, UserType::custom, name));
    }
    double now() const { return platform::Date::now().timeIntervalSinceReferenceDate(); }
    platform::Dictionary record(const User& user) const;
    void writeRecord(std::string_view id, const platform::Dictionary&);
    // Gives nullopt when the key was never set, which differs from the empty string stored when
    // nobody is current.
    std::optional<std::string> currentUserID() const
    {
        return platform::UserDefaults::standard().stringForKey(UserManager::kCurrentUserIDKey);
    }

    // Has to be declared first: m_texts takes a path from it while being built, and members are
    // destroyed in reverse order, so the folder outlasts the others.
    TemporaryFolder m_root;
    BracketedTexts m_texts { m_root / "resources", {} };
    // Time moves only when a test advances it, so delayed work can be brought on without waiting.
    platform::ManualClock m_clock;
    FakePrompter m_prompter;
    FakeUserServices m_services;
};

} // namespace vu::test
