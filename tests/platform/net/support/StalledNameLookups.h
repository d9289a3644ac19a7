#pragma once

#include <chrono>
#include <string>

namespace vu::test {

// A name server that does not answer, for one host: while an object lives, every lookup of that
// host in the process (libcurl's resolver threads call getaddrinfo, which this file's definition
// takes over for the whole executable) hangs until the object releases it, or until `silence`
// passed, as a system resolver gives up on a silent server; then it fails as a lookup that timed
// out does. Lookups of other names go to the system as usual. One object at a time.
class StalledNameLookups {
public:
    explicit StalledNameLookups(std::string host, std::chrono::milliseconds silence = std::chrono::minutes(1));
    // Releases what it still holds and waits until every held lookup has returned.
    ~StalledNameLookups();
    StalledNameLookups(const StalledNameLookups&) = delete;
    StalledNameLookups& operator=(const StalledNameLookups&) = delete;

    // Lets the held lookups, and any later one, end at once.
    void release();
    // Lookups of the host that began, and that returned.
    int started() const;
    int ended() const;
};

} // namespace vu::test
