#include "platform/services/NullFlushProcess.h"

#include "platform/foundation/ChildProcess.h"
#include "platform/foundation/backend/GLibPointers.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/backend/ProcessQuitCancellable.h"

#include <gio/gio.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

    constexpr const char* kErrorDomain = "Process";
    constexpr std::size_t kChunkSize = 64 * 1024;
    // What the child said on its standard error last, for the console when it fails.
    constexpr std::size_t kKeptErrorOutput = 2048;
    // The longest answer taken for a text: this many times the text, and never less than the
    // smallest bound. A child that writes on without ending its answer ends instead of filling
    // the browser's memory. The answers of a batch together are bounded the same way by all its
    // texts, so that many answers each just within their own bound do not fill it either.
    constexpr std::size_t kAnswerGrowth = 64;
    constexpr std::size_t kSmallestAnswerBound = 1 << 20;
    // How often a child whose end cannot be watched (no process descriptor) is looked at once
    // its output has ended.
    constexpr int kExitCheckMilliseconds = 100;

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

    // A pipe of which the child gets one end (`childEnd`, closed here once it has started) and we
    // keep the other, non-blocking; both are closed on exec, so that no other child inherits them.
    struct Pipe {
        Descriptor childEnd;
        Descriptor ourEnd;
    };
    std::optional<Pipe> pipeToChild(bool childReads)
    {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return std::nullopt;
        auto [childEnd, ourEnd] = childReads ? std::pair { ends[0], ends[1] } : std::pair { ends[1], ends[0] };
        fcntl(ourEnd, F_SETFL, fcntl(ourEnd, F_GETFL) | O_NONBLOCK);
        return Pipe { Descriptor(childEnd), Descriptor(ourEnd) };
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

    std::optional<Error> exitFailure(int status, const std::string& errorOutput)
    {
        auto said = [&] { return errorOutput.empty() ? std::string() : fmt::format(": {}", errorOutput); };
        if (WIFSIGNALED(status))
            return makeError(kErrorDomain, 3, fmt::format("The process was ended by signal {}{}", WTERMSIG(status), said()));
        if (auto code = WIFEXITED(status) ? WEXITSTATUS(status) : 0; code != 0)
            return makeError(kErrorDomain, 3, fmt::format("The process failed with status {}{}", code, said()));
        return std::nullopt;
    }

    // The longest answer taken for each text of a batch, in order.
    std::vector<std::size_t> answerBounds(std::string_view texts)
    {
        std::vector<std::size_t> bounds;
        for (auto end = texts.find('\0'); end != std::string_view::npos; end = texts.find('\0')) {
            bounds.push_back(std::max(end * kAnswerGrowth, kSmallestAnswerBound));
            texts.remove_prefix(end + 1);
        }
        return bounds;
    }

} // namespace

struct NullFlushProcess::Receiver {
    Handlers handlers;
};

struct NullFlushProcess::Channel {
    Descriptor input;
    Descriptor output;
    Descriptor errorOutput;
    // Readable once the child has exited; closed where the system gives no such descriptor.
    Descriptor exitWatch;
    GObjectPtr<GCancellable> cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    ProcessQuitTie quitTie { cancellable.get() };
    std::vector<std::string> arguments;
    std::string texts;
    // 0 until the child has started.
    pid_t processIdentifier { 0 };
    // The child's wait status once it has exited and been reaped.
    std::optional<int> exitStatus;

    // Runs on the channel's thread: starts the child, then feeds and reads it until its output
    // has ended and it has exited, or until the channel is cancelled, which ends the child's whole
    // group.
    void run(const std::weak_ptr<Receiver>&);

private:
    std::optional<Error> spawn();
    void pump(const std::weak_ptr<Receiver>&);
    // Reaps the child if it has exited (or, with `flags` 0, once it does).
    void reap(int flags);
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
    void endGroup() const
    {
        // Never without a child: a process group of 0 would be the browser's own.
        if (processIdentifier > 0)
            kill(-processIdentifier, SIGKILL);
    }
};

void NullFlushProcess::Channel::reap(int flags)
{
    if (exitStatus || processIdentifier <= 0)
        return;
    int status = 0;
    pid_t reaped;
    do
        reaped = waitpid(processIdentifier, &status, flags);
    while (reaped < 0 && errno == EINTR);
    if (reaped == processIdentifier)
        exitStatus = status;
}

void NullFlushProcess::Channel::pump(const std::weak_ptr<Receiver>& receiver)
{
    BlockedBrokenPipeSignal brokenPipe;
    GPollFD cancelled {};
    g_cancellable_make_pollfd(cancellable.get(), &cancelled);

    auto bounds = answerBounds(texts);
    auto batchBound = std::max(texts.size() * kAnswerGrowth, kSmallestAnswerBound);
    std::string answer;
    std::size_t answerCount = 0;
    // The bytes of the answers taken so far.
    std::size_t answered = 0;
    auto bound = [&] { return answerCount < bounds.size() ? bounds[answerCount] : kSmallestAnswerBound; };
    auto isTooLong = [&] { return answer.size() > bound() || answered + answer.size() > batchBound; };
    auto tooLong = [&] {
        if (answer.size() > bound())
            return makeError(kErrorDomain, 5, fmt::format("The process's answer {} is longer than {} bytes", answerCount + 1, bound()));
        return makeError(kErrorDomain, 5, fmt::format("The process's answers are longer than {} bytes together", batchBound));
    };
    std::size_t written = 0;
    std::string said;
    std::optional<Error> failure;
    if (texts.empty())
        input.close();

    char buffer[kChunkSize];
    while ((output.isOpen() || errorOutput.isOpen() || !exitStatus) && !g_cancellable_is_cancelled(cancellable.get())) {
        bool outputsEnded = !output.isOpen() && !errorOutput.isOpen();
        // A closed end is left out of the poll (a negative descriptor).
        pollfd descriptors[] = {
            { cancelled.fd, POLLIN, 0 },
            { input.get(), POLLOUT, 0 },
            { output.get(), POLLIN, 0 },
            { errorOutput.get(), POLLIN, 0 },
            { exitWatch.get(), POLLIN, 0 },
        };
        // The child's end is watched by its descriptor; without one, looked at now and then once
        // its output has ended.
        int timeout = outputsEnded && !exitStatus && !exitWatch.isOpen() ? kExitCheckMilliseconds : -1;
        if (poll(descriptors, std::size(descriptors), timeout) < 0) {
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
                    chunk.remove_prefix(end + 1);
                    if (isTooLong())
                        break;
                    ++answerCount;
                    answered += answer.size();
                    post(receiver, [answer = std::exchange(answer, {})](Receiver& alive) mutable {
                        if (alive.handlers.onAnswer)
                            alive.handlers.onAnswer(std::move(answer));
                    });
                }
                answer.append(chunk);
                if (isTooLong()) {
                    failure = tooLong();
                    break;
                }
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
        if (descriptors[4].revents || timeout >= 0) {
            reap(WNOHANG);
            // Readable for good once the child has gone: its output may still be read.
            if (exitStatus)
                exitWatch.close();
        }
    }
    input.close();
    g_cancellable_release_fd(cancellable.get());

    if (failure || !exitStatus) {
        endGroup();
        reap(0);
        if (!failure)
            return;
    }
    if (!failure)
        failure = exitFailure(*exitStatus, std::string(g_strstrip(said.data())));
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
    auto childInput = pipeToChild(true);
    auto childOutput = pipeToChild(false);
    auto childErrors = pipeToChild(false);
    if (!childInput || !childOutput || !childErrors)
        return makeError(kErrorDomain, errno, "No pipes could be made for the process");
    auto started = spawnChildProcess({
        .arguments = arguments,
        .standardInput = childInput->childEnd.get(),
        .standardOutput = childOutput->childEnd.get(),
        .standardError = childErrors->childEnd.get(),
        // A group of its own, so that ending it ends the tools it started as well.
        .leadsProcessGroup = true,
        // The tools of a translator read and write UTF-8 only under a UTF-8 locale.
        .environment = { { "LC_ALL", "C.UTF-8" } },
    });
    if (!started)
        return makeError(kErrorDomain, 1, fmt::format("The process could not be started: {}", started.error().message));
    processIdentifier = *started;
    // Debian 12's C library declares pidfd_open() without C linkage: the system call it is.
    exitWatch = Descriptor(static_cast<int>(syscall(SYS_pidfd_open, processIdentifier, 0)));
    input = std::move(childInput->ourEnd);
    output = std::move(childOutput->ourEnd);
    errorOutput = std::move(childErrors->ourEnd);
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
