#include "platform/security/Keychain.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/runloop/ManualClock.h"
#include "platform/security/SecretServiceKeychain.h"
#include "support/Bytes.h"
#include "support/FakeSecretService.h"
#include "support/KilledSaves.h"
#include "support/PrivateSessionBus.h"
#include "support/RunUntil.h"
#include "support/TemporaryFolder.h"
#include "support/TimeScale.h"

#include <gtest/gtest.h>

#include <fmt/core.h>
#include <gio/gio.h>
#include <libsecret/secret.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

namespace fs = std::filesystem;
using vu::test::bytes;
using vu::test::TemporaryFolder;

// The desktop's own keyring daemon, unlocked, on the suite's private session bus and with its
// keyrings in a temporary home: no test reaches the session's real keyring.
class SecretServiceKeyringDaemon {
public:
    explicit SecretServiceKeyringDaemon(const fs::path& home)
    {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry; ++entry)
            environment.emplace_back(*entry);
        for (auto [name, folder] : { std::pair { "HOME", "" }, { "XDG_DATA_HOME", "data" },
                 { "XDG_CONFIG_HOME", "config" }, { "XDG_CACHE_HOME", "cache" }, { "XDG_RUNTIME_DIR", "run" } }) {
            fs::create_directories(home / folder);
            fs::permissions(home / folder, fs::perms::owner_all);
            environment.push_back(fmt::format("{}={}", name, (home / folder).string()));
        }
        std::vector<std::string> arguments { "gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets" };
        auto argv = pointers(arguments);
        auto envp = pointers(environment);
        gint input = -1;
        GPid pid = 0;
        auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH_FROM_ENVP | G_SPAWN_DO_NOT_REAP_CHILD
            | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
        if (!g_spawn_async_with_pipes(
                nullptr, argv.data(), envp.data(), flags, nullptr, nullptr, &pid, &input, nullptr, nullptr, nullptr))
            return;
        m_pid = pid;
        // The password that unlocks its login keyring, read once from its input.
        [[maybe_unused]] auto written = write(input, "keyring", 7);
        close(input);
        m_isReady = waitForName();
    }
    ~SecretServiceKeyringDaemon()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }

    bool isReady() const { return m_isReady; }

private:
    static std::vector<char*> pointers(std::vector<std::string>& strings)
    {
        std::vector<char*> result;
        for (auto& string : strings)
            result.push_back(string.data());
        result.push_back(nullptr);
        return result;
    }

    static bool waitForName()
    {
        struct Wait {
            bool appeared { false };
            bool timedOut { false };
        } wait;
        auto watch = g_bus_watch_name(
            G_BUS_TYPE_SESSION, "org.freedesktop.secrets", G_BUS_NAME_WATCHER_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, gpointer data) { static_cast<Wait*>(data)->appeared = true; },
            nullptr, &wait, nullptr);
        auto timeout = g_timeout_add(
            static_cast<guint>(20000 * vu::test::timeScale()),
            [](gpointer data) {
                static_cast<Wait*>(data)->timedOut = true;
                return G_SOURCE_REMOVE;
            },
            &wait);
        while (!wait.appeared && !wait.timedOut)
            g_main_context_iteration(nullptr, true);
        if (!wait.timedOut)
            g_source_remove(timeout);
        g_bus_unwatch_name(watch);
        return wait.appeared;
    }

    GPid m_pid { 0 };
    bool m_isReady { false };
};

KeychainItem secretServicePassword(std::string account, std::string_view secret)
{
    return { KeychainItemClass::GenericPassword, "UserData", std::move(account), "UserData", "afterFirstUnlock",
        bytes(secret) };
}

KeychainQuery secretServiceQuery(std::string account)
{
    return { KeychainItemClass::GenericPassword, "UserData", std::move(account), std::nullopt };
}

// The keyring has answered: the keychain knows where its items live.
::testing::AssertionResult keyringAnswered(const Keychain& keychain)
{
    if (vu::test::runUntil([&] { return !keychain.isWaitingForKeyring(); }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the keyring never answered";
}

// A session bus with no Secret Service on it: the items stay in the folder's file.
TEST(KeychainWithoutSecretService, KeepsTheItemsInTheFile)
{
    auto* bus = vu::test::startPrivateSessionBus();
    TemporaryFolder folder { "vu-keychain-service" };
    {
        Keychain keychain(folder.path(), KeychainStorage::DesktopWhereAvailable);
        ASSERT_TRUE(keyringAnswered(keychain));
        ASSERT_TRUE(keychain.add(secretServicePassword("keychain-alice", "alice's secret")));
        EXPECT_FALSE(keychain.isInSecretService());
        EXPECT_EQ(keychain.copyMatching(secretServiceQuery("keychain-bob")).error(), KeychainStatus::ItemNotFound);
    }
    EXPECT_EQ(Keychain(folder.path()).copyMatching(secretServiceQuery("keychain-alice")),
        secretServicePassword("keychain-alice", "alice's secret"));
    secret_service_disconnect();
    g_test_dbus_down(bus);
    g_object_unref(bus);
}

class KeychainSecretServiceTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_bus = vu::test::startPrivateSessionBus();
        s_home = new TemporaryFolder("vu-keyring-home");
        s_daemon = new SecretServiceKeyringDaemon(s_home->path());
    }
    static void TearDownTestSuite()
    {
        // libsecret keeps a reference to the bus's connection for the rest of the process, which
        // taking the bus down (or its last reference) would wait for in vain: the bus is only stopped.
        secret_service_disconnect();
        delete s_daemon;
        delete s_home;
        vu::test::stopPrivateSessionBus(s_bus);
    }
    void SetUp() override { ASSERT_TRUE(s_daemon->isReady()) << "gnome-keyring-daemon did not start"; }

    static inline GTestDBus* s_bus { nullptr };
    static inline TemporaryFolder* s_home { nullptr };
    static inline SecretServiceKeyringDaemon* s_daemon { nullptr };

    TemporaryFolder folder { "vu-keychain-service" };
    // The end of a keychain waits for the daemon to take its changes, however long a busy machine
    // makes that: its bound runs on this clock, which never moves.
    ManualClock m_clock;
};

TEST_F(KeychainSecretServiceTest, KeepsTheItemsInTheKeyringAndNothingInTheFolder)
{
    auto alice = secretServicePassword("keychain-alice", "alice's secret");
    auto bob = secretServicePassword("keychain-bob", std::string("bob\0's secret", 14));
    {
        Keychain keychain(folder.path(), KeychainStorage::DesktopWhereAvailable);
        ASSERT_TRUE(keyringAnswered(keychain));
        ASSERT_TRUE(keychain.add(alice));
        ASSERT_TRUE(keychain.add(bob));
        EXPECT_EQ(keychain.add(alice).error(), KeychainStatus::DuplicateItem);
        keychain.finishWrites();
        EXPECT_TRUE(keychain.isInSecretService());
    }
    EXPECT_TRUE(fs::is_empty(folder.path()));
    // The folder's own file knows nothing of them.
    EXPECT_EQ(Keychain(folder.path()).copyMatching({ .service = "UserData" }).error(), KeychainStatus::ItemNotFound);

    Keychain reopened(folder.path(), KeychainStorage::DesktopWhereAvailable);
    ASSERT_TRUE(keyringAnswered(reopened));
    EXPECT_EQ(reopened.copyAllMatching({ .service = "UserData" }), (std::vector { alice, bob }));

    ASSERT_TRUE(reopened.update(secretServiceQuery("keychain-alice"), { bytes("new secret"), "whenUnlocked" }));
    auto changed = alice;
    changed.data = bytes("new secret");
    changed.accessibility = "whenUnlocked";
    EXPECT_EQ(reopened.copyAllMatching({ .service = "UserData" }), (std::vector { changed, bob }));

    ASSERT_TRUE(reopened.deleteMatching(secretServiceQuery("keychain-bob")));
    EXPECT_EQ(reopened.copyAllMatching({ .service = "UserData" }), (std::vector { changed }));
    EXPECT_EQ(reopened.deleteMatching(secretServiceQuery("keychain-bob")).error(), KeychainStatus::ItemNotFound);
    reopened.finishWrites();

    Keychain third(folder.path(), KeychainStorage::DesktopWhereAvailable);
    ASSERT_TRUE(keyringAnswered(third));
    EXPECT_EQ(third.copyAllMatching({ .service = "UserData" }), (std::vector { changed }));
}

TEST_F(KeychainSecretServiceTest, TwoDataFoldersKeepTheirItemsApart)
{
    TemporaryFolder other { "vu-keychain-service" };
    Keychain first(folder.path(), KeychainStorage::DesktopWhereAvailable);
    Keychain second(other.path(), KeychainStorage::DesktopWhereAvailable);
    ASSERT_TRUE(keyringAnswered(first));
    ASSERT_TRUE(keyringAnswered(second));
    ASSERT_TRUE(first.add(secretServicePassword("keychain-admin", "first profile")));
    ASSERT_TRUE(second.add(secretServicePassword("keychain-admin", "second profile")));
    first.finishWrites();
    second.finishWrites();

    ASSERT_TRUE(first.deleteMatching({ .service = "UserData" }));
    first.finishWrites();
    Keychain firstAgain(folder.path(), KeychainStorage::DesktopWhereAvailable);
    Keychain secondAgain(other.path(), KeychainStorage::DesktopWhereAvailable);
    ASSERT_TRUE(keyringAnswered(firstAgain));
    ASSERT_TRUE(keyringAnswered(secondAgain));
    EXPECT_EQ(firstAgain.copyMatching(secretServiceQuery("keychain-admin")).error(), KeychainStatus::ItemNotFound);
    EXPECT_EQ(secondAgain.copyMatching(secretServiceQuery("keychain-admin")),
        secretServicePassword("keychain-admin", "second profile"));
}

// The file of an earlier version (or of a run whose keyring took nothing) is merged in: its items
// win, and what the keyring holds besides stays.
TEST_F(KeychainSecretServiceTest, MergesTheItemsOfTheFileOnceAndThenDeletesIt)
{
    auto alice = secretServicePassword("keychain-alice", "alice's secret");
    auto bob = secretServicePassword("keychain-bob", "bob's secret");
    auto carol = secretServicePassword("keychain-carol", "carol's secret");
    {
        Keychain keychain(folder.path(), KeychainStorage::DesktopWhereAvailable);
        ASSERT_TRUE(keyringAnswered(keychain));
        ASSERT_TRUE(keychain.add(carol));
        ASSERT_TRUE(keychain.add(secretServicePassword("keychain-alice", "alice's old secret")));
    }
    {
        Keychain file(folder.path());
        ASSERT_TRUE(file.add(alice));
        ASSERT_TRUE(file.add(bob));
    }
    Keychain keychain(folder.path(), KeychainStorage::DesktopWhereAvailable);
    ASSERT_TRUE(keyringAnswered(keychain));
    EXPECT_EQ(keychain.copyAllMatching({ .service = "UserData" }), (std::vector { carol, alice, bob }));
    keychain.finishWrites();
    EXPECT_FALSE(fs::exists(keychain.itemsFile()));
    EXPECT_FALSE(fs::exists(keychain.keyFile()));

    // Moved once: an item deleted afterwards does not come back from anywhere.
    ASSERT_TRUE(keychain.deleteMatching(secretServiceQuery("keychain-alice")));
    keychain.finishWrites();
    Keychain reopened(folder.path(), KeychainStorage::DesktopWhereAvailable);
    ASSERT_TRUE(keyringAnswered(reopened));
    EXPECT_EQ(reopened.copyAllMatching({ .service = "UserData" }), (std::vector { carol, bob }));
}

// A file that does not open keeps its items where they are; the keyring never holds half of them.
TEST_F(KeychainSecretServiceTest, KeepsAFileItCannotReadAndAnswersItsError)
{
    {
        Keychain file(folder.path());
        ASSERT_TRUE(file.add(secretServicePassword("keychain-alice", "alice's secret")));
    }
    ASSERT_TRUE(vu::test::writeFile(folder / Keychain::kKeyFileName, std::string(32, 'k')));
    auto before = vu::test::readFile(folder / Keychain::kItemsFileName);

    Keychain keychain(folder.path(), KeychainStorage::DesktopWhereAvailable);
    EXPECT_EQ(keychain.copyMatching(secretServiceQuery("keychain-alice")).error(), KeychainStatus::AuthFailed);
    EXPECT_FALSE(keychain.isInSecretService());
    EXPECT_EQ(vu::test::readFile(folder / Keychain::kItemsFileName), before);
}

// MARK: - Keyrings that cannot take the items

// A property-list dictionary, as the users' keychain dictionaries are.
Data dictionaryData(Dictionary dictionary) { return *serializePropertyList(Value(std::move(dictionary))); }

// Counts one notification.
class KeyringNoticeCounter {
public:
    KeyringNoticeCounter()
        : m_token(NotificationCenter::defaultCenter().addObserver(
            std::string(Keychain::kKeyringUnavailableNotification), [this](const Notification&) { ++count; }))
    {
    }
    int count { 0 };

private:
    std::unique_ptr<ObserverToken> m_token;
};

// Fakes of the keyring on the suite's private session bus, one a test; the keychain's time bounds
// are run out on the manual clock.
class KeychainKeyringFaultTest : public testing::Test {
protected:
    static void SetUpTestSuite() { s_bus = vu::test::startPrivateSessionBus(); }
    static void TearDownTestSuite() { vu::test::stopPrivateSessionBus(s_bus); }
    // The next fake is a new service to libsecret, which keeps the one it met first.
    void TearDown() override { secret_service_disconnect(); }

    // An item as an earlier run of this folder stored it.
    vu::test::FakeSecretService::StoredItem earlierItem(const std::string& account, const Data& data, int order)
    {
        return earlierItemOf(folder.path(), account, data, order);
    }
    static vu::test::FakeSecretService::StoredItem earlierItemOf(
        const fs::path& dataFolder, const std::string& account, const Data& data, int order)
    {
        return { { { "xdg:schema", "org.vureduvaraz.Keychain" }, { "dataFolder", fs::absolute(dataFolder).lexically_normal().string() },
                     { "class", "genp" }, { "service", "UserData" }, { "account", account }, { "label", "UserData" },
                     { "accessibility", "afterFirstUnlock" }, { "order", std::to_string(order) } },
            std::string(data.begin(), data.end()) };
    }
    // One version of an item, as a run that replaced it stored it.
    static vu::test::FakeSecretService::StoredItem versionOf(const fs::path& dataFolder, const std::string& account,
        const Data& data, int generation, const std::string& accessibility)
    {
        auto item = earlierItemOf(dataFolder, account, data, 0);
        item.attributes["generation"] = std::to_string(generation);
        item.attributes["accessibility"] = accessibility;
        return item;
    }

    std::optional<Dictionary> storedDictionary(vu::test::FakeSecretService& keyring, const std::string& account)
    {
        auto found = keyring.itemsWith("account", account);
        if (found.size() != 1)
            return std::nullopt;
        auto value = parsePropertyList(bytes(found.front().secret));
        return value && value->isDictionary() ? std::optional(*value->dictionary()) : std::nullopt;
    }

    // Waits until the keychain's call reached the keyring, and its time bound runs.
    void waitForCall(vu::test::FakeSecretService& keyring, const char* method)
    {
        ASSERT_TRUE(vu::test::runUntil([&] { return keyring.callCount(method) > 0; })) << method;
        RunLoop::main().runUntilIdle();
    }

    static inline GTestDBus* s_bus { nullptr };
    TemporaryFolder folder { "vu-keychain-fault" };
    ManualClock m_clock;
};

TEST_F(KeychainKeyringFaultTest, ALockedKeyringWhosePromptNeverCompletesKeepsThisRunsChangesInTheFileAndMergesThemLater)
{
    vu::test::FakeSecretService keyring({ .isLocked = true, .promptAnswer = vu::test::FakeSecretService::PromptAnswer::Never });
    ASSERT_TRUE(keyring.isReady());
    keyring.addItem(earlierItem("keychain-admin",
        dictionaryData({ { "login_password", "hash" }, { "webforms", Array { "kept login" } }, { "id", "admin" } }), 0));
    KeyringNoticeCounter notices;
    {
        Keychain keychain(folder.path(), KeychainStorage::DesktopWhereAvailable);
        waitForCall(keyring, "Prompt");
        EXPECT_TRUE(keychain.isWaitingForKeyring());
        // The locked item is there, only not readable: never "not found".
        EXPECT_EQ(keychain.copyMatching(secretServiceQuery("keychain-admin")).error(), KeychainStatus::Locked);
        EXPECT_TRUE(keychain.holdsUnreadItems(secretServiceQuery("keychain-admin")));
        EXPECT_EQ(keychain.copyMatching(secretServiceQuery("keychain-bob")).error(), KeychainStatus::ItemNotFound);
        EXPECT_FALSE(keychain.holdsUnreadItems(secretServiceQuery("keychain-bob")));

        // Written over the locked item: its other entries stay in the keyring.
        ASSERT_TRUE(keychain.update(secretServiceQuery("keychain-admin"),
            { dictionaryData({ { "webforms", Array { "new login" } }, { "id", "admin" } }), std::nullopt }));
        auto bob = secretServicePassword("keychain-bob", "bob's secret");
        ASSERT_TRUE(keychain.add(bob));
        EXPECT_EQ(keychain.copyMatching(secretServiceQuery("keychain-bob")), bob) << "a read after a write sees it";

        m_clock.advance(KeyringTimeBounds {}.prompt);
        ASSERT_TRUE(keyringAnswered(keychain));
        EXPECT_TRUE(vu::test::runUntil([&] { return keyring.callCount("Dismiss") == 1; })) << "the prompt stays";
        EXPECT_FALSE(keychain.isInSecretService());
        EXPECT_TRUE(fs::exists(keychain.itemsFile()));
        ASSERT_TRUE(keychain.add(secretServicePassword("keychain-carol", "carol's secret")));
        RunLoop::main().runUntilIdle();
    }
    EXPECT_EQ(keyring.callCount("Unlock"), 1) << "one unlock prompt a run";
    EXPECT_EQ(notices.count, 1);
    EXPECT_EQ(storedDictionary(keyring, "keychain-admin")->at("webforms"), Value(Array { "kept login" }));
    EXPECT_TRUE(keyring.itemsWith("account", "keychain-bob").empty());

    // The next start finds the keyring unlocked and merges this run's changes into it.
    keyring.setLocked(false);
    Keychain next(folder.path(), KeychainStorage::DesktopWhereAvailable);
    ASSERT_TRUE(keyringAnswered(next));
    next.finishWrites();
    EXPECT_TRUE(next.isInSecretService());
    auto admin = storedDictionary(keyring, "keychain-admin");
    ASSERT_TRUE(admin);
    EXPECT_EQ(admin->at("login_password"), Value("hash"));
    EXPECT_EQ(admin->at("webforms"), Value(Array { "kept login", "new login" }));
    EXPECT_EQ(next.copyMatching(secretServiceQuery("keychain-bob")), secretServicePassword("keychain-bob", "bob's secret"));
    EXPECT_EQ(keyring.itemsWith("account", "keychain-carol").size(), 1u);
    EXPECT_EQ(keyring.callCount("Unlock"), 1);
}

TEST_F(KeychainKeyringFaultTest, ACancelledUnlockKeepsTheChangesInTheFileAtOnce)
{
    vu::test::FakeSecretService keyring({ .isLocked = true, .promptAnswer = vu::test::FakeSecretService::PromptAnswer::Dismiss });
    keyring.addItem(earlierItem("keychain-admin", dictionaryData({ { "login_password", "hash" } }), 0));
    KeyringNoticeCounter notices;
    Keychain keychain(folder.path(), KeychainStorage::DesktopWhereAvailable);
    ASSERT_TRUE(keyringAnswered(keychain));
    EXPECT_EQ(notices.count, 1);
    EXPECT_EQ(keychain.copyMatching(secretServiceQuery("keychain-admin")).error(), KeychainStatus::Locked);
    ASSERT_TRUE(keychain.add(secretServicePassword("keychain-bob", "bob's secret")));
    EXPECT_EQ(Keychain(folder.path()).copyMatching(secretServiceQuery("keychain-bob")),
        secretServicePassword("keychain-bob", "bob's secret"));
    EXPECT_EQ(keyring.callCount("Unlock"), 1);
}

// The person is asked once a run to unlock the keyring: a keyring that is locked again right after
// the person unlocked it keeps the run's changes in the file, and the prompt does not come back.
TEST_F(KeychainKeyringFaultTest, TheUnlockPromptComesOnceARunEvenWhenTheKeyringIsLockedAgain)
{
    vu::test::FakeSecretService keyring({ .isLocked = true,
        .promptAnswer = vu::test::FakeSecretService::PromptAnswer::Unlock,
        .locksAgainAfterPrompt = true });
    keyring.addItem(earlierItem("keychain-admin", dictionaryData({ { "login_password", "hash" } }), 0));
    KeyringNoticeCounter notices;
    Keychain keychain(folder.path(), KeychainStorage::DesktopWhereAvailable);
    ASSERT_TRUE(keyringAnswered(keychain)) << "prompted " << keyring.callCount("Prompt") << " times";
    EXPECT_EQ(keyring.callCount("Prompt"), 1);
    EXPECT_EQ(notices.count, 1);
    EXPECT_FALSE(keychain.isInSecretService());
    EXPECT_EQ(keychain.copyMatching(secretServiceQuery("keychain-admin")).error(), KeychainStatus::Locked);
    ASSERT_TRUE(keychain.add(secretServicePassword("keychain-bob", "bob's secret")));
    EXPECT_EQ(Keychain(folder.path()).copyMatching(secretServiceQuery("keychain-bob")),
        secretServicePassword("keychain-bob", "bob's secret"));
    EXPECT_EQ(keyring.callCount("Prompt"), 1);
}

TEST_F(KeychainKeyringFaultTest, AKeyringThatNeverOpensASessionIsLeftAfterItsBound)
{
    vu::test::FakeSecretService keyring({ .opensSessions = false });
    KeyringNoticeCounter notices;
    Keychain keychain(folder.path(), KeychainStorage::DesktopWhereAvailable);
    waitForCall(keyring, "OpenSession");
    // Nothing is known of the keyring's items yet: no answer is "not found".
    EXPECT_EQ(keychain.copyMatching(secretServiceQuery("keychain-admin")).error(), KeychainStatus::Locked);
    ASSERT_TRUE(keychain.add(secretServicePassword("keychain-admin", "admin's secret")));
    m_clock.advance(KeyringTimeBounds {}.answer);
    ASSERT_TRUE(keyringAnswered(keychain));
    EXPECT_EQ(notices.count, 1);
    EXPECT_FALSE(keychain.isInSecretService());
    EXPECT_EQ(keychain.copyMatching(secretServiceQuery("keychain-admin")),
        secretServicePassword("keychain-admin", "admin's secret"));
    EXPECT_EQ(Keychain(folder.path()).copyMatching(secretServiceQuery("keychain-admin")),
        secretServicePassword("keychain-admin", "admin's secret"));
}

// A first start deletes every user's item before anything else: asked before the keyring answered,
// the deletion reaches the keyring's items first, and a password written right after it stays.
TEST_F(KeychainKeyringFaultTest, ADeletionAskedBeforeTheKeyringAnsweredComesBeforeTheWritesAfterIt)
{
    vu::test::FakeSecretService keyring({});
    keyring.addItem(earlierItem("keychain-admin", bytes("an earlier installation's"), 0));
    keyring.addItem(earlierItem("keychain-ann", bytes("an earlier installation's"), 1));
    auto admin = secretServicePassword("keychain-admin", "this run's");
    {
        Keychain keychain(folder.path(), KeychainStorage::DesktopWhereAvailable);
        ASSERT_TRUE(keychain.isWaitingForKeyring());
        EXPECT_EQ(statusOf(keychain.deleteMatching({ .service = "UserData" })), KeychainStatus::Locked)
            << "not done until the keyring has named its items";
        ASSERT_TRUE(keychain.add(admin));
        ASSERT_TRUE(keyringAnswered(keychain));
        keychain.finishWrites();
        EXPECT_TRUE(keychain.isInSecretService());
        EXPECT_EQ(keychain.copyAllMatching({ .service = "UserData" }), std::vector { admin });
    }
    auto stored = keyring.itemsWith("account", "keychain-admin");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.front().secret, "this run's");
    EXPECT_TRUE(keyring.itemsWith("account", "keychain-ann").empty());
}

// The keyring is there and unlocked but takes nothing (no default keyring, a refused unlock of it):
// the secret is kept in the file, and moves at a later start whose keyring takes it.
TEST_F(KeychainKeyringFaultTest, ASecretTheKeyringRefusesIsKeptInTheFile)
{
    vu::test::FakeSecretService keyring({ .storesAllowed = 0 });
    KeyringNoticeCounter notices;
    auto admin = secretServicePassword("keychain-admin", "admin's secret");
    {
        Keychain keychain(folder.path(), KeychainStorage::DesktopWhereAvailable);
        ASSERT_TRUE(keyringAnswered(keychain));
        EXPECT_TRUE(keychain.isInSecretService());
        ASSERT_TRUE(keychain.add(admin));
        ASSERT_TRUE(vu::test::runUntil([&] { return notices.count > 0; }));
        EXPECT_FALSE(keychain.isInSecretService());
        EXPECT_EQ(keychain.copyMatching(secretServiceQuery("keychain-admin")), admin);
    }
    EXPECT_EQ(Keychain(folder.path()).copyMatching(secretServiceQuery("keychain-admin")), admin);

    keyring.setStoresAllowed(10);
    Keychain next(folder.path(), KeychainStorage::DesktopWhereAvailable);
    ASSERT_TRUE(keyringAnswered(next));
    next.finishWrites();
    EXPECT_TRUE(next.isInSecretService());
    EXPECT_EQ(keyring.itemsWith("account", "keychain-admin").front().secret, "admin's secret");
}

// The move of the file into the keyring keeps the file until every entry of it is stored: a
// store refused half-way, and a deletion refused, both leave it.
TEST_F(KeychainKeyringFaultTest, TheMoveKeepsTheFileWhenAnyEntryFails)
{
    struct Case {
        const char* name;
        vu::test::FakeSecretService::Behaviour behaviour;
    };
    for (auto& test : { Case { "the second store is refused", { .storesAllowed = 1 } },
             Case { "the deletion is refused", { .refusesToDelete = true } } }) {
        SCOPED_TRACE(test.name);
        TemporaryFolder caseFolder { "vu-keychain-move" };
        vu::test::FakeSecretService keyring(test.behaviour);
        auto carol = earlierItem("keychain-carol", bytes("carol's"), 0);
        carol.attributes["dataFolder"] = fs::absolute(caseFolder.path()).lexically_normal().string();
        keyring.addItem(carol);
        {
            // A run whose keyring could not be reached: its changes wait in the file.
            Keychain file(caseFolder.path());
            ASSERT_TRUE(file.add(secretServicePassword("keychain-alice", "alice's")));
            ASSERT_TRUE(file.add(secretServicePassword("keychain-bob", "bob's")));
        }
        {
            Keychain keychain(caseFolder.path(), KeychainStorage::DesktopWhereAvailable);
            ASSERT_TRUE(keyringAnswered(keychain));
            ASSERT_TRUE(keychain.deleteMatching(secretServiceQuery("keychain-carol")));
            keychain.finishWrites();
            EXPECT_FALSE(keychain.isInSecretService());
            EXPECT_TRUE(fs::exists(keychain.itemsFile()));
            EXPECT_TRUE(fs::exists(keychain.keyFile()));
        }
        // Nothing is lost: what the keyring did not take is still in the file.
        std::vector<std::string> missing;
        Keychain file(caseFolder.path());
        for (auto* account : { "keychain-alice", "keychain-bob" }) {
            bool inKeyring = !keyring.itemsWith("account", account).empty();
            if (!inKeyring && !file.copyMatching(secretServiceQuery(account)))
                missing.push_back(account);
        }
        EXPECT_TRUE(missing.empty()) << missing.front();
        secret_service_disconnect();
    }
}


// What the keyring could not take of a deletion waits in the file, in each way the keyring fails
// (absent from the bus among them): the deletion reads as done for the rest of the run (an item
// deleted and added again is the new one), survives a run without a keyring, and reaches the keyring
// at the next start that has one.
TEST_F(KeychainKeyringFaultTest, ADeletionTheKeyringCannotTakeIsAppliedAtTheNextStartThatHasIt)
{
    using Behaviour = vu::test::FakeSecretService::Behaviour;
    using vu::test::FakeSecretService;
    struct Case {
        const char* name;
        Behaviour behaviour;
        // A deletion of an item it named is done; one of an item it may hold unnamed is not yet.
        KeychainStatus namedDeletion;
    };
    for (auto& test : { Case { "locked, its unlock cancelled",
                            { .isLocked = true, .promptAnswer = FakeSecretService::PromptAnswer::Dismiss }, KeychainStatus::Success },
             Case { "locked, its items keep their names to themselves",
                 { .isLocked = true, .hidesLockedAttributes = true, .promptAnswer = FakeSecretService::PromptAnswer::Dismiss },
                 KeychainStatus::Locked },
             Case { "never opening a session", { .opensSessions = false }, KeychainStatus::Locked },
             Case { "answering every call with an error", { .answersErrors = true }, KeychainStatus::Locked },
             // The file is the keychain then, and a read of what it does not hold finds nothing.
             Case { "not on the bus", { .isOnBus = false }, KeychainStatus::ItemNotFound },
             Case { "refusing to delete", { .refusesToDelete = true }, KeychainStatus::Success } }) {
        SCOPED_TRACE(test.name);
        KeyringNoticeCounter notices;
        TemporaryFolder caseFolder { "vu-keychain-deletion" };
        auto stored = [&](const char* account, const char* secret, int order) {
            return earlierItemOf(caseFolder.path(), account, bytes(secret), order);
        };
        std::vector<FakeSecretService::StoredItem> kept;
        {
            FakeSecretService keyring(test.behaviour);
            ASSERT_TRUE(keyring.isReady());
            for (auto& item : { stored("keychain-admin", "admin's", 0), stored("keychain-ann", "ann's", 1),
                     stored("keychain-bob", "bob's", 2), stored("keychain-erin", "erin's", 3) })
                keyring.addItem(item);
            Keychain keychain(caseFolder.path(), KeychainStorage::DesktopWhereAvailable);
            // One deletion asked before the keyring answered, the others after.
            ASSERT_EQ(statusOf(keychain.deleteMatching(secretServiceQuery("keychain-ann"))), KeychainStatus::Locked);
            if (test.behaviour.opensSessions)
                ASSERT_TRUE(keyringAnswered(keychain));
            else
                waitForCall(keyring, "OpenSession");
            ASSERT_EQ(statusOf(keychain.deleteMatching(secretServiceQuery("keychain-bob"))), test.namedDeletion);
            ASSERT_TRUE(keychain.add(secretServicePassword("keychain-bob", "bob's new")));
            ASSERT_TRUE(keychain.add(secretServicePassword("keychain-dave", "dave's")));
            m_clock.advance(KeyringTimeBounds {}.answer);
            ASSERT_TRUE(vu::test::runUntil([&] { return !keychain.isWaitingForKeyring() && !keychain.isInSecretService(); }));
            if (test.behaviour.isOnBus)
                EXPECT_TRUE(vu::test::runUntil([&] { return notices.count > 0; })) << "a keyring that is there is told of";

            EXPECT_EQ(keychain.copyMatching(secretServiceQuery("keychain-ann")).error(), KeychainStatus::ItemNotFound);
            EXPECT_FALSE(keychain.holdsUnreadItems(secretServiceQuery("keychain-ann")));
            EXPECT_EQ(keychain.copyMatching(secretServiceQuery("keychain-bob")), secretServicePassword("keychain-bob", "bob's new"));
            EXPECT_EQ(keyring.itemsWith("account", "keychain-ann").size(), 1u) << "the keyring took nothing";
            kept = keyring.items();
            EXPECT_EQ(notices.count, test.behaviour.isOnBus ? 1 : 0) << "told once; a desktop without a keyring is not";
        }
        secret_service_disconnect();
        {
            // A run on a desktop without a keyring writes the file and keeps what it holds for one.
            FakeSecretService absent({ .isOnBus = false });
            Keychain withoutKeyring(caseFolder.path(), KeychainStorage::DesktopWhereAvailable);
            ASSERT_TRUE(keyringAnswered(withoutKeyring));
            ASSERT_TRUE(withoutKeyring.add(secretServicePassword("keychain-carol", "carol's")));
        }
        secret_service_disconnect();
        {
            // Nor does a run whose keyring never answers lose them when it deletes another item.
            FakeSecretService mute({ .opensSessions = false });
            Keychain keychain(caseFolder.path(), KeychainStorage::DesktopWhereAvailable);
            ASSERT_EQ(statusOf(keychain.deleteMatching(secretServiceQuery("keychain-erin"))), KeychainStatus::Locked);
            waitForCall(mute, "OpenSession");
            m_clock.advance(KeyringTimeBounds {}.answer);
            ASSERT_TRUE(keyringAnswered(keychain));
        }
        secret_service_disconnect();

        FakeSecretService keyring({});
        for (auto& item : kept)
            keyring.addItem(item);
        {
            Keychain next(caseFolder.path(), KeychainStorage::DesktopWhereAvailable);
            ASSERT_TRUE(keyringAnswered(next));
            next.finishWrites();
            EXPECT_TRUE(keyring.itemsWith("account", "keychain-ann").empty());
            EXPECT_TRUE(keyring.itemsWith("account", "keychain-erin").empty());
            auto secretOf = [&](const char* account) {
                auto found = keyring.itemsWith("account", account);
                return found.size() == 1 ? found.front().secret : fmt::format("{} items", found.size());
            };
            EXPECT_EQ(secretOf("keychain-bob"), "bob's new");
            EXPECT_EQ(secretOf("keychain-admin"), "admin's");
            EXPECT_EQ(secretOf("keychain-carol"), "carol's");
            EXPECT_EQ(secretOf("keychain-dave"), "dave's");
            EXPECT_FALSE(next.holdsUnreadItems(secretServiceQuery("keychain-dave"))) << "added over nothing: the whole item";
        }
        EXPECT_FALSE(fs::exists(caseFolder / Keychain::kItemsFileName)) << "nothing is left to apply again at a later start";
        secret_service_disconnect();
    }
}

// The first start deletes every user's item (a dictionary naming its owner) before it writes its
// own; a keyring that never answered meets that deletion at the next start, and an item of the
// folder that names no owner stays.
TEST_F(KeychainKeyringFaultTest, TheFirstStartsDeletionOfEveryUsersItemWaitsForAKeyringThatNeverAnswered)
{
    auto admin = secretServicePassword("keychain-admin", "");
    admin.data = dictionaryData({ { "login_password", "this run's" }, { "id", "admin" } });
    {
        vu::test::FakeSecretService keyring({ .opensSessions = false });
        Keychain keychain(folder.path(), KeychainStorage::DesktopWhereAvailable);
        waitForCall(keyring, "OpenSession");
        ASSERT_EQ(statusOf(keychain.deleteMatching({ .service = "UserData" }, KeychainDeleteFilter { "id" }, 250)),
            KeychainStatus::Locked);
        EXPECT_EQ(keychain.copyMatching(secretServiceQuery("keychain-ann")).error(), KeychainStatus::ItemNotFound);
        ASSERT_TRUE(keychain.add(admin));
        m_clock.advance(KeyringTimeBounds {}.answer);
        ASSERT_TRUE(keyringAnswered(keychain));
    }
    secret_service_disconnect();
    vu::test::FakeSecretService keyring({});
    keyring.addItem(earlierItem("keychain-admin", dictionaryData({ { "webforms", Array { "earlier login" } }, { "id", "admin" } }), 0));
    keyring.addItem(earlierItem("keychain-ann", dictionaryData({ { "id", "ann" } }), 1));
    keyring.addItem(earlierItem("keychain-ann.unreadable", bytes("no dictionary"), 2));
    Keychain next(folder.path(), KeychainStorage::DesktopWhereAvailable);
    ASSERT_TRUE(keyringAnswered(next));
    next.finishWrites();
    EXPECT_EQ(storedDictionary(keyring, "keychain-admin"), (Dictionary { { "login_password", "this run's" }, { "id", "admin" } }));
    EXPECT_TRUE(keyring.itemsWith("account", "keychain-ann").empty());
    EXPECT_EQ(keyring.itemsWith("account", "keychain-ann.unreadable").size(), 1u);
    EXPECT_FALSE(fs::exists(next.itemsFile()));
}

// A deletion of an item the locked keyring named waits through a run whose locked keyring keeps
// its items' names to itself (it reads as done there too), and reaches the keyring once it opens.
TEST_F(KeychainKeyringFaultTest, ADeletionOfANamedItemWaitsThroughARunWhoseKeyringHidesTheNames)
{
    using vu::test::FakeSecretService;
    std::vector<FakeSecretService::StoredItem> items { earlierItem("keychain-admin", bytes("admin's"), 0),
        earlierItem("keychain-ann", bytes("ann's"), 1) };
    for (bool hidesNames : { false, true }) {
        FakeSecretService keyring(
            { .isLocked = true, .hidesLockedAttributes = hidesNames, .promptAnswer = FakeSecretService::PromptAnswer::Dismiss });
        for (auto& item : items)
            keyring.addItem(item);
        Keychain keychain(folder.path(), KeychainStorage::DesktopWhereAvailable);
        ASSERT_TRUE(keyringAnswered(keychain));
        if (!hidesNames)
            ASSERT_TRUE(keychain.deleteMatching(secretServiceQuery("keychain-ann")));
        EXPECT_EQ(keychain.copyMatching(secretServiceQuery("keychain-ann")).error(), KeychainStatus::ItemNotFound);
        EXPECT_EQ(keychain.copyMatching(secretServiceQuery("keychain-admin")).error(), KeychainStatus::Locked);
        secret_service_disconnect();
    }
    FakeSecretService keyring({});
    for (auto& item : items)
        keyring.addItem(item);
    Keychain next(folder.path(), KeychainStorage::DesktopWhereAvailable);
    ASSERT_TRUE(keyringAnswered(next));
    next.finishWrites();
    EXPECT_TRUE(keyring.itemsWith("account", "keychain-ann").empty());
    EXPECT_EQ(keyring.itemsWith("account", "keychain-admin").size(), 1u);
    EXPECT_FALSE(fs::exists(next.itemsFile()));
}

// A deletion the keyring refuses at the merge keeps the file, and the next start applies it.
TEST_F(KeychainKeyringFaultTest, ADeletionTheKeyringRefusesAtTheMergeKeepsTheFile)
{
    std::vector<vu::test::FakeSecretService::StoredItem> kept;
    {
        vu::test::FakeSecretService keyring({ .opensSessions = false });
        Keychain keychain(folder.path(), KeychainStorage::DesktopWhereAvailable);
        waitForCall(keyring, "OpenSession");
        ASSERT_EQ(statusOf(keychain.deleteMatching(secretServiceQuery("keychain-ann"))), KeychainStatus::Locked);
    }
    auto ann = earlierItem("keychain-ann", bytes("ann's"), 0);
    for (bool refuses : { true, false }) {
        SCOPED_TRACE(refuses ? "refused" : "taken");
        secret_service_disconnect();
        vu::test::FakeSecretService keyring({ .refusesToDelete = refuses });
        keyring.addItem(ann);
        Keychain keychain(folder.path(), KeychainStorage::DesktopWhereAvailable);
        ASSERT_TRUE(keyringAnswered(keychain));
        keychain.finishWrites();
        EXPECT_EQ(keyring.itemsWith("account", "keychain-ann").empty(), !refuses);
        EXPECT_EQ(fs::exists(keychain.itemsFile()), refuses);
        EXPECT_EQ(keychain.copyMatching(secretServiceQuery("keychain-ann")).error(), KeychainStatus::ItemNotFound);
    }
}

// Keys taken out of a dictionary written over a locked item go from the keyring's item at the merge,
// also through a run without a keyring; a key taken out and written again is the value written, and
// a list emptied keeps the keyring's entries, which it never showed.
TEST_F(KeychainKeyringFaultTest, KeysTakenOutOfADictionaryWrittenOverALockedItemGoAtTheMerge)
{
    vu::test::FakeSecretService keyring({ .isLocked = true, .promptAnswer = vu::test::FakeSecretService::PromptAnswer::Dismiss });
    keyring.addItem(earlierItem("keychain-admin",
        dictionaryData({ { "login_password", "hash" }, { "dropbox", Dictionary { { "token", "old" }, { "account", "ann" } } },
            { "webdav", Dictionary { { "user", "ann" } } }, { "webforms", Array { "kept login" } }, { "id", "admin" } }),
        0));
    auto admin = secretServiceQuery("keychain-admin");
    {
        Keychain keychain(folder.path(), KeychainStorage::DesktopWhereAvailable);
        ASSERT_TRUE(keyringAnswered(keychain));
        for (auto& written : { Dictionary { { "dropbox", Dictionary { { "token", "new" } } }, { "webdav", Dictionary { { "user", "bo" } } },
                                   { "webforms", Array { "new login" } }, { "id", "admin" } },
                 Dictionary { { "id", "admin" } }, Dictionary { { "dropbox", Dictionary { { "token", "newest" } } }, { "id", "admin" } } })
            ASSERT_TRUE(keychain.update(admin, { dictionaryData(written), std::nullopt }));
        EXPECT_EQ(keychain.copyMatching(admin)->data, dictionaryData({ { "dropbox", Dictionary { { "token", "newest" } } }, { "id", "admin" } }));
    }
    ASSERT_TRUE(Keychain(folder.path()).add(secretServicePassword("keychain-carol", "carol's")));

    keyring.setLocked(false);
    Keychain next(folder.path(), KeychainStorage::DesktopWhereAvailable);
    ASSERT_TRUE(keyringAnswered(next));
    next.finishWrites();
    EXPECT_EQ(storedDictionary(keyring, "keychain-admin"),
        (Dictionary { { "login_password", "hash" }, { "dropbox", Dictionary { { "token", "newest" } } },
            { "webforms", Array { "kept login" } }, { "id", "admin" } }));
    EXPECT_FALSE(fs::exists(next.itemsFile()));
}

// A change of an item's accessibility stores its new version before it removes the earlier one: a
// removal the keyring refuses leaves both, and the newer one counts. A deletion then, in that run or
// at a later start, takes every version: nothing of the item comes back, in whatever order the
// keyring lists the versions.
TEST_F(KeychainKeyringFaultTest, AReplaceCutBetweenItsCallsLeavesNothingOfTheItemOnceItIsDeleted)
{
    auto ann = secretServiceQuery("keychain-ann");
    for (bool newestFirst : { false, true }) {
        for (bool isDeletedInTheCutRun : { true, false }) {
            SCOPED_TRACE(fmt::format("listed {}, deleted {}", newestFirst ? "newest first" : "oldest first",
                isDeletedInTheCutRun ? "in the run of the cut" : "at the next start"));
            TemporaryFolder caseFolder { "vu-keychain-replace" };
            vu::test::FakeSecretService keyring({ .listsInReverse = newestFirst });
            // Stored by an earlier version, which kept no versions.
            keyring.addItem(earlierItemOf(caseFolder.path(), "keychain-ann", bytes("ann's"), 0));
            {
                KeyringNoticeCounter notices;
                Keychain keychain(caseFolder.path(), KeychainStorage::DesktopWhereAvailable);
                ASSERT_TRUE(keyringAnswered(keychain));
                keyring.setBehaviour({ .refusesToDelete = true, .listsInReverse = newestFirst });
                ASSERT_TRUE(keychain.update(ann, { bytes("ann's new"), "whenUnlocked" }));
                ASSERT_TRUE(vu::test::runUntil([&] { return notices.count > 0; })) << "the removal was refused";
                ASSERT_EQ(keyring.itemsWith("account", "keychain-ann").size(), 2u);
                EXPECT_EQ(keychain.copyMatching(ann)->data, bytes("ann's new"));
                if (isDeletedInTheCutRun)
                    ASSERT_TRUE(keychain.deleteMatching(ann));
            }
            secret_service_disconnect();
            keyring.setBehaviour({ .listsInReverse = newestFirst });
            {
                Keychain next(caseFolder.path(), KeychainStorage::DesktopWhereAvailable);
                ASSERT_TRUE(keyringAnswered(next));
                if (!isDeletedInTheCutRun) {
                    EXPECT_EQ(next.copyMatching(ann)->data, bytes("ann's new")) << "the newer version counts";
                    ASSERT_TRUE(next.deleteMatching(ann));
                }
                next.finishWrites();
            }
            EXPECT_TRUE(keyring.itemsWith("account", "keychain-ann").empty());
            secret_service_disconnect();
            Keychain third(caseFolder.path(), KeychainStorage::DesktopWhereAvailable);
            ASSERT_TRUE(keyringAnswered(third));
            EXPECT_EQ(third.copyMatching(ann).error(), KeychainStatus::ItemNotFound);
            secret_service_disconnect();
        }
    }
}

// A replace that the browser's end cut between its store and its removal leaves two versions of the
// item in the keyring, and nothing in the file: the next start reads the newer one, in whatever order
// the keyring lists them, and removes the older.
TEST_F(KeychainKeyringFaultTest, AfterAReplaceCutBetweenItsCallsTheNextStartKeepsTheNewerVersion)
{
    auto ann = secretServiceQuery("keychain-ann");
    for (bool newestFirst : { false, true }) {
        SCOPED_TRACE(newestFirst ? "listed newest first" : "listed oldest first");
        TemporaryFolder caseFolder { "vu-keychain-versions" };
        vu::test::FakeSecretService keyring({ .listsInReverse = newestFirst });
        keyring.addItem(versionOf(caseFolder.path(), "keychain-ann", bytes("ann's"), 1, "afterFirstUnlock"));
        keyring.addItem(versionOf(caseFolder.path(), "keychain-ann", bytes("ann's new"), 2, "whenUnlocked"));
        {
            Keychain keychain(caseFolder.path(), KeychainStorage::DesktopWhereAvailable);
            ASSERT_TRUE(keyringAnswered(keychain));
            EXPECT_EQ(keychain.copyMatching(ann)->data, bytes("ann's new"));
            keychain.finishWrites();
            EXPECT_TRUE(keychain.isInSecretService());
        }
        auto left = keyring.itemsWith("account", "keychain-ann");
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left.front().secret, "ann's new");
        EXPECT_EQ(left.front().attributes["accessibility"], "whenUnlocked");
        secret_service_disconnect();
    }
}

// The keyring is locked and holds no item of this data folder: the keychain uses it, and a store
// waits for the keyring's unlock prompt, for as long as the person takes. The change is on disk
// meanwhile, in the keychain's file, and leaves the file once the keyring has taken it.
TEST_F(KeychainKeyringFaultTest, AChangeWhoseStoreWaitsForTheUnlockPromptIsInTheFileUntilTheKeyringHasIt)
{
    vu::test::FakeSecretService keyring({ .isLocked = true, .promptAnswer = vu::test::FakeSecretService::PromptAnswer::Never });
    ASSERT_TRUE(keyring.isReady());
    Keychain keychain(folder.path(), KeychainStorage::DesktopWhereAvailable);
    ASSERT_TRUE(keyringAnswered(keychain));
    auto bob = secretServicePassword("keychain-bob", "bob's secret");
    ASSERT_TRUE(keychain.add(bob));
    waitForCall(keyring, "Prompt");
    EXPECT_TRUE(keyring.itemsWith("account", "keychain-bob").empty());
    EXPECT_EQ(Keychain(folder.path()).copyMatching(secretServiceQuery("keychain-bob")), bob) << "on disk while the prompt waits";

    keyring.unlockHeldPrompts();
    ASSERT_TRUE(vu::test::runUntil([&] { return !fs::exists(keychain.itemsFile()); })) << "taken out once stored";
    auto stored = keyring.itemsWith("account", "keychain-bob");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.front().secret, "bob's secret");
    EXPECT_TRUE(keychain.isInSecretService());
}

// A browser whose keychain stores into a locked keyring is killed while the store waits for the
// unlock prompt, at a different moment each time: the next start, on a working keyring, finds the
// last change the killed one reported done, or a later one.
TEST_F(KeychainKeyringFaultTest, AKillWhileAStoreWaitsForTheUnlockPromptLosesNoChange)
{
    constexpr int kKills = 60;
    int lost = 0;
    vu::test::FakeSecretService keyring({ .isLocked = true, .promptAnswer = vu::test::FakeSecretService::PromptAnswer::Never });
    ASSERT_TRUE(keyring.isReady());
    for (int kill = 0; kill < kKills; ++kill) {
        SCOPED_TRACE(kill);
        TemporaryFolder caseFolder { "vu-keychain-killed" };
        keyring.setLocked(true);
        auto prompts = keyring.heldPrompts();
        int wholeSaves = 1 + kill % 5;
        ASSERT_TRUE(vu::test::killProgramWhileSaving({ VU_KEYCHAIN_SAVER_EXECUTABLE, caseFolder.path().string(), "keychain-bob" },
            wholeSaves, static_cast<unsigned>(kill) * 100000u,
            [&] { ASSERT_TRUE(vu::test::runUntil([&] { return keyring.heldPrompts() > prompts; })) << "no store waits"; }));
        auto storedOfCase = [&] { return keyring.itemsWith("dataFolder", fs::absolute(caseFolder.path()).lexically_normal().string()); };
        EXPECT_TRUE(storedOfCase().empty()) << "the locked keyring took nothing";

        keyring.setLocked(false);
        Keychain next(caseFolder.path(), KeychainStorage::DesktopWhereAvailable);
        ASSERT_TRUE(keyringAnswered(next));
        next.finishWrites();
        auto stored = storedOfCase();
        auto save = stored.size() == 1 ? std::stoi(stored.front().secret.substr(std::string_view("save ").size())) : -1;
        if (save < wholeSaves - 1)
            ++lost;
    }
    EXPECT_EQ(lost, 0) << "kills that lost a change reported done, of " << kKills;
}

// The keychain goes at once while the keyring holds its call, a session it never opens or a prompt
// nobody answers: its thread is quit and joined without waiting for the keyring or for the call's
// time bound (the manual clock never moves here), the prompt is dismissed, and the run's change is
// in the file.
TEST_F(KeychainKeyringFaultTest, TheKeychainGoesAtOnceWhileTheKeyringHoldsItsCall)
{
    using vu::test::FakeSecretService;
    for (bool isPrompting : { false, true }) {
        SCOPED_TRACE(isPrompting ? "a prompt nobody answers" : "a session never opened");
        TemporaryFolder caseFolder { "vu-keychain-held" };
        FakeSecretService keyring(isPrompting ? FakeSecretService::Behaviour { .isLocked = true }
                                              : FakeSecretService::Behaviour { .opensSessions = false });
        keyring.addItem(earlierItemOf(caseFolder.path(), "keychain-admin", bytes("admin's"), 0));
        auto bob = secretServicePassword("keychain-bob", "bob's");
        {
            Keychain keychain(caseFolder.path(), KeychainStorage::DesktopWhereAvailable);
            waitForCall(keyring, isPrompting ? "Prompt" : "OpenSession");
            ASSERT_TRUE(keychain.add(bob));
        }
        EXPECT_TRUE(isPrompting ? keyring.heldPrompts() == 1 : keyring.heldCalls() == 1) << "the keyring never answered";
        if (isPrompting)
            EXPECT_TRUE(vu::test::runUntil([&] { return keyring.callCount("Dismiss") == 1; }));
        EXPECT_EQ(Keychain(caseFolder.path()).copyMatching(secretServiceQuery("keychain-bob")), bob);
        secret_service_disconnect();
    }
}

} // namespace
} // namespace platform
