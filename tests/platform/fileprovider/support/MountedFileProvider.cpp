/*
 * Runs a program that serves a FUSE mount as a child process and tells from its output whether the
 * mount came up. start() joins the child's standard output and error in one pipe, then hands the
 * process id and the pipe's read end to the object, which owns both from there on. stop() ends and
 * reaps the child and clears both; the destructor calls it too, so a failed start and a dropped
 * object take the same way out.
 */
#include "MountedFileProvider.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vu::test {

namespace {

// A mount that has not answered in this long is not coming.
constexpr int kMountTimeoutMilliseconds = 30000;

} // namespace

std::expected<std::unique_ptr<MountedFileProvider>, MountedFileProvider::Failure> MountedFileProvider::start(
    const std::filesystem::path& executable, const std::filesystem::path& dataRoot,
    const std::filesystem::path& mountPoint)
{
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        return std::unexpected(Failure { "/dev/fuse is missing or not usable here", true });
    std::filesystem::create_directories(mountPoint);

    int pipe[2];
    // Close-on-exec keeps the pipe's own descriptors out of the child. The copies that dup2 makes
    // as its standard output and error do not carry the flag and stay open there.
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return std::unexpected(Failure { "cannot make a pipe" });
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDERR_FILENO);
    std::string program = executable.string(), root = dataRoot.string(), point = mountPoint.string();
    char* argv[] = { program.data(), const_cast<char*>("--data-root"), root.data(), point.data(), nullptr };
    pid_t pid = -1;
    int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    // The write end is closed here in the parent, whether or not the spawn worked. While it stayed
    // open, a child that exits without a newline would bring no end of file, and the loop below
    // would sit out the whole timeout.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    if (spawned != 0) {
        ::close(pipe[0]);
        return std::unexpected(Failure { "cannot start " + program });
    }

    auto provider = std::make_unique<MountedFileProvider>(pid, pipe[0], mountPoint);
    std::string output;
    // One read may bring part of a line, so pieces are gathered up to the first newline. The
    // timeout holds for each wait, not for the sum; a timeout, an error or end of file leaves the
    // loop with what has arrived.
    while (output.find('\n') == std::string::npos) {
        pollfd ready { pipe[0], POLLIN, 0 };
        if (::poll(&ready, 1, kMountTimeoutMilliseconds) <= 0)
            break;
        char buffer[512];
        auto count = ::read(pipe[0], buffer, sizeof buffer);
        if (count <= 0)
            break;
        output.append(buffer, count);
    }
    if (output.find("mounted on") == std::string::npos) {
        provider->stop();
        // The program's words when the kernel or fusermount3 refused the mount.
        bool refused = output.find("Cannot mount on") != std::string::npos;
        return std::unexpected(Failure { (refused ? "mounting is refused here: " : "") + output, refused });
    }
    return provider;
}

MountedFileProvider::MountedFileProvider(pid_t pid, int output, std::filesystem::path mountPoint)
    : m_pid(pid)
    , m_output(output)
    , m_mountPoint(std::move(mountPoint))
{
}

MountedFileProvider::~MountedFileProvider()
{
    stop();
}

int MountedFileProvider::stop()
{
    // A second call ends here with -1. The check also keeps kill() from getting -1, which would
    // signal every process the user may signal.
    if (m_pid <= 0)
        return -1;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) { }
    m_pid = -1;
    ::close(m_output);
    m_output = -1;
    // A program that crashed leaves its mount behind, dead: take it away, so that the temporary
    // folder can go and nothing of the test stays mounted.
    if (isMounted())
        runCommand({ "fusermount3", "-u", "-z", m_mountPoint.string() });
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool MountedFileProvider::isMounted() const
{
    // The mount point itself is not looked at: a dead mount answers no question about it.
    std::error_code error;
    // The kernel lists resolved paths, so symbolic links in the parent are resolved before
    // comparing; if that fails, the path is compared as given.
    auto folder = std::filesystem::weakly_canonical(m_mountPoint.parent_path(), error);
    auto point = (error ? m_mountPoint : folder / m_mountPoint.filename()).string();
    std::ifstream mounts("/proc/self/mounts");
    for (std::string device, folder, type, rest; mounts >> device >> folder >> type && std::getline(mounts, rest);) {
        if (folder == point && type.starts_with("fuse"))
            return true;
    }
    return false;
}

int runCommand(std::vector<std::string> command)
{
    // The pointers refer to the strings in command, which is taken by value and lives until the
    // child is reaped.
    std::vector<char*> argv;
    for (auto& argument : command)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace vu::test
