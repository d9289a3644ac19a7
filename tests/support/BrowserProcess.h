#pragma once

#include "support/ChildProcess.h"
#include "support/RunUntil.h"
#include "support/TemporaryFolder.h"

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace vu::test {

// A page that asks for "/drawn" two animation frames after its load: the first drawn frame has been
// presented by then. A page that is never presented gets none.
constexpr const char* kDrawnPage = R"(<!doctype html><title>Drawn</title><body style="background: #c02020">
<script>
addEventListener("load", () => requestAnimationFrame(() => requestAnimationFrame(() => fetch("/drawn"))));
</script>)";

// A returning user's data folder: no news sheet covers the page.
inline bool prepareReturningUsersFolder(const std::filesystem::path& root)
{
    return writeFile(root / "Library/Preferences/org.vureduvaraz.VuredUvaraz.plist",
        R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>knownAppVersion</key><integer>6</integer></dict></plist>
)");
}

// The browser as a person starts it, in a process group of its own (its engine's processes join
// it), ended with the group when the test ends.
class BrowserProcess {
public:
    // This process's environment, less the entries `drop` picks.
    static std::vector<std::string> environment(const std::function<bool(std::string_view)>& drop = {})
    {
        std::vector<std::string> entries;
        for (char** entry = environ; *entry; ++entry) {
            std::string_view text(*entry);
            if (!drop || !drop(text))
                entries.emplace_back(text);
        }
        return entries;
    }

    BrowserProcess(std::vector<std::string> arguments, std::vector<std::string> environment = BrowserProcess::environment())
    {
        auto argv = nullTerminated(arguments);
        auto envp = nullTerminated(environment);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        if (posix_spawn(&m_pid, argv.front(), nullptr, &attributes, argv.data(), envp.data()) != 0)
            m_pid = 0;
        posix_spawnattr_destroy(&attributes);
        m_group = m_pid;
    }

    ~BrowserProcess()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            if (!runUntil([&] { return waitpid(m_pid, &status, WNOHANG) == m_pid; }, 10)) {
                kill(-m_group, SIGKILL);
                waitpid(m_pid, &status, 0);
            }
        }
        // What is left of the group (the engine's processes).
        if (m_group > 0)
            kill(-m_group, SIGKILL);
    }

    BrowserProcess(const BrowserProcess&) = delete;
    BrowserProcess& operator=(const BrowserProcess&) = delete;

    bool isStarted() const { return m_group > 0; }
    bool hasEnded()
    {
        return m_pid <= 0 || (waitpid(m_pid, &m_status, WNOHANG) == m_pid && (m_pid = 0, true));
    }
    // Ended by returning from its main function with status 0, not by a crash on the way out.
    bool hasExitedCleanly() const { return m_pid == 0 && WIFEXITED(m_status) && WEXITSTATUS(m_status) == 0; }
    // How it ended, for a failure's message.
    std::string ending() const
    {
        if (m_pid != 0)
            return "still running";
        if (WIFSIGNALED(m_status))
            return "killed by signal " + std::to_string(WTERMSIG(m_status));
        return "exit status " + std::to_string(WEXITSTATUS(m_status));
    }
    // The termination signal to the browser alone, as the desktop sends it.
    void terminate()
    {
        if (m_pid > 0)
            kill(m_pid, SIGTERM);
    }

private:
    pid_t m_pid { 0 };
    pid_t m_group { 0 };
    int m_status { 0 };
};

} // namespace vu::test
