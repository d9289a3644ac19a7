#include "StalledNameLookups.h"

#include <dlfcn.h>
#include <netdb.h>

#include <cassert>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace vu::test {

namespace {

    struct StalledHost {
        std::mutex mutex;
        std::condition_variable changed;
        std::optional<std::string> host;
        std::chrono::milliseconds silence {};
        bool isReleased { false };
        int started { 0 };
        int ended { 0 };
    };

    StalledHost& stalledHost()
    {
        static StalledHost state;
        return state;
    }

    // True when the lookup was one of the stalled host's, which then waited its turn and failed.
    bool stallIfHeld(const char* name)
    {
        auto& state = stalledHost();
        std::unique_lock lock(state.mutex);
        if (!name || !state.host || *state.host != name)
            return false;
        ++state.started;
        state.changed.notify_all();
        state.changed.wait_for(lock, state.silence, [&] { return state.isReleased; });
        ++state.ended;
        state.changed.notify_all();
        return true;
    }

} // namespace

StalledNameLookups::StalledNameLookups(std::string host, std::chrono::milliseconds silence)
{
    auto& state = stalledHost();
    std::lock_guard lock(state.mutex);
    assert(!state.host && "one stalled host at a time");
    state.host = std::move(host);
    state.silence = silence;
    state.isReleased = false;
    state.started = 0;
    state.ended = 0;
}

StalledNameLookups::~StalledNameLookups()
{
    auto& state = stalledHost();
    std::unique_lock lock(state.mutex);
    state.isReleased = true;
    state.changed.notify_all();
    state.changed.wait(lock, [&] { return state.ended == state.started; });
    state.host.reset();
}

void StalledNameLookups::release()
{
    auto& state = stalledHost();
    std::lock_guard lock(state.mutex);
    state.isReleased = true;
    state.changed.notify_all();
}

int StalledNameLookups::started() const
{
    auto& state = stalledHost();
    std::lock_guard lock(state.mutex);
    return state.started;
}

int StalledNameLookups::ended() const
{
    auto& state = stalledHost();
    std::lock_guard lock(state.mutex);
    return state.ended;
}

} // namespace vu::test

// Defined in the executable, this takes the place of the C library's for every caller in the
// process, libcurl's resolver among them; the next definition (the C library's, or a sanitizer's
// in front of it) answers every other lookup.
extern "C" int getaddrinfo(const char* __restrict name, const char* __restrict service,
    const struct addrinfo* __restrict hints, struct addrinfo** __restrict result)
{
    if (vu::test::stallIfHeld(name))
        return EAI_AGAIN;
    using SystemLookup = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
    static const auto system = reinterpret_cast<SystemLookup>(::dlsym(RTLD_NEXT, "getaddrinfo"));
    return system(name, service, hints, result);
}
