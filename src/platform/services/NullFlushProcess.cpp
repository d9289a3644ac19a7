#include "platform/services/NullFlushProcess.h"

#include "platform/foundation/backend/GLibPointers.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/backend/ProcessQuitCancellable.h"

#include <gio/gio.h>

#include <fmt/format.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <utility>
#include <pthread.h>
#include <unistd.h>

namespace platform {

namespace {

    constexpr const char* kErrorDomain = "Process";
    constexpr std::size_t kChunkSize = 64 * 1024;
    // What the child said on its standard error last, for the console when it fails.
    constexpr std::size_t kKeptErrorOutput = 2048;

    // Our end of a pipe to the child.
    class Descriptor {
    public:
        Descriptor() = default;
        explicit Descriptor(int descriptor)
            : m_descriptor(descriptor)
        {
        }
        Descriptor(Descriptor&& other) noexcept
            : m_descriptor(std::exchange(other.m_descriptor, -1))
        {
        }
        Descriptor& operator=(Descriptor&& other) noexcept
        {
            std::swap(m_descriptor, other.m_descriptor);
            return *this;
        }
        ~Descriptor() { close(); }
        void close()
        {
            if (m_descriptor >= 0)
                ::close(m_descriptor);
            m_descriptor = -1;
        }
        int get() const { return m_descriptor; }
        bool isOpen() const { return m_descriptor >= 0; }

    private:
        int m_descriptor { -1 };
    };

    // A pipe whose one end the launcher hands to the child (and closes here); the other end is ours,
    // non-blocking and closed on exec, so that no other child inherits it.
    std::optional<Descriptor> pipeTo(GSubprocessLauncher* launcher, void (*take)(GSubprocessLauncher*, gint), bool childReads)
    {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return std::nullopt;
        auto [childEnd, ourEnd] = childReads ? std::pair { ends[0], ends[1] } : std::pair { ends[1], ends[0] };
        take(launcher, childEnd);
        fcntl(ourEnd, F_SETFL, fcntl(ourEnd, F_GETFL) | O_NONBLOCK);
        return Descriptor(ourEnd);
    }

    // A write into a pipe whose reader has gone fails with EPIPE instead of ending the browser.
    class BlockedBrokenPipeSignal {
    public:
        BlockedBrokenPipeSignal()
        {
            sigemptyset(&m_set);
            sigaddset(&m_set, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &m_set, nullptr);
        }
        ~BlockedBrokenPipeSignal()
        {
            // A signal the failed write left pending goes with this thread.
            timespec none {};
            while (sigtimedwait(&m_set, nullptr, &none) == SIGPIPE) { }
        }

    private:
        sigset_t m_set;
    };

    std::optional<Error> exitFailure(GSubprocess* process, const std::string& errorOutput)
    {
        auto said = [&] { return errorOutput.empty() ? std::string() : fmt::format(": {}", errorOutput); };
        if (g_subprocess_get_if_signaled(process))
            return makeError(kErrorDomain, 3, fmt::format("The process was ended by signal {}{}", g_subprocess_get_term_sig(process), said()));
        if (auto status = g_subprocess_get_exit_status(process); status != 0)
            return makeError(kErrorDomain, 3, fmt::format("The process failed with status {}{}", status, said()));
        return std::nullopt;
    }

} // namespace

struct NullFlushProcess::Receiver {
    Handlers handlers;
};

struct NullFlushProcess::Channel {
    GObjectPtr<GSubprocess> process;
    Descriptor input;
    Descriptor output;
    Descriptor errorOutput;
    GObjectPtr<GCancellable> cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    ProcessQuitTie quitTie { cancellable.get() };
    std::vector<std::string> arguments;
    std::string texts;
    pid_t processIdentifier { 0 };

    // Runs on the channel's thread: starts the child (a fork of a large process takes long enough
    // to be felt on the main loop), then feeds and reads it until its output has ended and it has
    // exited, or until the channel is cancelled, which ends the child's whole group.
    void run(const std::weak_ptr<Receiver>&);

private:
    std::optional<Error> spawn();
    void pump(const std::weak_ptr<Receiver>&);
    void postEnd(const std::weak_ptr<Receiver>& receiver, std::optional<Error> failure) const
    {
        post(receiver, [failure = std::move(failure)](Receiver& alive) {
            if (alive.handlers.onEnd)
                alive.handlers.onEnd(failure);
        });
    }
    void post(const std::weak_ptr<Receiver>& receiver, std::function<void(Receiver&)> delivery) const
    {
        RunLoop::main().post([receiver, delivery = std::move(delivery)] {
            // Held for the call: a handler may let the process go.
            if (auto alive = receiver.lock())
                delivery(*alive);
        });
    }
    void endGroup() const { kill(-processIdentifier, SIGKILL); }
};

void NullFlushProcess::Channel::pump(const std::weak_ptr<Receiver>& receiver)
{
    BlockedBrokenPipeSignal brokenPipe;
    GPollFD cancelled {};
    g_cancellable_make_pollfd(cancellable.get(), &cancelled);

    std::size_t written = 0;
    std::string answer;
    std::string said;
    std::optional<Error> failure;
    if (texts.empty())
        input.close();

    char buffer[kChunkSize];
    while ((output.isOpen() || errorOutput.isOpen()) && !g_cancellable_is_cancelled(cancellable.get())) {
        // A closed end is left out of the poll (a negative descriptor).
        pollfd descriptors[] = {
            { cancelled.fd, POLLIN, 0 },
            { input.get(), POLLOUT, 0 },
            { output.get(), POLLIN, 0 },
            { errorOutput.get(), POLLIN, 0 },
        };
        if (poll(descriptors, std::size(descriptors), -1) < 0) {
            if (errno == EINTR)
                continue;
            failure = makeError(kErrorDomain, errno, "The process's pipes could not be watched");
            break;
        }
        if (descriptors[1].revents) {
            auto size = std::min(kChunkSize, texts.size() - written);
            auto result = write(input.get(), texts.data() + written, size);
            if (result > 0)
                written += static_cast<std::size_t>(result);
            // A child that stops reading shows it by how its output ends.
            if ((result < 0 && errno != EAGAIN && errno != EINTR) || written == texts.size())
                input.close();
        }
        if (descriptors[2].revents) {
            auto result = read(output.get(), buffer, sizeof buffer);
            if (result > 0) {
                std::string_view chunk(buffer, static_cast<std::size_t>(result));
                for (auto end = chunk.find('\0'); end != std::string_view::npos; end = chunk.find('\0')) {
                    answer.append(chunk.substr(0, end));
                    post(receiver, [answer = std::exchange(answer, {})](Receiver& alive) mutable {
                        if (alive.handlers.onAnswer)
                            alive.handlers.onAnswer(std::move(answer));
                    });
                    chunk.remove_prefix(end + 1);
                }
                answer.append(chunk);
            } else if (result == 0 || (errno != EAGAIN && errno != EINTR))
                output.close();
        }
        if (descriptors[3].revents) {
            auto result = read(errorOutput.get(), buffer, sizeof buffer);
            if (result > 0) {
                said.append(buffer, static_cast<std::size_t>(result));
                if (said.size() > kKeptErrorOutput)
                    said.erase(0, said.size() - kKeptErrorOutput);
            } else if (result == 0 || (errno != EAGAIN && errno != EINTR))
                errorOutput.close();
        }
    }
    input.close();
    g_cancellable_release_fd(cancellable.get());

    if (failure || g_cancellable_is_cancelled(cancellable.get()) || !g_subprocess_wait(process.get(), cancellable.get(), nullptr)) {
        endGroup();
        g_subprocess_wait(process.get(), nullptr, nullptr);
        if (!failure)
            return;
    }
    if (!failure)
        failure = exitFailure(process.get(), std::string(g_strstrip(said.data())));
    if (!failure && !answer.empty())
        failure = makeError(kErrorDomain, 4, "The process's output ends in the middle of an answer");
    postEnd(receiver, std::move(failure));
}

void NullFlushProcess::Channel::run(const std::weak_ptr<Receiver>& receiver)
{
    if (g_cancellable_is_cancelled(cancellable.get()))
        return;
    if (auto failure = spawn()) {
        postEnd(receiver, std::move(failure));
        return;
    }
    pump(receiver);
}

std::optional<Error> NullFlushProcess::Channel::spawn()
{
    auto launcher = GObjectPtr<GSubprocessLauncher>::adopt(g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE));
    auto childInput = pipeTo(launcher.get(), g_subprocess_launcher_take_stdin_fd, true);
    auto childOutput = pipeTo(launcher.get(), g_subprocess_launcher_take_stdout_fd, false);
    auto childErrors = pipeTo(launcher.get(), g_subprocess_launcher_take_stderr_fd, false);
    if (!childInput || !childOutput || !childErrors)
        return makeError(kErrorDomain, errno, "No pipes could be made for the process");
    // The tools of a translator read and write UTF-8 only under a UTF-8 locale.
    g_subprocess_launcher_setenv(launcher.get(), "LC_ALL", "C.UTF-8", TRUE);
    // A group of its own, so that ending it ends the tools it started as well.
    g_subprocess_launcher_set_child_setup(launcher.get(), [](gpointer) { setpgid(0, 0); }, nullptr, nullptr);
    std::vector<const gchar*> argv;
    for (const auto& argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    GError* error = nullptr;
    process = GObjectPtr<GSubprocess>::adopt(g_subprocess_launcher_spawnv(launcher.get(), argv.data(), &error));
    if (!process) {
        auto message = fmt::format("The process could not be started: {}", error ? error->message : "unknown error");
        g_clear_error(&error);
        return makeError(kErrorDomain, 1, std::move(message));
    }
    if (const char* identifier = g_subprocess_get_identifier(process.get()))
        processIdentifier = static_cast<pid_t>(std::atoi(identifier));
    input = std::move(*childInput);
    output = std::move(*childOutput);
    errorOutput = std::move(*childErrors);
    return std::nullopt;
}

std::unique_ptr<NullFlushProcess> NullFlushProcess::start(std::vector<std::string> arguments, std::string texts, Handlers handlers)
{
    auto channel = std::make_unique<Channel>();
    channel->arguments = std::move(arguments);
    channel->texts = std::move(texts);
    return std::unique_ptr<NullFlushProcess>(new NullFlushProcess(std::move(channel), std::move(handlers)));
}

NullFlushProcess::NullFlushProcess(std::unique_ptr<Channel> channel, Handlers handlers)
    : m_receiver(std::make_shared<Receiver>(std::move(handlers)))
    , m_channel(std::move(channel))
{
    m_thread = std::thread([channel = m_channel.get(), receiver = std::weak_ptr<Receiver>(m_receiver)] {
        channel->run(receiver);
    });
}

NullFlushProcess::~NullFlushProcess()
{
    m_receiver.reset();
    g_cancellable_cancel(m_channel->cancellable.get());
    m_thread.join();
}

} // namespace platform
