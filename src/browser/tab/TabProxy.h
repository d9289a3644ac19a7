#pragma once

#include "platform/web/ProxyConfiguration.h"

#include <vector>

namespace vu {

class Settings;

// The proxy the user's settings ask for ("proxyType", "proxyHost", "proxyPort",
// "proxyExceptionType", "proxyExceptions"): none for type 0 or without a host, else one HTTP
// CONNECT (type 1) or SOCKS 5 (type 2) proxy. A port outside 1 to 65535 is the kind's standard
// port (443, 1080). With exception type 1 the list names the domains that bypass the proxy,
// with any other type the only domains that use it.
std::vector<platform::ProxyConfiguration> proxyConfigurations(const Settings&);

} // namespace vu
