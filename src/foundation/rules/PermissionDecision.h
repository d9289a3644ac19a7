#pragma once

#include <cstdint>

namespace vu {

// A stored answer to a page's request for a device capability, numbered as the web view's
// permission decisions are. Records may hold other numbers; they pass through unchanged.
enum class PermissionDecision : std::int64_t {
    prompt = 0, // ask the user
    grant = 1,
    deny = 2,
};

// What a page asks to capture, numbered as the web view's media capture types are.
enum class MediaCaptureType : std::int64_t {
    camera = 0,
    microphone = 1,
    cameraAndMicrophone = 2,
};

} // namespace vu
