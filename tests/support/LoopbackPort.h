#pragma once

namespace vu::test {

// A socket that listens on 127.0.0.1 at a port the system chose; the socket is -1 when none
// could be made. The owner closes it.
struct LoopbackListener {
    int socket { -1 };
    int port { 0 };
};
LoopbackListener listenOnLoopback();

// A port of 127.0.0.1 that nothing listens on when this returns: the system hands it out
// free and it is released at once, so a connection to it is refused.
int unusedLoopbackPort();

} // namespace vu::test
