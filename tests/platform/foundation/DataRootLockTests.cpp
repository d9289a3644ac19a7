/*
 * Checks that a data root can be held by one process at a time, whichever path names it, and that
 * the lock goes when its holder dies. The competing holder is a forked child, which reports over a
 * pipe whether it got the lock before the test tries for it.
 */
#include "platform/foundation/DataRootLock.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using platform::DataRootLock;
using vu::test::TemporaryFolder;

// Holds the lock of a data root in a child process until it is killed.
class LockingChild {
public:
    explicit LockingChild(const std::filesystem::path& root)
    {
        int ends[2];
        if (::pipe(ends) != 0)
            return;
        m_pid = ::fork();
        // The child must never return into the test runner, so it ends by a signal or by _Exit.
        // The lock stays a local variable here, held for as long as the child pauses.
        if (m_pid == 0) {
            ::close(ends[0]);
            auto lock = DataRootLock::acquire(root);
            char held = lock && *lock ? 1 : 0;
            if (::write(ends[1], &held, 1) != 1)
                std::_Exit(1);
            ::pause();
            std::_Exit(0);
        }
        ::close(ends[1]);
        char held = 0;
        // Blocks until the child has tried the lock. With the parent's write end closed, a child
        // that dies early yields end of file instead of a hang.
        m_holds = m_pid > 0 && ::read(ends[0], &held, 1) == 1 && held == 1;
        ::close(ends[0]);
    }
    ~LockingChild() { end(); }

    bool holds() const { return m_holds; }
    void end()
    {
        // Makes a second call harmless, as when the destructor follows an explicit end(). It also
        // matters because kill() with -1 would signal every process it may reach.
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid { -1 };
    bool m_holds { false };
};

TEST(DataRootLock, ASecondProcessFindsTheRootTakenByWhateverPathItNamesIt)
{
    TemporaryFolder folder;
    auto root = folder / "profile";
    std::filesystem::create_directory(root);
    std::filesystem::create_directory_symlink(root, folder / "link");
    LockingChild first(root);
    ASSERT_TRUE(first.holds());

    for (const auto& path : { root, std::filesystem::path(root.string() + "/"), folder / "link", root / ".." / "profile" }) {
        auto second = DataRootLock::acquire(path);
        ASSERT_TRUE(second) << second.error().message;
        EXPECT_FALSE(*second) << path;
    }

    // The system lets go of the lock of a process that ends, however it ends.
    first.end();
    auto after = DataRootLock::acquire(folder / "link");
    ASSERT_TRUE(after) << after.error().message;
    EXPECT_TRUE(*after);
}

TEST(DataRootLock, AMissingRootIsAnErrorThatNamesIt)
{
    TemporaryFolder folder;
    auto lock = DataRootLock::acquire(folder / "missing");
    ASSERT_FALSE(lock);
    EXPECT_EQ(lock.error().code, ENOENT);
    EXPECT_NE(lock.error().message.find((folder / "missing").string()), std::string::npos) << lock.error().message;
}

} // namespace
