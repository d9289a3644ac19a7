#pragma once

#include <string>

namespace platform {

// A camera as the desktop lists it.
struct CaptureDevice {
    // Tells the device apart from the others of one listing (its device path where it has one).
    std::string uniqueID;
    std::string localizedName;

    bool operator==(const CaptureDevice&) const = default;
};

} // namespace platform
