// The browser's filter compiler: compiles the pieces of content filters that the browser sends on
// standard input into the engine's filter stores, and answers each on standard output
// (FilterCompiler.h). The engine reads a filter's JSON on the thread that hands it the filter, a
// few milliseconds for each thousand rules and seconds for a large list: here that thread is this
// program's own, never the browser's main loop. The program ends when its input ends, once the
// pieces it was given are compiled, and with the browser.
//
//   vu-filter-compiler [--temporary-folder <folder>]
//
// The engine writes a piece's compiled form to a temporary file and renames it into the store's
// folder: the folder given, made for the run and removed at its end, keeps those files in the
// store's file system instead of the system's temporary folder (where a killed program's stayed).

#include "platform/web/webkitgtk/filtercompiler/FilterCompiler.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

namespace {

// The engine's temporary files go to the folder, made now (before anything asks GLib where they go,
// which it remembers) and removed with what is left in it when the program ends.
class TemporaryFolder {
public:
    explicit TemporaryFolder(std::optional<std::filesystem::path> folder)
        : m_folder(std::move(folder))
    {
        if (!m_folder)
            return;
        std::error_code error;
        std::filesystem::create_directories(*m_folder, error);
        setenv("TMPDIR", m_folder->c_str(), 1);
    }
    ~TemporaryFolder()
    {
        std::error_code error;
        if (m_folder)
            std::filesystem::remove_all(*m_folder, error);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

private:
    std::optional<std::filesystem::path> m_folder;
};

} // namespace

int main(int argc, char** argv)
{
    // Ends with the browser, whatever it was doing; an answer to a browser that is gone fails
    // instead of ending the program.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() == 1)
        return 0;
    std::optional<std::filesystem::path> temporaryFolder;
    for (int index = 1; index < argc; ++index) {
        if (std::strcmp(argv[index], "--temporary-folder") == 0 && index + 1 < argc)
            temporaryFolder = argv[++index];
        else {
            std::fprintf(stderr, "usage: vu-filter-compiler [--temporary-folder <folder>]\n");
            return 2;
        }
    }
    // The browser starts the program without closing its own descriptors.
    close_range(3, ~0U, 0);
    std::signal(SIGPIPE, SIG_IGN);
    TemporaryFolder temporary(std::move(temporaryFolder));
    platform::filtercompiler::FilterCompiler compiler(STDIN_FILENO, STDOUT_FILENO);
    return compiler.run();
}
