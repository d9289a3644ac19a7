#pragma once

#include <string>

namespace platform {

// The device the app runs on, as the app shows it to the user's other devices.
class Device {
public:
    Device() = delete;

    // The host's name; "Linux" when the system gives none.
    static std::string name();
    // The kind of device: "Linux".
    static std::string model();
};

} // namespace platform
