#pragma once

#include "platform/foundation/FileHandle.h"
#include "platform/net/HTTPServer.h"

#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

struct MHD_Daemon;

namespace platform {

// The client's numeric address, as requests name it and the bounds count it: an IPv4 client of a
// dual-stack socket without its IPv6 mapping; empty when it has none.
std::string numericAddress(const sockaddr*);

// Takes the connections off the listening socket and decides who holds a place in the server, and
// for how long:
// - No more than `connections` hold a place at once, nor more than `connectionsPerAddress` of one
//   address. One that would pass a bound waits here, in the order it came, until a place is free: a
//   download tool or a page of many files that opens more at once gets every answer, a little later,
//   while one address still cannot hold every place nor keep another waiting. Past what may wait, a
//   newcomer of an address is closed, and with too many waiting in all the rest stay in the system's
//   queue.
// - A request's head must be whole by its deadline: `headerTimeout` after the connection's accept
//   (however long it waited here meanwhile), or after the previous request on it ended. A connection
//   whose head is late is let go however steadily it trickles, so that slow clients cannot hold every
//   place while a real request waits its turn. Once the head is in, the library's idle bound takes over.
// - A kept-alive connection gives its place to one that waits here. Its answer then says
//   "Connection: close", so that its client sends its next request on a new connection, as browsers
//   do; one that already waits for its next request is shut down, the longest idle first. Neither
//   happens while the client sent more than the requests read so far (the next request is in the
//   socket, or already taken into the library's buffer): no request that arrived is dropped.
// The library's threads tell the gate, by the connection's descriptor, where each connection is.
class HTTPConnectionGate {
public:
    HTTPConnectionGate(FileHandle listener, const HTTPServerLimits&);
    ~HTTPConnectionGate();
    HTTPConnectionGate(const HTTPConnectionGate&) = delete;
    HTTPConnectionGate& operator=(const HTTPConnectionGate&) = delete;

    void start(MHD_Daemon*);
    // Takes no more: the connections still waiting are closed unanswered.
    void stop();

    // The connection's request head is whole.
    void headArrived(int descriptor);
    // Whether the answer to the connection's request, which read `requestBytes` (head and body as
    // they came), ends the connection: when one waiting here wants its place and its client sent
    // nothing more. Asked once per answer, as it goes out.
    bool closesAfterAnswer(int descriptor, std::uint64_t requestBytes);
    // The connection's request was answered; the next one may come on it. Its bytes, as they came;
    // nothing when the library read them without telling.
    void requestEnded(int descriptor, std::optional<std::uint64_t> requestBytes);
    // The library closed the connection.
    void closed(int descriptor);

    HTTPServerGateCounts counts();

    // More than this may wait from one address, and in all.
    static constexpr std::size_t kMostWaitingPerAddress = 256;
    static constexpr std::size_t kMostWaiting = 512;

private:
    using Clock = std::chrono::steady_clock;

    struct Waiting {
        FileHandle socket;
        sockaddr_storage address;
        socklen_t length;
        std::string key;
        // Its head must be whole by then; nothing once it was seen whole.
        std::optional<Clock::time_point> headDeadline;
    };

    // A connection the library serves.
    struct Admitted {
        std::string key;
        // Set while it waits for a request's head, which must be whole by then.
        std::optional<Clock::time_point> headDeadline;
        // Answered, and waiting for its next request.
        bool isBetweenRequests { false };
        // Shut down here: its place is free already, and the library closes it.
        bool isLetGo { false };
        // Its answer going out says "Connection: close": the library closes it after that.
        bool isAnsweringLast { false };
        // The bytes of the requests read on it so far; nothing once the library read some without
        // telling (its client may then have sent more).
        std::optional<std::uint64_t> requestBytes { 0 };
    };
    using AdmittedMap = std::unordered_map<int, Admitted>;

    void wake();
    void run();
    void acceptAll();
    void letGoLateHeads();
    void admitWaiting();

    // Under the mutex from here on.
    std::optional<Clock::time_point> nextHeadDeadline() const;
    bool hasPlaceFor(const std::string& key) const;
    // The kept-alive connection of the address (of any, without one) that has waited longest for its
    // next request, with nothing of it sent yet; end() when there is none.
    AdmittedMap::iterator longestIdle(std::optional<std::string_view> key);
    // Whether one waiting here would take a place of the address once it is free: one of the
    // address, or one whose address has room while the server is full.
    bool isPlaceWanted(const std::string& key) const;
    void letGo(AdmittedMap::iterator);
    void takePlace(const std::string& key);
    void givePlaceBack(const std::string& key);
    // A waiting connection whose whole head is in needs no deadline from then on.
    void lookForWholeHead(Waiting&);

    FileHandle m_listener;
    FileHandle m_wake;
    HTTPServerLimits m_limits;
    MHD_Daemon* m_daemon { nullptr };
    std::thread m_thread;
    std::mutex m_mutex;
    bool m_isStopping { false };
    unsigned m_places { 0 };
    std::unordered_map<std::string, unsigned> m_placesByAddress;
    AdmittedMap m_admitted;
    std::deque<Waiting> m_waiting;
    // What a waiting connection's client sent so far, looked at without taking it.
    std::vector<char> m_peeked;
    HTTPServerGateCounts m_counts;
};

} // namespace platform
