#pragma once

#include "platform/foundation/Error.h"

#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace platform {

// How a helper program is started: its arguments, where its standard streams go, and what it
// gets besides the browser's environment.
struct ChildProcessOptions {
    // The program and its arguments; a program named without a "/" is looked up in PATH.
    std::vector<std::string> arguments;
    // Descriptors that become the child's standard input, output and error; -1 leaves the
    // browser's own.
    int standardInput { -1 };
    int standardOutput { -1 };
    int standardError { -1 };
    // The child leads a process group of its own, so that ending the group ends whatever the
    // child starts too.
    bool leadsProcessGroup { false };
    // Variables set in the child's environment, over the browser's.
    std::vector<std::pair<std::string, std::string>> environment;
};

// Starts a child without a fork of the browser: a fork copies the map of the browser's whole
// address space while every thread of it waits, which a large browser feels as a held window
// whatever thread forks. The child starts with no signal blocked and every signal's default
// action, and with no descriptor of the browser's beyond its three standard streams. Its process
// identifier, or why it could not be started (an errno as the code).
Expected<pid_t> spawnChildProcess(const ChildProcessOptions&);

} // namespace platform
