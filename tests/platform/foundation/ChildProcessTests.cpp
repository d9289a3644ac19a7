// Starting a helper program: its streams, environment, process group and signals as it gets them.

#include "platform/foundation/ChildProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <string>
#include <vector>

namespace vu::test {
namespace {

    // What a child wrote to the pipe, and how it ended.
    struct ChildRun {
        std::string output;
        int status { -1 };
    };

    ChildRun runChild(platform::ChildProcessOptions options)
    {
        int ends[2];
        EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
        options.standardOutput = ends[1];
        auto process = platform::spawnChildProcess(options);
        close(ends[1]);
        ChildRun run;
        if (!process) {
            close(ends[0]);
            ADD_FAILURE() << process.error().message;
            return run;
        }
        char buffer[512];
        for (ssize_t count; (count = read(ends[0], buffer, sizeof buffer)) != 0;) {
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                break;
            run.output.append(buffer, static_cast<std::size_t>(count));
        }
        close(ends[0]);
        while (waitpid(*process, &run.status, 0) < 0 && errno == EINTR) { }
        return run;
    }

    // The child gets the pipe as its output, the variables set over the browser's, a process group
    // of its own when asked, no blocked signal and no ignored one, whatever the starting thread had.
    TEST(ChildProcess, StartsWithItsStreamsEnvironmentGroupAndPlainSignals)
    {
        setenv("VU_CHILD_KEPT", "kept", 1);
        setenv("VU_CHILD_SET", "browser's", 1);
        sigset_t blocked, previous;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &blocked, &previous);
        auto previousHandler = signal(SIGUSR2, SIG_IGN);

        // The fifth field of the process's stat is its group; of the blocked and ignored signals,
        // the standard ones (the C library keeps two real-time signals of its own ignored).
        const char* script = R"sh(printf '%s %s %s ' "$VU_CHILD_KEPT" "$VU_CHILD_SET" "$(($(cut -d' ' -f5 /proc/$$/stat) == $$))"; )sh"
                             R"sh(for set in SigBlk SigIgn; do printf '%s=%d ' $set $((0x$(sed -n "s/^$set:\t//p" /proc/$$/status) & 0x7fffffff)); done)sh";
        for (bool leadsGroup : { true, false }) {
            SCOPED_TRACE(leadsGroup);
            auto run = runChild({ .arguments = { "sh", "-c", script },
                .leadsProcessGroup = leadsGroup,
                .environment = { { "VU_CHILD_SET", "child's" } } });
            EXPECT_EQ(run.output,
                std::string("kept child's ") + (leadsGroup ? "1" : "0") + " SigBlk=0 SigIgn=0 ");
            EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0);
        }

        signal(SIGUSR2, previousHandler);
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        unsetenv("VU_CHILD_KEPT");
        unsetenv("VU_CHILD_SET");
    }

    // A browser started with its standard input closed gets descriptor 0 for its next pipe: handed to
    // a child as its input, it still reaches it.
    TEST(ChildProcess, APipeOnDescriptorZeroBecomesTheChildsInput)
    {
        int savedInput = dup(STDIN_FILENO);
        close(STDIN_FILENO);
        int ends[2];
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        EXPECT_EQ(ends[0], STDIN_FILENO);
        EXPECT_EQ(write(ends[1], "fed", 3), 3);
        close(ends[1]);
        auto run = runChild({ .arguments = { "cat" }, .standardInput = ends[0] });
        EXPECT_EQ(run.output, "fed");
        dup2(savedInput, STDIN_FILENO);
        close(savedInput);
    }

    // The browser holds descriptors that are not close-on-exec (a library's socket, a file opened
    // without "e"): a child that outlives a download or a connection must not hold them open. It
    // lists its own descriptors; the one it reads the list through is the only one beyond its streams.
    TEST(ChildProcess, GetsNoDescriptorOfTheBrowserBeyondItsStreams)
    {
        int inheritable = open("/dev/null", O_RDONLY);
        ASSERT_GE(inheritable, 0);
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        auto run = runChild({ .arguments = { "ls", "-l", "/proc/self/fd" } });
        close(inheritable);
        close(ends[0]);
        close(ends[1]);

        std::vector<std::string> descriptors;
        std::istringstream lines(run.output);
        for (std::string line; std::getline(lines, line);) {
            auto arrow = line.find(" -> ");
            if (arrow == std::string::npos || line.compare(arrow + 4, 6, "/proc/") == 0)
                continue;
            auto number = line.substr(0, arrow);
            descriptors.push_back(number.substr(number.rfind(' ') + 1));
        }
        EXPECT_EQ(descriptors, (std::vector<std::string> { "0", "1", "2" })) << run.output;
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0);
    }

    TEST(ChildProcess, AProgramThatIsNotThereIsAnErrorNotAChild)
    {
        for (const char* program : { "/nonexistent/vu-helper", "vu-helper-nowhere-in-path" }) {
            auto process = platform::spawnChildProcess({ .arguments = { program } });
            ASSERT_FALSE(process) << program;
            EXPECT_EQ(process.error().code, ENOENT);
            EXPECT_NE(process.error().message.find(program), std::string::npos);
        }
        EXPECT_FALSE(platform::spawnChildProcess({}));
    }

} // namespace
} // namespace vu::test
