#pragma once

#include <glib.h>

#include <optional>

#include <csignal>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <vector>

namespace vu::test {

// The strings as an exec call takes them: pointers into them, ending in a null pointer.
inline std::vector<char*> nullTerminated(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (auto& string : strings)
        pointers.push_back(string.data());
    pointers.push_back(nullptr);
    return pointers;
}

struct ProcessRun {
    int status { -1 };
    std::string output;
    std::string errors;
};

// Runs a program to its end; this process answers nothing meanwhile, so it must need nothing.
inline ProcessRun runProcess(std::vector<std::string> arguments)
{
    auto argv = nullTerminated(arguments);
    ProcessRun result;
    gchar* output = nullptr;
    gchar* errors = nullptr;
    gint status = 0;
    if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &output, &errors, &status, nullptr))
        return result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.output = output ? output : "";
    result.errors = errors ? errors : "";
    g_free(output);
    g_free(errors);
    return result;
}

// A process a test started (or found) and ends by its id when it goes.
class ChildProcess {
public:
    explicit ChildProcess(std::vector<std::string> arguments)
    {
        auto argv = nullTerminated(arguments);
        GPid pid = 0;
        if (g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid, nullptr))
            m_pid = pid;
    }
    // One that another process started: ended, not waited for.
    explicit ChildProcess(pid_t pid)
        : m_pid(pid)
        , m_isOurs(false)
    {
    }
    ~ChildProcess()
    {
        if (m_pid <= 0 || m_hasEnded)
            return;
        kill(m_pid, SIGTERM);
        if (m_isOurs)
            waitpid(m_pid, nullptr, 0);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return m_pid; }
    // The exit status once the process has ended by itself; nothing while it runs.
    std::optional<int> exitStatus()
    {
        if (!m_isOurs || m_pid <= 0)
            return std::nullopt;
        if (!m_hasEnded) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) != m_pid)
                return std::nullopt;
            m_hasEnded = true;
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return m_status;
    }

private:
    pid_t m_pid { -1 };
    bool m_isOurs { true };
    bool m_hasEnded { false };
    int m_status { -1 };
};

} // namespace vu::test
