// The test servers of the network tests, built into this test binary as well.
#include "platform/net/support/TestServers.cpp"
