#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace platform {

// The records of a background session's download tasks: one property list per task and the
// data file beside it, in <folder>/<identifier>/. Written atomically, so that a crash leaves
// either the old or the new record.
class BackgroundTaskStore {
public:
    static constexpr const char* kStateRunning = "running";
    static constexpr const char* kStateFinished = "finished";

    BackgroundTaskStore(const std::filesystem::path& folder, const std::string& identifier);

    const std::filesystem::path& folder() const { return m_folder; }
    std::filesystem::path dataFile(std::uint64_t taskIdentifier) const;

    // Records that do not read are skipped (and left where they are).
    std::vector<Dictionary> records() const;
    Expected<void> save(std::uint64_t taskIdentifier, const Dictionary&);
    void remove(std::uint64_t taskIdentifier);

    std::uint64_t nextTaskIdentifier() const;
    void setNextTaskIdentifier(std::uint64_t);

private:
    std::filesystem::path recordFile(std::uint64_t taskIdentifier) const;

    std::filesystem::path m_folder;
};

} // namespace platform
