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

} // namespace

::testing::AssertionResult killWhileSaving(const std::function<void(int save)>& save, int wholeSaves, unsigned spinSteps)
{
    int ends[2];
    if (::pipe(ends) != 0)
        return ::testing::AssertionFailure() << "no pipe";
    pid_t child = ::fork();
    if (child < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return ::testing::AssertionFailure() << "no child";
    }
    if (child == 0) {
        ::close(ends[0]);
        for (int count = 0;; ++count) {
            save(count);
            char done = 1;
            if (::write(ends[1], &done, 1) != 1)
                std::_Exit(1);
        }
    }
    ::close(ends[1]);
    PipeEnd reports(ends[0]);
    for (int count = 0; count < wholeSaves; ++count) {
        char done = 0;
        if (::read(reports.get(), &done, 1) != 1) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            return ::testing::AssertionFailure() << "the child stopped after " << count << " saves";
        }
    }
    volatile unsigned spin = 0;
    for (unsigned step = 0; step < spinSteps; ++step)
        spin = spin + step;
    ::kill(child, SIGKILL);
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return ::testing::AssertionFailure() << "the child was lost";
    if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL)
        return ::testing::AssertionFailure() << "the child ended before it was killed";
    return ::testing::AssertionSuccess();
}

} // namespace vu::test
