#include "platform/foundation/ChildProcess.h"

#include <csignal>
#include <cstring>
#include <spawn.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <string_view>

namespace platform {

namespace {

    constexpr const char* kChildProcessErrorDomain = "Process";

    class SpawnFileActions {
    public:
        SpawnFileActions() { posix_spawn_file_actions_init(&m_actions); }
        ~SpawnFileActions() { posix_spawn_file_actions_destroy(&m_actions); }
        SpawnFileActions(const SpawnFileActions&) = delete;
        SpawnFileActions& operator=(const SpawnFileActions&) = delete;
        posix_spawn_file_actions_t* get() { return &m_actions; }

    private:
        posix_spawn_file_actions_t m_actions;
    };

    class SpawnAttributes {
    public:
        SpawnAttributes() { posix_spawnattr_init(&m_attributes); }
        ~SpawnAttributes() { posix_spawnattr_destroy(&m_attributes); }
        SpawnAttributes(const SpawnAttributes&) = delete;
        SpawnAttributes& operator=(const SpawnAttributes&) = delete;
        posix_spawnattr_t* get() { return &m_attributes; }

    private:
        posix_spawnattr_t m_attributes;
    };

    // The browser's environment with the options' variables set over it.
    std::vector<std::string> childEnvironment(const std::vector<std::pair<std::string, std::string>>& overrides)
    {
        std::vector<std::string> variables;
        for (char** entry = environ; entry && *entry; ++entry) {
            std::string_view variable(*entry);
            auto name = variable.substr(0, variable.find('='));
            bool isOverridden = std::ranges::any_of(overrides, [&](const auto& value) { return value.first == name; });
            if (!isOverridden)
                variables.emplace_back(variable);
        }
        for (const auto& [name, value] : overrides)
            variables.push_back(name + "=" + value);
        return variables;
    }

    std::vector<char*> nullTerminated(std::vector<std::string>& texts)
    {
        std::vector<char*> pointers;
        for (auto& text : texts)
            pointers.push_back(text.data());
        pointers.push_back(nullptr);
        return pointers;
    }

    std::unexpected<Error> notStarted(const std::string& program, int error)
    {
        return unexpectedError(
            kChildProcessErrorDomain, error, fmt::format("{} could not be started: {}", program, std::strerror(error)));
    }

} // namespace

Expected<pid_t> spawnChildProcess(const ChildProcessOptions& options)
{
    if (options.arguments.empty())
        return unexpectedError(kChildProcessErrorDomain, EINVAL, "No program to start");

    SpawnFileActions actions;
    const std::pair<int, int> streams[] = {
        { options.standardInput, STDIN_FILENO },
        { options.standardOutput, STDOUT_FILENO },
        { options.standardError, STDERR_FILENO },
    };
    for (auto [descriptor, stream] : streams) {
        if (descriptor >= 0)
            posix_spawn_file_actions_adddup2(actions.get(), descriptor, stream);
    }
    // Not every descriptor of the browser is close-on-exec (the network library's sockets, a file
    // opened by a library): a child that lives long would keep a closed connection open, or a
    // deleted download's disk space taken. It gets its three streams and nothing else.
    if (int result = posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1); result != 0)
        return notStarted(options.arguments.front(), result);

    // The thread that starts it may block signals (a broken pipe's, while it writes to a child),
    // and the browser may ignore some: the child's program expects neither.
    SpawnAttributes attributes;
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(attributes.get(), &none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(attributes.get(), &all);
    if (options.leadsProcessGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(attributes.get(), 0);
    }
    posix_spawnattr_setflags(attributes.get(), flags);

    auto arguments = options.arguments;
    auto environment = childEnvironment(options.environment);
    auto argumentPointers = nullTerminated(arguments);
    auto environmentPointers = nullTerminated(environment);
    pid_t process = 0;
    int result = posix_spawnp(&process, arguments.front().c_str(), actions.get(), attributes.get(),
        argumentPointers.data(), environmentPointers.data());
    if (result != 0)
        return notStarted(arguments.front(), result);
    return process;
}

} // namespace platform
