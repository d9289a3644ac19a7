#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include <sys/types.h>

namespace vu::test {

// viduv-fileprovider serving a data root's storage folder on a mount point, as a process of its
// own; ended with SIGTERM when dropped. The tests and the benchmarks mount through it.
class MountedFileProvider {
public:
    // Why the program is not serving: where FUSE cannot be had here (no /dev/fuse, mounting
    // refused) a test skips; any other failure is the program's own and fails the test.
    struct Failure {
        std::string reason;
        bool isFUSEUnavailable { false };
    };

    // Starts the program and waits (bounded) for its line saying it is mounted.
    static std::expected<std::unique_ptr<MountedFileProvider>, Failure> start(
        const std::filesystem::path& executable, const std::filesystem::path& dataRoot,
        const std::filesystem::path& mountPoint);

    MountedFileProvider(pid_t, int output, std::filesystem::path mountPoint);
    ~MountedFileProvider();
    MountedFileProvider(const MountedFileProvider&) = delete;
    MountedFileProvider& operator=(const MountedFileProvider&) = delete;

    // Sends SIGTERM and waits for the program: its exit status, or -1 when it did not exit normally.
    int stop();

    // Whether a FUSE file system is mounted on the mount point right now.
    bool isMounted() const;

private:
    pid_t m_pid { -1 };
    // Kept open while the program runs, so that what it says later does not end it (SIGPIPE).
    int m_output { -1 };
    std::filesystem::path m_mountPoint;
};

// Runs a program (looked up on PATH) with its arguments and waits for it: its exit status, or -1.
int runCommand(std::vector<std::string> command);

} // namespace vu::test
