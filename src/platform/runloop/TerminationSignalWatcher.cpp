/*
 * Turns SIGINT and SIGTERM into RunLoop::stop() by way of a pipe, because a signal handler must
 * not take the mutex that stop() locks. create() sets up the pipe, the reading thread, the shared
 * descriptor, the handlers and the signal mask in that order; the destructor takes the handlers
 * and the descriptor away before the state closes the pipe and joins the thread. s_writeDescriptor
 * links the handler to the pipe and marks that a watcher is installed.
 */
#include "platform/runloop/TerminationSignalWatcher.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

    constexpr const char* kSignalErrorDomain = "Signal";
    constexpr int kSignals[] = { SIGINT, SIGTERM };

    // The write end of the pipe, read by the handler; -1 when no watcher is installed.
    std::atomic<int> s_writeDescriptor { -1 };
    static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free descriptor");

    extern "C" void handleTerminationSignal(int)
    {
        // write() may change errno, which the interrupted code may be about to read.
        int savedErrno = errno;
        int descriptor = s_writeDescriptor.load();
        if (descriptor >= 0) {
            char byte = 1;
            // A full pipe already holds a pending stop; nothing is lost by dropping this byte.
            [[maybe_unused]] auto written = ::write(descriptor, &byte, 1);
        }
        errno = savedErrno;
    }

    std::unexpected<Error> systemError(const char* what)
    {
        int code = errno;
        return unexpectedError(kSignalErrorDomain, code, std::string(what) + ": " + std::strerror(code));
    }

} // namespace

struct TerminationSignalWatcher::State {
    int readDescriptor { -1 };
    int writeDescriptor { -1 };
    std::thread thread;

    // Closing the write end makes the thread's read() return 0, so it leaves; joining first would
    // wait forever. The read end closes last because the thread uses it until then.
    ~State()
    {
        if (writeDescriptor >= 0)
            ::close(writeDescriptor);
        if (thread.joinable())
            thread.join();
        if (readDescriptor >= 0)
            ::close(readDescriptor);
    }
};

TerminationSignalWatcher::TerminationSignalWatcher()
    : m_state(std::make_unique<State>())
{
}

Expected<std::unique_ptr<TerminationSignalWatcher>> TerminationSignalWatcher::create(RunLoop& loop)
{
    // Refused before an object exists, since its destructor would reset the handlers of the
    // watcher already installed.
    if (s_writeDescriptor.load() >= 0)
        return unexpectedError(kSignalErrorDomain, EBUSY, "A termination signal watcher is already installed");

    // The constructor is private so that a watcher only comes from create().
    std::unique_ptr<TerminationSignalWatcher> watcher(new TerminationSignalWatcher);
    int descriptors[2];
    if (::pipe2(descriptors, O_CLOEXEC) != 0)
        return systemError("Cannot create the signal pipe");
    watcher->m_state->readDescriptor = descriptors[0];
    watcher->m_state->writeDescriptor = descriptors[1];
    // A handler blocked on a full pipe would hold up the thread it interrupted.
    if (::fcntl(descriptors[1], F_SETFL, O_NONBLOCK) != 0)
        return systemError("Cannot make the signal pipe non-blocking");

    watcher->m_state->thread = std::thread([&loop, descriptor = descriptors[0]] {
        while (true) {
            char byte;
            auto count = ::read(descriptor, &byte, 1);
            if (count == 1) {
                loop.stop();
                continue;
            }
            if (count < 0 && errno == EINTR)
                continue;
            return; // The write end was closed: the watcher is going away.
        }
    });

    // Set before the handlers go in, so that the first signal finds the pipe.
    s_writeDescriptor = descriptors[1];
    struct sigaction action = {};
    action.sa_handler = handleTerminationSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : kSignals) {
        sigaddset(&signals, signal);
        if (::sigaction(signal, &action, nullptr) != 0)
            return systemError("Cannot install the signal handler");
    }
    if (int error = ::pthread_sigmask(SIG_UNBLOCK, &signals, nullptr); error != 0) {
        // pthread_sigmask() returns its error instead of setting errno, where systemError() looks.
        errno = error;
        return systemError("Cannot unblock the termination signals");
    }
    return watcher;
}

TerminationSignalWatcher::~TerminationSignalWatcher()
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
    s_writeDescriptor = -1;
}

} // namespace platform
