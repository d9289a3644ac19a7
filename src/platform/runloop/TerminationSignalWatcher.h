#pragma once

#include "platform/foundation/Error.h"
#include "platform/runloop/RunLoop.h"

#include <memory>

namespace platform {

// Stops a run loop when the process receives SIGINT or SIGTERM, so that the app leaves
// run() and exits cleanly. The signal handler only writes a byte to a pipe; a watcher
// thread reads it and calls RunLoop::stop(). One watcher at a time; destroying it puts
// back the default handling of both signals.
class TerminationSignalWatcher {
public:
    // Installs the handlers and then unblocks both signals on the calling thread, so that
    // a signal that arrived while they were blocked is handled now.
    static Expected<std::unique_ptr<TerminationSignalWatcher>> create(RunLoop&);

    ~TerminationSignalWatcher();
    TerminationSignalWatcher(const TerminationSignalWatcher&) = delete;
    TerminationSignalWatcher& operator=(const TerminationSignalWatcher&) = delete;

private:
    TerminationSignalWatcher();
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace platform
