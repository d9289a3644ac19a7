/*
 * Forks, lowers the file size limit in the child alone, runs the callback there and carries its
 * result back through the exit status.
 */
#include "support/FileSizeLimit.h"

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vu::test {

int runWithFileSizeLimit(std::uint64_t maximumBytes, const std::function<int()>& body)
{
    pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        rlimit limit {};
        limit.rlim_cur = limit.rlim_max = maximumBytes;
        if (::signal(SIGXFSZ, SIG_IGN) == SIG_ERR || ::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            std::_Exit(255);
        std::_Exit(body());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    // An exit status keeps eight bits, so a result of 256 arrives as 0.
    return WEXITSTATUS(status);
}

} // namespace vu::test
