/*
 * Asks the operating system for the machine's interface addresses, default route and host name.
 * Addresses come from getifaddrs, while routes are read as text from the kernel's tables under
 * /proc. The functions share no state, and a failed query gives an empty list or nullopt.
 */
#include "platform/net/NetworkInterfaces.h"

#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace platform {

std::vector<InterfaceAddress> interfaceAddresses()
{
    std::vector<InterfaceAddress> addresses;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list))
        return addresses;
    for (auto* entry = list; entry; entry = entry->ifa_next) {
        // An interface without an address has a null ifa_addr, so this must precede the read of
        // sa_family.
        if (!entry->ifa_addr || !entry->ifa_name)
            continue;
        auto family = entry->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6)
            continue;
        // Room for any numeric host text, a zone included.
        char host[1025] {};
        auto length = family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
        if (::getnameinfo(entry->ifa_addr, length, host, sizeof host, nullptr, 0, NI_NUMERICHOST))
            continue;
        // The name is copied into a string here, since freeifaddrs releases the list's own.
        addresses.push_back({ entry->ifa_name, family == AF_INET6, host });
    }
    ::freeifaddrs(list);
    return addresses;
}

namespace {

// The first interface of the routing table whose destination is the default (all zeros).
std::optional<std::string> defaultInterfaceIn(const char* table, std::size_t destinationColumn,
    std::string_view defaultDestination, std::size_t interfaceColumn, bool hasHeader)
{
    // A table that cannot be opened fails the first getline, which ends in nullopt.
    std::ifstream file(table);
    std::string line;
    if (hasHeader)
        std::getline(file, line);
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::vector<std::string> columns;
        for (std::string field; fields >> field;)
            columns.push_back(field);
        // The size test guards the indexing: columns 0 and 9 need at least ten fields, and shorter
        // lines are skipped.
        if (columns.size() > std::max(destinationColumn, interfaceColumn) && columns[destinationColumn] == defaultDestination
            && columns[interfaceColumn] != "lo")
            return columns[interfaceColumn];
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> defaultRouteInterface()
{
    if (auto name = defaultInterfaceIn("/proc/net/route", 1, "00000000", 0, true))
        return name;
    return defaultInterfaceIn("/proc/net/ipv6_route", 0, "00000000000000000000000000000000", 9, false);
}

std::optional<std::string> hostName()
{
    // Zero-filled with the last byte held back, so the name stays terminated.
    char name[256] {};
    if (::gethostname(name, sizeof name - 1))
        return std::nullopt;
    return std::string(name);
}

} // namespace platform
