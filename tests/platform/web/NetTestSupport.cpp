// The test servers and certificates of the network tests, built into this test binary as well.
#include "platform/net/support/TestCertificates.cpp"
#include "platform/net/support/TestServers.cpp"
