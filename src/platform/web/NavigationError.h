#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/URL.h"

#include <optional>

namespace platform {

// Why a load failed, and the address it failed for (the engine's failing-URL entry).
struct NavigationError {
    Error error;
    std::optional<URL> failingURL;
};

} // namespace platform
