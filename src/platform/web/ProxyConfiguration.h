#pragma once

// Website data stores hand their proxies to the engine in the networking layer's form.
#include "platform/net/ProxyConfiguration.h"
