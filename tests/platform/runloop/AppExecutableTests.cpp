/*
 * Starts the built app as a child process and judges it from outside: by its exit status, by what
 * it printed and by what it left on disk. AppProcess gives the child one pipe for both output
 * streams; wait drains that pipe to its end, then reaps the child. Where a test ends the app by a
 * signal, it sends the signal right after the spawn, since a blocked signal stays pending, and so
 * need not guess when the app is ready. The data folders lie inside temporary folders, and
 * environment changes must come before the spawn, which hands on the current environment.
 */
#include "platform/foundation/DataRootLock.h"
#include "platform/foundation/ScopedEnvironment.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Exit {
    int status { -1 }; // the exit status, or -1 when the process did not exit normally
    std::string output; // standard output and error
};

// Starts the built app with its termination signals blocked, so that a signal sent right
// away waits until the app has installed its handlers rather than killing it outright.
class AppProcess {
public:
    // Yes changes something only when the tests run as root; any other user's child keeps that
    // user.
    enum class Unprivileged { No, Yes };
    explicit AppProcess(std::vector<std::string> arguments, Unprivileged unprivileged = Unprivileged::No)
    {
        if (::pipe(m_output) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Both streams share one write end, so a single read loop gets them and the child can't
        // block on a second pipe nobody reads.
        posix_spawn_file_actions_adddup2(&actions, m_output[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, m_output[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, m_output[0]);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGTERM);
        sigaddset(&blocked, SIGINT);
        posix_spawnattr_setsigmask(&attributes, &blocked);
        // Without this flag posix_spawn ignores the mask set above. The mask outlasts exec, so it
        // reaches the app through setpriv too.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);

        // Inserted at the front, and setpriv then ahead of it: the command reads setpriv, its
        // options, the app, the test's arguments. posix_spawn searches no PATH, so the first entry
        // has to be a path.
        arguments.insert(arguments.begin(), VU_APP_EXECUTABLE);
        // A test that runs as root shows what a person sees by running the app as nobody.
        if (unprivileged == Unprivileged::Yes && ::geteuid() == 0)
            arguments.insert(arguments.begin(), { "/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups" });
        // Holds pointers into the strings of arguments, which must not change from here until the
        // spawn. The null pointer marks the end of the list.
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        // The error comes back as the result, and the pid is then unspecified, hence the reset to
        // -1.
        if (posix_spawn(&m_pid, argv.front(), &actions, &attributes, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(m_output[1]);
    }

    ~AppProcess()
    {
        // Reached with a live child when a test ends early, as after a failed ASSERT: the child is
        // killed and reaped so that it doesn't outlive the test.
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::close(m_output[0]);
    }

    bool isRunning() const { return m_pid > 0; }
    void signal(int number) { ::kill(m_pid, number); }

    // Blocks without a time limit until the output closes and the child ends. A child killed by a
    // signal leaves status at -1, which tells it from one that handled the signal and exited with
    // 0.
    Exit wait()
    {
        Exit result;
        char buffer[512];
        ssize_t count;
        // The output is read before the child is reaped: a child that fills the pipe would
        // otherwise wait for a reader while this waits for it. The end comes only because the
        // constructor closed the parent's write end.
        while ((count = ::read(m_output[0], buffer, sizeof buffer)) > 0)
            result.output.append(buffer, static_cast<std::size_t>(count));
        int status = 0;
        if (::waitpid(m_pid, &status, 0) == m_pid && WIFEXITED(status))
            result.status = WEXITSTATUS(status);
        // Once reaped, the pid may go to another process, so the destructor must not signal it.
        m_pid = -1;
        return result;
    }

private:
    pid_t m_pid { -1 };
    int m_output[2] { -1, -1 };
};

class AppExecutable : public testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT here skips the test body, so a missing build shows as this hint and not
        // as a failed spawn.
        ASSERT_TRUE(std::filesystem::exists(VU_APP_EXECUTABLE))
            << "build the vureduvaraz target before running this test: " << VU_APP_EXECUTABLE;
    }
};

TEST_F(AppExecutable, PreparesTheDataRootAndExitsCleanlyOnATerminationSignal)
{
    for (int signal : { SIGTERM, SIGINT }) {
        SCOPED_TRACE(strsignal(signal));
        vu::test::TemporaryFolder folder;
        // Not created here: the app has to make the folder itself.
        auto root = folder / "profile";
        AppProcess app({ "--data-root", root.string(), "https://example.org/" });
        ASSERT_TRUE(app.isRunning());

        app.signal(signal);

        EXPECT_EQ(app.wait().status, 0);
        EXPECT_TRUE(std::filesystem::is_directory(root / "Library/Preferences"));
        EXPECT_TRUE(std::filesystem::is_directory(root / "Documents"));
        struct stat status;
        ASSERT_EQ(::stat(root.c_str(), &status), 0);
        // The mask drops the file type bits; what remains must grant access to the owner alone.
        EXPECT_EQ(status.st_mode & 0777, 0700u);
    }
}

// A store file that is a FIFO would block the start for ever, deaf to the signal.
TEST_F(AppExecutable, StartsPastAStoreFileThatIsAFIFOAndEndsOnATerminationSignal)
{
    vu::test::TemporaryFolder folder;
    auto root = folder / "profile";
    std::filesystem::create_directories(root);
    auto sessions = root / "SceneSessions.plist";
    ASSERT_EQ(::mkfifo(sessions.c_str(), 0600), 0);
    AppProcess app({ "--data-root", root.string() });
    ASSERT_TRUE(app.isRunning());

    app.signal(SIGTERM);

    // An app stuck on the FIFO would show as a test that hangs here.
    auto exit = app.wait();
    EXPECT_EQ(exit.status, 0);
    EXPECT_NE(exit.output.find(sessions.string() + " could not be read (Cannot read \"" + sessions.string()
                  + "\": it is not a regular file)"),
        std::string::npos)
        << exit.output;
}

// Without a session bus to hand over on, a second app on a data folder (here by a symlink) ends
// before it reads or writes anything of the first one's.
TEST_F(AppExecutable, ASecondAppOnTheSameDataFolderWithoutABusSaysSoAndEnds)
{
    vu::test::TemporaryFolder folder;
    auto root = folder / "profile";
    std::filesystem::create_directories(root);
    std::filesystem::create_directory_symlink(root, folder / "link");
    // The test itself plays the first app: it holds the lock on the real path until the test ends.
    auto first = platform::DataRootLock::acquire(root);
    ASSERT_TRUE(first && *first);
    vu::test::ScopedEnvironment environment;
    environment.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");

    // The message is expected to name the folder as it was given, link and trailing slash
    // included.
    auto link = (folder / "link").string() + "/";
    AppProcess second({ "--data-root", link, "https://example.org/" });
    ASSERT_TRUE(second.isRunning());
    // Ends it also should it run.
    second.signal(SIGTERM);
    auto exit = second.wait();

    // Not 0, which is what an app ended by the signal returns: the second one gave up by itself.
    EXPECT_EQ(exit.status, 1);
    EXPECT_NE(exit.output.find("another VuredUvaraz uses the data folder " + link + "\n"), std::string::npos)
        << exit.output;
    EXPECT_FALSE(std::filesystem::exists(root / "SceneSessions.plist"));
    EXPECT_FALSE(std::filesystem::exists(root / "Documents" / ".Users"));
}

// A data folder made read-only (a backup mounted as it was) loses what the app changes: the app
// says so, once.
TEST_F(AppExecutable, SaysOnceThatAReadOnlyDataFolderKeepsNoChanges)
{
    vu::test::TemporaryFolder folder;
    auto root = folder / "profile";
    // The app may run as nobody, who must be able to create the profile in here.
    std::filesystem::permissions(folder.path(), std::filesystem::perms::all);
    {
        // The first run fills the folder and shows that a writable one brings no notice. The
        // second must be unprivileged as well, since root writes regardless of the permission
        // bits.
        AppProcess first({ "--data-root", root.string() }, AppProcess::Unprivileged::Yes);
        first.signal(SIGTERM);
        auto exit = first.wait();
        ASSERT_EQ(exit.status, 0) << exit.output;
        EXPECT_EQ(exit.output.find("read-only"), std::string::npos) << exit.output;
    }
    for (auto& entry : std::filesystem::recursive_directory_iterator(root))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
    // The iterator above visits what is in root but not root itself.
    std::filesystem::permissions(root, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);

    AppProcess second({ "--data-root", root.string() }, AppProcess::Unprivileged::Yes);
    second.signal(SIGTERM);
    auto exit = second.wait();

    EXPECT_EQ(exit.status, 0) << exit.output;
    auto notice = "the data folder " + root.string() + " is read-only: changes will not be saved\n";
    auto found = exit.output.find(notice);
    ASSERT_NE(found, std::string::npos) << exit.output;
    // Searching from one past the first match finds a second copy, if there is one.
    EXPECT_EQ(exit.output.find(notice, found + 1), std::string::npos) << exit.output;
}

TEST_F(AppExecutable, AnswersHelpVersionAndBadOptionsWithoutRunning)
{
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string outputPart;
    };
    // Nothing signals these runs, so each must end by itself. Where an argument holds the byte
    // 0x1b, the output must show the four characters \x1b instead.
    const Case cases[] = {
        { { "--version" }, 0, "VuredUvaraz " },
        { { "--help" }, 0, "--data-root <folder>" },
        { { "--no-such-option" }, 2, "unknown option --no-such-option" },
        // An argument cannot drive the terminal that shows the error.
        { { "--\x1b]0;title\x07" }, 2, "unknown option --\\x1b]0;title\\x07\n" },
        { { "no such \x1b[2J place" }, 2, "no such \\x1b[2J place is neither" },
        { { "--data-root" }, 2, "--data-root needs a folder" },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.arguments.front());
        AppProcess app(testCase.arguments);
        ASSERT_TRUE(app.isRunning());
        auto exit = app.wait();
        EXPECT_EQ(exit.status, testCase.status);
        EXPECT_NE(exit.output.find(testCase.outputPart), std::string::npos) << exit.output;
    }
}

} // namespace
