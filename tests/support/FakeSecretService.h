#pragma once

#include <gio/gio.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vu::test {

// The desktop's keyring as the Secret Service speaks it on the session bus (a private one the test
// started), answering from a thread of its own: sessions "plain", one collection (the "default"
// alias, "login"), its items with attributes, the search that lists locked items too, secrets, and
// the unlock that asks through a prompt. What the keyring does is the test's to choose: locked, a
// prompt that never completes, a session that is never opened, every call answered with an error, a
// store or a delete refused, its items listed newest first, or no keyring on the bus at all (its
// items kept for a later return). libsecret keeps its connection to a service for the life of a
// process: a test that starts another fake, or takes one off the bus, calls
// secret_service_disconnect() first.
class FakeSecretService {
public:
    enum class PromptAnswer {
        // The prompt shows and stays: no Completed signal ever comes.
        Never,
        // The person unlocks the keyring.
        Unlock,
        // The person cancels: the prompt completes dismissed.
        Dismiss,
    };

    struct Behaviour {
        bool opensSessions { true };
        bool isLocked { false };
        // While locked, its items keep their attributes to themselves (its search still finds them).
        bool hidesLockedAttributes { false };
        PromptAnswer promptAnswer { PromptAnswer::Never };
        // A prompt the person answers reports the keyring unlocked, yet it is locked again at once (a
        // desktop that locks it again right away): its search still finds the items locked.
        bool locksAgainAfterPrompt { false };
        // How many items it takes before it refuses to store any more (CreateItem answers an error).
        int storesAllowed { 1 << 30 };
        bool refusesToDelete { false };
        // Every method call is answered with an error (its properties still read).
        bool answersErrors { false };
        // Its search lists the items newest first.
        bool listsInReverse { false };
        // Without its name on the bus nothing answers for the keyring, as on a desktop without one.
        bool isOnBus { true };
    };

    struct StoredItem {
        std::map<std::string, std::string> attributes;
        std::string secret;
    };

    // On the session bus, or on the bus at the address given.
    explicit FakeSecretService(Behaviour, std::string busAddress = {});
    ~FakeSecretService();
    FakeSecretService(const FakeSecretService&) = delete;
    FakeSecretService& operator=(const FakeSecretService&) = delete;

    // Whether the service has its name on the bus (or, made off the bus, its connection).
    bool isReady() const { return m_isReady; }

    // An item as an earlier run stored it.
    void addItem(StoredItem);
    std::vector<StoredItem> items();
    // The items whose attribute `name` is `value`.
    std::vector<StoredItem> itemsWith(const std::string& name, const std::string& value);
    void setLocked(bool);
    void setStoresAllowed(int);
    void setBehaviour(const Behaviour&);
    // Gives up its name on the bus (no keyring answers there then, as on a desktop without one), or
    // takes it again; its items stay.
    void setOnBus(bool);
    // How many calls it holds without an answer (a session it never opens).
    int heldCalls();
    // How many prompts it showed that never complete.
    int heldPrompts();
    // The person answers the prompts that were left open at last: the keyring is unlocked.
    void unlockHeldPrompts();
    // How often a method was called ("Unlock", "Prompt", "OpenSession", "CreateItem", ...).
    int callCount(const std::string& method);

private:
    struct Item {
        std::string path;
        std::map<std::string, std::string> attributes;
        std::string label;
        std::string secret;
        guint registration { 0 };
    };

    void run();
    void registerItem(Item&);
    std::vector<std::string> matchingPaths(GVariant* attributes) const;
    Item* itemAt(const std::string& path);
    GVariant* methodCall(const std::string& path, const std::string& method, GVariant* parameters,
        GDBusMethodInvocation*, bool& answered);
    GVariant* property(const std::string& path, const std::string& name);
    void completePrompt(const std::string& prompt, bool dismissed);

    static void handleMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
        GDBusMethodInvocation*, gpointer);
    static GVariant* handleGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**,
        gpointer);

    Behaviour m_behaviour;
    std::string m_busAddress;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    bool m_isStarted { false };
    bool m_isReady { false };
    std::thread m_thread;
    GMainContext* m_context { nullptr };
    GMainLoop* m_loop { nullptr };
    GDBusConnection* m_connection { nullptr };
    GDBusNodeInfo* m_node { nullptr };
    std::vector<std::unique_ptr<Item>> m_items;
    std::vector<GDBusMethodInvocation*> m_unanswered;
    std::vector<std::string> m_heldPrompts;
    std::map<std::string, int> m_calls;
    int m_nextItem { 1 };
    int m_nextObject { 1 };
};

} // namespace vu::test
