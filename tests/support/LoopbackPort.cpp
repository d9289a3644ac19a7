/*
 * Finds a free port by binding to port 0 on the loopback address and reading back what the system
 * chose. unusedLoopbackPort() closes that listener again and keeps just the number.
 */
#include "support/LoopbackPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vu::test {

LoopbackListener listenOnLoopback()
{
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener < 0)
        return {};
    int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // getsockname() overwrites the address with the bound one, so the port returned below is the
    // system's choice and not 0.
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 16) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener);
        return {};
    }
    return { listener, ntohs(address.sin_port) };
}

int unusedLoopbackPort()
{
    auto listener = listenOnLoopback();
    if (listener.socket >= 0)
        ::close(listener.socket);
    return listener.port;
}

} // namespace vu::test
