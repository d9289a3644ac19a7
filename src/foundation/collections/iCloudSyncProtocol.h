#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vu {

// How a synced store takes part in iCloud sync; the settings keys beginning with
// "iCloudSync" hold it as an integer.
enum class iCloudSyncModeType : int {
    off = 0,
    on = 1,
    replaceLocal = 2,
    replaceCloud = 3,
    merge = 4,
};

// A stored value outside 0 to 4 reads as off.
constexpr iCloudSyncModeType iCloudSyncModeFromRawValue(std::int64_t rawValue)
{
    if (rawValue < 0 || rawValue > 4)
        return iCloudSyncModeType::off;
    return static_cast<iCloudSyncModeType>(rawValue);
}

// What the iCloud manager asks of every synced store.
class iCloudSyncProtocol {
public:
    virtual ~iCloudSyncProtocol() = default;

    virtual iCloudSyncModeType iCloudSyncMode() const = 0;
    virtual void setICloudSyncMode(iCloudSyncModeType) = 0;
    virtual std::optional<std::string> iCloudFileName() const = 0;
    virtual std::optional<platform::Data> exportData() const = 0;
    // Takes in data read from iCloud whose copy there was changed at `modificationTime`
    // (seconds since the reference date); the store does not send it back to iCloud.
    virtual void importFromICloud(const platform::Data&, double modificationTime, bool merge) = 0;
    virtual double lastModification() const = 0;
    virtual void setLastModification(double) = 0;
    // For stores that keep several files of their own in iCloud; others answer nothing.
    virtual std::optional<std::vector<std::string>> iCloudFilesToImport(const std::vector<std::string>& fileNames) = 0;
    virtual void importICloudFile(std::string_view fileName, const platform::Data&) = 0;
};

} // namespace vu
