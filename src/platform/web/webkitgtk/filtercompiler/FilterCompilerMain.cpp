// The browser's filter compiler: compiles the pieces of content filters that the browser sends on
// standard input into the engine's filter stores, and answers each on standard output
// (FilterCompiler.h). The engine reads a filter's JSON on the thread that hands it the filter, a
// few milliseconds for each thousand rules and seconds for a large list: here that thread is this
// program's own, never the browser's main loop. The program ends when its input ends, once the
// pieces it was given are compiled, and with the browser.

#include "platform/web/webkitgtk/filtercompiler/FilterCompiler.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>

int main()
{
    // Ends with the browser, whatever it was doing; an answer to a browser that is gone fails
    // instead of ending the program.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() == 1)
        return 0;
    // The browser starts the program without closing its own descriptors.
    close_range(3, ~0U, 0);
    std::signal(SIGPIPE, SIG_IGN);
    platform::filtercompiler::FilterCompiler compiler(STDIN_FILENO, STDOUT_FILENO);
    return compiler.run();
}
