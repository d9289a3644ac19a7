#pragma once

namespace vu::test {

// A port of 127.0.0.1 that nothing listens on when this returns: the system hands it out
// free and it is released at once, so a connection to it is refused.
int unusedLoopbackPort();

} // namespace vu::test
