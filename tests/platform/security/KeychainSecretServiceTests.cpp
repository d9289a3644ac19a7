#include "platform/security/Keychain.h"

#include "support/Bytes.h"
#include "support/PrivateSessionBus.h"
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

// A session bus with no Secret Service on it: the items stay in the folder's file.
TEST(KeychainWithoutSecretService, KeepsTheItemsInTheFile)
{
    auto* bus = vu::test::startPrivateSessionBus();
    TemporaryFolder folder { "vu-keychain-service" };
    {
        Keychain keychain(folder.path(), KeychainStorage::DesktopWhereAvailable);
        ASSERT_TRUE(keychain.add(secretServicePassword("keychain-alice", "alice's secret")));
        EXPECT_FALSE(keychain.isInSecretService());
    }
    EXPECT_EQ(Keychain(folder.path()).copyMatching(secretServiceQuery("keychain-alice")),
        secretServicePassword("keychain-alice", "alice's secret"));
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
        g_test_dbus_stop(s_bus);
    }
    void SetUp() override { ASSERT_TRUE(s_daemon->isReady()) << "gnome-keyring-daemon did not start"; }

    static inline GTestDBus* s_bus { nullptr };
    static inline TemporaryFolder* s_home { nullptr };
    static inline SecretServiceKeyringDaemon* s_daemon { nullptr };

    TemporaryFolder folder { "vu-keychain-service" };
};

TEST_F(KeychainSecretServiceTest, KeepsTheItemsInTheKeyringAndNothingInTheFolder)
{
    auto alice = secretServicePassword("keychain-alice", "alice's secret");
    auto bob = secretServicePassword("keychain-bob", std::string("bob\0's secret", 14));
    {
        Keychain keychain(folder.path(), KeychainStorage::DesktopWhereAvailable);
        ASSERT_TRUE(keychain.add(alice));
        ASSERT_TRUE(keychain.add(bob));
        EXPECT_EQ(keychain.add(alice).error(), KeychainStatus::DuplicateItem);
        EXPECT_TRUE(keychain.isInSecretService());
    }
    EXPECT_TRUE(fs::is_empty(folder.path()));
    // The folder's own file knows nothing of them.
    EXPECT_EQ(Keychain(folder.path()).copyMatching({ .service = "UserData" }).error(), KeychainStatus::ItemNotFound);

    Keychain reopened(folder.path(), KeychainStorage::DesktopWhereAvailable);
    EXPECT_EQ(reopened.copyAllMatching({ .service = "UserData" }), (std::vector { alice, bob }));

    ASSERT_TRUE(reopened.update(secretServiceQuery("keychain-alice"), { bytes("new secret"), "whenUnlocked" }));
    auto changed = alice;
    changed.data = bytes("new secret");
    changed.accessibility = "whenUnlocked";
    EXPECT_EQ(reopened.copyAllMatching({ .service = "UserData" }), (std::vector { changed, bob }));

    ASSERT_TRUE(reopened.deleteMatching(secretServiceQuery("keychain-bob")));
    EXPECT_EQ(reopened.copyAllMatching({ .service = "UserData" }), (std::vector { changed }));
    EXPECT_EQ(reopened.deleteMatching(secretServiceQuery("keychain-bob")).error(), KeychainStatus::ItemNotFound);
}

TEST_F(KeychainSecretServiceTest, TwoDataFoldersKeepTheirItemsApart)
{
    TemporaryFolder other { "vu-keychain-service" };
    Keychain first(folder.path(), KeychainStorage::DesktopWhereAvailable);
    Keychain second(other.path(), KeychainStorage::DesktopWhereAvailable);
    ASSERT_TRUE(first.add(secretServicePassword("keychain-admin", "first profile")));
    ASSERT_TRUE(second.add(secretServicePassword("keychain-admin", "second profile")));

    ASSERT_TRUE(first.deleteMatching({ .service = "UserData" }));
    EXPECT_EQ(first.copyMatching(secretServiceQuery("keychain-admin")).error(), KeychainStatus::ItemNotFound);
    EXPECT_EQ(second.copyMatching(secretServiceQuery("keychain-admin")),
        secretServicePassword("keychain-admin", "second profile"));
}

TEST_F(KeychainSecretServiceTest, MovesTheItemsOfTheFileOnceAndThenDeletesIt)
{
    auto alice = secretServicePassword("keychain-alice", "alice's secret");
    auto bob = secretServicePassword("keychain-bob", "bob's secret");
    {
        Keychain file(folder.path());
        ASSERT_TRUE(file.add(alice));
        ASSERT_TRUE(file.add(bob));
    }
    Keychain keychain(folder.path(), KeychainStorage::DesktopWhereAvailable);
    EXPECT_EQ(keychain.copyAllMatching({ .service = "UserData" }), (std::vector { alice, bob }));
    EXPECT_FALSE(fs::exists(keychain.itemsFile()));
    EXPECT_FALSE(fs::exists(keychain.keyFile()));

    // Moved once: an item deleted afterwards does not come back from anywhere.
    ASSERT_TRUE(keychain.deleteMatching(secretServiceQuery("keychain-alice")));
    Keychain reopened(folder.path(), KeychainStorage::DesktopWhereAvailable);
    EXPECT_EQ(reopened.copyAllMatching({ .service = "UserData" }), (std::vector { bob }));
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

} // namespace
} // namespace platform
