#pragma once

#include "platform/foundation/Error.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace platform {
class GTKApplication;
}

namespace vu::extensions {

// How an extension reaches the app of its data root: over D-Bus, as a client that never becomes
// the app itself, starting the app's program when none runs and waiting for it (bounded).
class AppClient {
public:
    // The app's program: the one named, else "vureduvaraz" beside the running program.
    static std::filesystem::path appExecutable(const std::optional<std::filesystem::path>& named);

    // A client of the app of the current data root.
    static platform::Expected<std::unique_ptr<platform::GTKApplication>> connect(const std::filesystem::path& appExecutable);
};

} // namespace vu::extensions
