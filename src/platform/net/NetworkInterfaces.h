#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// One address of a network interface, as numeric host text; an IPv6 link-local address carries
// its zone ("fe80::1%eth0").
struct InterfaceAddress {
    std::string interfaceName;
    bool isIPv6 { false };
    std::string address;
};

// Every IPv4 and IPv6 address of the machine's interfaces, in the system's order.
std::vector<InterfaceAddress> interfaceAddresses();

// The interface of the default route (IPv4 first, else IPv6); nothing without one.
std::optional<std::string> defaultRouteInterface();

// The machine's host name.
std::optional<std::string> hostName();

} // namespace platform
