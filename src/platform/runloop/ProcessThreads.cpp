#include "platform/runloop/ProcessThreads.h"

#include "platform/foundation/NeverDestroyed.h"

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
