#pragma once

// What the web view and the backend's web-process module say to each other.
namespace platform {

// Runs a script in one frame and world of the page (parameters in WebProcessExtension.cpp).
inline constexpr const char* kWebProcessEvaluateMessage = "vu-evaluate";
// The module's file name inside its folder.
inline constexpr const char* kWebProcessModuleName = "libvu-web-process.so";

// The first part of an answer to "vu-evaluate".
enum class WebProcessAnswer : unsigned {
    Value = 0, // the result's JSON text follows
    Exception = 1,
    UnsupportedResult = 2,
    FrameGone = 3,
    BadRequest = 4,
};

} // namespace platform
