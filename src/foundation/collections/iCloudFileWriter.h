#pragma once

#include "platform/foundation/Value.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vu {

// The part of a user's iCloud manager that a store needs to export its data: the
// user's file-name prefix, a write that happens only when the local copy is newer, and
// the deletion of a file the store no longer wants.
// The user's `iCloudManager` implements it.
class iCloudFileWriter {
public:
    // The modification time the cloud copy has after the write, or nothing when nothing
    // was written. Called on the main loop.
    using WriteCompletion = std::function<void(std::optional<double> modificationTime)>;

    virtual ~iCloudFileWriter() = default;

    // Empty for the administrator, else "_$_" + the user's name made file-name safe + "_".
    virtual std::string userFilePrefix() const = 0;
    virtual void writeFile(std::string_view fileName, const platform::Data&, double modificationTime,
        WriteCompletion) = 0;
    // Deletes the file of exactly that name; a missing one is no error. The completion, when
    // given, runs on the main loop.
    virtual void deleteFile(std::string_view fileName, std::function<void()> completion) = 0;
};

} // namespace vu
