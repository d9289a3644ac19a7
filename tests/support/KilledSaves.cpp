/*
 * Kills a process with SIGKILL at a chosen point in a run of saves, so that a test can look at
 * what an interrupted save leaves behind. The child writes a byte to a pipe after each whole save;
 * the parent counts the bytes, spins a little longer and kills. The child is either a forked copy
 * running a callback or another program started in its place, and both go through the same fork,
 * count and kill.
 */
#include "support/KilledSaves.h"

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace vu::test {

namespace {

    // Closes a pipe's end when the scope ends, whichever way it ends.
    class PipeEnd {
    public:
        explicit PipeEnd(int descriptor)
            : m_descriptor(descriptor)
        {
        }
        ~PipeEnd() { ::close(m_descriptor); }
        PipeEnd(const PipeEnd&) = delete;
        PipeEnd& operator=(const PipeEnd&) = delete;
        int get() const { return m_descriptor; }

    private:
        int m_descriptor;
    };

    // Forks a child that runs `child` with the pipe's writing end, which reports each whole save
    // with a byte, and kills it after `wholeSaves` reports and `spinSteps` steps more.
    ::testing::AssertionResult killChildWhileSaving(const std::function<void(int reports)>& child, int wholeSaves,
        unsigned spinSteps, const std::function<void()>& started)
    {
        int ends[2];
        if (::pipe(ends) != 0)
            return ::testing::AssertionFailure() << "no pipe";
        pid_t pid = ::fork();
        if (pid < 0) {
            ::close(ends[0]);
            ::close(ends[1]);
            return ::testing::AssertionFailure() << "no child";
        }
        if (pid == 0) {
            ::close(ends[0]);
            child(ends[1]);
            // Reached only when the child's work returns; it must not run on into the parent's
            // code.
            std::_Exit(1);
        }
        ::close(ends[1]);
        // With the parent's writing end closed, a child that dies makes the read below return 0
        // instead of blocking forever.
        PipeEnd reports(ends[0]);
        if (started)
            started();
        for (int count = 0; count < wholeSaves; ++count) {
            char done = 0;
            if (::read(reports.get(), &done, 1) != 1) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
                return ::testing::AssertionFailure() << "the child stopped after " << count << " saves";
            }
        }
        // Volatile keeps the compiler from dropping the loop, whose length moves the kill to a
        // later point in the saving.
        volatile unsigned spin = 0;
        for (unsigned step = 0; step < spinSteps; ++step)
            spin = spin + step;
        ::kill(pid, SIGKILL);
        int status = 0;
        if (::waitpid(pid, &status, 0) != pid)
            return ::testing::AssertionFailure() << "the child was lost";
        // A child that had already ended by itself also takes the signal without an error; only
        // its status tells the two apart.
        if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL)
            return ::testing::AssertionFailure() << "the child ended before it was killed";
        return ::testing::AssertionSuccess();
    }

} // namespace

::testing::AssertionResult killWhileSaving(const std::function<void(int save)>& save, int wholeSaves, unsigned spinSteps)
{
    return killChildWhileSaving(
        [&](int reports) {
            // Saves count from 0: with `wholeSaves` 3, saves 0 to 2 are whole and the kill can
            // fall in save 3 or later.
            for (int count = 0;; ++count) {
                save(count);
                char done = 1;
                if (::write(reports, &done, 1) != 1)
                    return;
            }
        },
        wholeSaves, spinSteps, {});
}

::testing::AssertionResult killProgramWhileSaving(
    std::vector<std::string> arguments, int wholeSaves, unsigned spinSteps, const std::function<void()>& started)
{
    // Made before the fork: the child only calls what is safe between a fork and an exec.
    std::vector<char*> argv;
    // These pointers lead into `arguments`, which must stay unchanged until the fork.
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    return killChildWhileSaving(
        [&](int reports) {
            // The program finds the pipe at this fixed descriptor, which stays open across the
            // exec. If the exec fails, the child exits and the parent reads the end of the pipe.
            if (reports != kSaveReportDescriptor && ::dup2(reports, kSaveReportDescriptor) < 0)
                return;
            ::execv(argv[0], argv.data());
        },
        wholeSaves, spinSteps, started);
}

} // namespace vu::test
