#pragma once

#include "platform/foundation/Error.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace platform {

// A child process that answers each NUL-terminated text written to it with one NUL-terminated
// answer, as a translator in null-flush mode does. A thread of its own starts the child (without a
// fork of the browser), writes the texts and reads the answers, so the main loop never waits for
// the child; each answer, and then the end, reach the main loop in order. An answer longer than 64
// times its text (and than 1 MiB), or answers longer together than 64 times all the texts (and than
// 1 MiB), end the child with an error, so that a child that answers without end cannot fill the
// browser's memory. The child leads a process group of its own: ending it ends whatever
// it started too (a shell's pipeline). It is ended when this object goes, and when the process quits.
class NullFlushProcess {
public:
    struct Handlers {
        std::function<void(std::string answer)> onAnswer;
        // Nothing when the child closed its output and exited with status 0; else why it ended.
        std::function<void(std::optional<Error>)> onEnd;
    };

    // Starts `arguments` (the first is looked up in PATH) with the UTF-8 locale, and writes
    // `texts` (each ended by a NUL) to it; answers come once the main loop runs, and a child that
    // cannot be started ends at once with why. Handlers may destroy this object.
    static std::unique_ptr<NullFlushProcess> start(std::vector<std::string> arguments, std::string texts, Handlers);
    ~NullFlushProcess();
    NullFlushProcess(const NullFlushProcess&) = delete;
    NullFlushProcess& operator=(const NullFlushProcess&) = delete;

private:
    struct Channel;
    struct Receiver;
    NullFlushProcess(std::unique_ptr<Channel>, Handlers);

    std::shared_ptr<Receiver> m_receiver;
    std::unique_ptr<Channel> m_channel;
    std::thread m_thread;
};

} // namespace platform
