#include "platform/runloop/ProcessThreads.h"

#include "platform/foundation/NeverDestroyed.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

namespace {

    struct ProcessThreadEnds {
        std::mutex mutex;
        std::vector<std::function<void()>> ends;
        bool isEndedAtExit { false };
        bool haveEnded { false };
        // The process whose threads they are: a child forked from it (GLib's bus watcher) has none of
        // them, and exits without waiting for them.
        const pid_t process { ::getpid() };
    };

    ProcessThreadEnds& processThreadEnds()
    {
        static NeverDestroyed<ProcessThreadEnds> ends;
        return ends.get();
    }

} // namespace

void endProcessThreads()
{
    auto& registry = processThreadEnds();
    // Before the lock, which a thread of the parent may have held at the fork.
    if (registry.process != ::getpid())
        return;
    std::vector<std::function<void()>> ends;
    {
        std::lock_guard lock(registry.mutex);
        registry.haveEnded = true;
        ends.swap(registry.ends);
    }
    for (auto end = ends.rbegin(); end != ends.rend(); ++end)
        (*end)();
}

void addProcessThreadEnd(std::function<void()> end)
{
    auto& registry = processThreadEnds();
    {
        std::lock_guard lock(registry.mutex);
        if (!registry.haveEnded) {
            // A program whose main does not end them (a test's) ends them as it exits, where the
            // first of them was made.
            if (!std::exchange(registry.isEndedAtExit, true))
                std::atexit(endProcessThreads);
            registry.ends.push_back(std::move(end));
            return;
        }
    }
    end();
}

} // namespace platform
