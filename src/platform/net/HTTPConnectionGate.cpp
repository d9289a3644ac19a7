#include "platform/net/HTTPConnectionGate.h"

#include <linux/tcp.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <limits>

namespace platform {

std::string numericAddress(const sockaddr* address)
{
    if (!address)
        return {};
    char host[NI_MAXHOST] {};
    socklen_t length = address->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    if (getnameinfo(address, length, host, sizeof(host), nullptr, 0, NI_NUMERICHOST))
        return {};
    std::string text(host);
    // An IPv4 client of the dual-stack socket arrives mapped into IPv6.
    if (text.starts_with("::ffff:") && text.find('.') != std::string::npos)
        text.erase(0, 7);
    return text;
}

namespace {

    bool isPast(
        const std::optional<std::chrono::steady_clock::time_point>& deadline, std::chrono::steady_clock::time_point now)
    {
        return deadline && *deadline <= now;
    }

    // A blank line ends a head; the library takes lines ended by a bare line feed as well.
    bool holdsWholeHead(std::string_view bytes)
    {
        return bytes.find("\n\r\n") != std::string_view::npos || bytes.find("\n\n") != std::string_view::npos;
    }

    // Whether the client sent more than `requestBytes` on the connection: bytes still in the socket,
    // or taken into the library's buffer, which a look into the socket would not see. The system
    // counts every byte that arrived; when it does not say, or the count is unknown, more came.
    bool hasSentMoreThan(int descriptor, std::optional<std::uint64_t> requestBytes)
    {
        tcp_info info {};
        socklen_t length = sizeof info;
        if (!requestBytes || ::getsockopt(descriptor, IPPROTO_TCP, TCP_INFO, &info, &length) != 0
            || length < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
            return true;
        return info.tcpi_bytes_received != *requestBytes;
    }

} // namespace

HTTPConnectionGate::HTTPConnectionGate(FileHandle listener, const HTTPServerLimits& limits)
    : m_listener(std::move(listener))
    , m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    , m_limits(limits)
    // A head larger than a connection's memory is refused by the library anyway.
    , m_peeked(limits.connectionMemory)
{
}

HTTPConnectionGate::~HTTPConnectionGate() { stop(); }

void HTTPConnectionGate::start(MHD_Daemon* daemon)
{
    m_daemon = daemon;
    m_thread = std::thread([this] { run(); });
}

void HTTPConnectionGate::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_isStopping = true;
    }
    wake();
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard lock(m_mutex);
    m_waiting.clear();
}

void HTTPConnectionGate::headArrived(int descriptor)
{
    std::lock_guard lock(m_mutex);
    if (auto found = m_admitted.find(descriptor); found != m_admitted.end()) {
        found->second.headDeadline.reset();
        found->second.isBetweenRequests = false;
    }
}

bool HTTPConnectionGate::closesAfterAnswer(int descriptor, std::uint64_t requestBytes)
{
    std::lock_guard lock(m_mutex);
    auto found = m_admitted.find(descriptor);
    if (found == m_admitted.end() || found->second.isLetGo)
        return false;
    auto& connection = found->second;
    if (!connection.requestBytes || !isPlaceWanted(connection.key)
        || hasSentMoreThan(descriptor, *connection.requestBytes + requestBytes))
        return false;
    connection.isAnsweringLast = true;
    ++m_counts.placesGivenUp;
    return true;
}

void HTTPConnectionGate::requestEnded(int descriptor, std::optional<std::uint64_t> requestBytes)
{
    {
        std::lock_guard lock(m_mutex);
        auto found = m_admitted.find(descriptor);
        if (found == m_admitted.end() || found->second.isLetGo)
            return;
        auto& connection = found->second;
        connection.headDeadline = Clock::now() + m_limits.headerTimeout;
        connection.isBetweenRequests = true;
        if (connection.requestBytes && requestBytes)
            *connection.requestBytes += *requestBytes;
        else
            connection.requestBytes.reset();
    }
    // Its place may go to one that waits, and its deadline may be the next.
    wake();
}

void HTTPConnectionGate::closed(int descriptor)
{
    {
        std::lock_guard lock(m_mutex);
        auto found = m_admitted.find(descriptor);
        if (found == m_admitted.end())
            return;
        if (!found->second.isLetGo)
            givePlaceBack(found->second.key);
        m_admitted.erase(found);
    }
    wake();
}

HTTPServerGateCounts HTTPConnectionGate::counts()
{
    std::lock_guard lock(m_mutex);
    auto counts = m_counts;
    counts.waiting = m_waiting.size();
    return counts;
}

void HTTPConnectionGate::wake()
{
    std::uint64_t one = 1;
    (void)!::write(m_wake.descriptor(), &one, sizeof one);
}

void HTTPConnectionGate::run()
{
    while (true) {
        bool takesMore = false;
        int timeout = -1;
        {
            std::lock_guard lock(m_mutex);
            if (m_isStopping)
                return;
            takesMore = m_waiting.size() < kMostWaiting;
            if (auto deadline = nextHeadDeadline()) {
                auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
                timeout = static_cast<int>(std::clamp<decltype(left)>(left, 0, std::numeric_limits<int>::max()));
            }
        }
        pollfd descriptors[2] = { { m_wake.descriptor(), POLLIN, 0 }, { m_listener.descriptor(), POLLIN, 0 } };
        if (::poll(descriptors, takesMore ? 2 : 1, timeout) < 0 && errno != EINTR)
            return;
        if (descriptors[0].revents) {
            std::uint64_t count = 0;
            (void)!::read(m_wake.descriptor(), &count, sizeof count);
        }
        if (takesMore && descriptors[1].revents)
            acceptAll();
        letGoLateHeads();
        admitWaiting();
    }
}

void HTTPConnectionGate::acceptAll()
{
    while (true) {
        Waiting newcomer { {}, {}, sizeof(sockaddr_storage), {}, {} };
        int socket = ::accept4(m_listener.descriptor(), reinterpret_cast<sockaddr*>(&newcomer.address),
            &newcomer.length, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (socket < 0)
            return;
        newcomer.socket = FileHandle(socket);
        newcomer.key = numericAddress(reinterpret_cast<const sockaddr*>(&newcomer.address));
        newcomer.headDeadline = Clock::now() + m_limits.headerTimeout;
        std::lock_guard lock(m_mutex);
        auto ofItsAddress = std::ranges::count(m_waiting, newcomer.key, &Waiting::key);
        if (static_cast<std::size_t>(ofItsAddress) >= kMostWaitingPerAddress)
            continue;
        m_waiting.push_back(std::move(newcomer));
        if (m_waiting.size() >= kMostWaiting)
            return;
    }
}

void HTTPConnectionGate::letGoLateHeads()
{
    std::lock_guard lock(m_mutex);
    auto now = Clock::now();
    for (auto admitted = m_admitted.begin(); admitted != m_admitted.end(); ++admitted) {
        if (!admitted->second.isLetGo && isPast(admitted->second.headDeadline, now)) {
            letGo(admitted);
            ++m_counts.lateHeads;
        }
    }
    // One waiting its turn whose head came whole in time keeps waiting.
    m_counts.lateHeads += std::erase_if(m_waiting, [&](Waiting& waiting) {
        if (!isPast(waiting.headDeadline, now))
            return false;
        lookForWholeHead(waiting);
        return isPast(waiting.headDeadline, now);
    });
}

// Hands the library every waiting connection that is within the bounds, oldest first. Not under the
// lock: the library's threads take it when a connection closes.
void HTTPConnectionGate::admitWaiting()
{
    while (true) {
        std::optional<Waiting> admitted;
        {
            std::lock_guard lock(m_mutex);
            if (m_isStopping)
                return;
            auto found = std::ranges::find_if(m_waiting, [&](const Waiting& waiting) {
                return hasPlaceFor(waiting.key) || longestIdle(waiting.key) != m_admitted.end();
            });
            if (found == m_waiting.end())
                return;
            // A head that came whole while it waited needs no deadline, one that did not by then is late.
            lookForWholeHead(*found);
            if (isPast(found->headDeadline, Clock::now())) {
                m_waiting.erase(found);
                ++m_counts.lateHeads;
                continue;
            }
            if (!hasPlaceFor(found->key)) {
                // One of its own address frees a place of the address and one of all.
                letGo(longestIdle(found->key));
                ++m_counts.placesGivenUp;
            } else if (m_places >= m_limits.connections) {
                auto idle = longestIdle(std::nullopt);
                if (idle == m_admitted.end())
                    return;
                letGo(idle);
                ++m_counts.placesGivenUp;
            }
            admitted = std::move(*found);
            m_waiting.erase(found);
            takePlace(admitted->key);
            m_admitted[admitted->socket.descriptor()] = { .key = admitted->key, .headDeadline = admitted->headDeadline };
        }
        // The library owns the socket from here, and closes it when it cannot take it.
        int descriptor = admitted->socket.release();
        if (MHD_add_connection(
                m_daemon, descriptor, reinterpret_cast<const sockaddr*>(&admitted->address), admitted->length)
            == MHD_NO)
            closed(descriptor);
    }
}

std::optional<HTTPConnectionGate::Clock::time_point> HTTPConnectionGate::nextHeadDeadline() const
{
    std::optional<Clock::time_point> next;
    auto consider = [&](const std::optional<Clock::time_point>& deadline) {
        if (deadline && (!next || *deadline < *next))
            next = deadline;
    };
    for (const auto& [descriptor, admitted] : m_admitted) {
        if (!admitted.isLetGo)
            consider(admitted.headDeadline);
    }
    for (const auto& waiting : m_waiting)
        consider(waiting.headDeadline);
    return next;
}

bool HTTPConnectionGate::hasPlaceFor(const std::string& key) const
{
    auto found = m_placesByAddress.find(key);
    return found == m_placesByAddress.end() || found->second < m_limits.connectionsPerAddress;
}

HTTPConnectionGate::AdmittedMap::iterator HTTPConnectionGate::longestIdle(std::optional<std::string_view> key)
{
    auto longest = m_admitted.end();
    for (auto admitted = m_admitted.begin(); admitted != m_admitted.end(); ++admitted) {
        const auto& connection = admitted->second;
        if (connection.isLetGo || connection.isAnsweringLast || !connection.isBetweenRequests
            || (key && connection.key != *key))
            continue;
        // The deadline runs from the end of its last request: the earliest has waited longest.
        if (longest != m_admitted.end() && !(connection.headDeadline < longest->second.headDeadline))
            continue;
        if (!hasSentMoreThan(admitted->first, connection.requestBytes))
            longest = admitted;
    }
    return longest;
}

bool HTTPConnectionGate::isPlaceWanted(const std::string& key) const
{
    bool isFull = m_places >= m_limits.connections;
    return std::ranges::any_of(
        m_waiting, [&](const Waiting& waiting) { return waiting.key == key || (isFull && hasPlaceFor(waiting.key)); });
}

void HTTPConnectionGate::letGo(AdmittedMap::iterator admitted)
{
    // The library sees the connection end and closes it; until it tells, the descriptor is its own.
    ::shutdown(admitted->first, SHUT_RDWR);
    admitted->second.isLetGo = true;
    givePlaceBack(admitted->second.key);
}

void HTTPConnectionGate::takePlace(const std::string& key)
{
    ++m_places;
    ++m_placesByAddress[key];
}

void HTTPConnectionGate::givePlaceBack(const std::string& key)
{
    if (m_places)
        --m_places;
    if (auto found = m_placesByAddress.find(key); found != m_placesByAddress.end() && !--found->second)
        m_placesByAddress.erase(found);
}

void HTTPConnectionGate::lookForWholeHead(Waiting& waiting)
{
    if (!waiting.headDeadline)
        return;
    auto count = ::recv(waiting.socket.descriptor(), m_peeked.data(), m_peeked.size(), MSG_PEEK | MSG_DONTWAIT);
    if (count > 0 && holdsWholeHead({ m_peeked.data(), static_cast<std::size_t>(count) }))
        waiting.headDeadline.reset();
}

} // namespace platform
