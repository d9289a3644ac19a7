#pragma once

#include "platform/foundation/Error.h"

#include <string>

namespace platform {

// The engine's two error domains, with the engine's numbering: page code and delegates
// compare these codes, so they keep the values the engine gives them.
inline constexpr const char* kWebKitErrorDomain = "WebKitErrorDomain";
inline constexpr const char* kWebViewErrorDomain = "WKErrorDomain";

enum class WebKitErrorCode : int {
    CannotShowMIMEType = 100,
    CannotShowURL = 101,
    FrameLoadInterruptedByPolicyChange = 102,
    CannotUseRestrictedPort = 103,
    FrameLoadBlockedByContentRuleList = 104,
    PlugInWillHandleLoad = 204,
};

enum class WebViewErrorCode : int {
    Unknown = 1,
    WebContentProcessTerminated = 2,
    WebViewInvalidated = 3,
    JavaScriptExceptionOccurred = 4,
    JavaScriptResultTypeIsUnsupported = 5,
    ContentRuleListStoreCompileFailed = 6,
    ContentRuleListStoreLookUpFailed = 7,
    ContentRuleListStoreRemoveFailed = 8,
    ContentRuleListStoreVersionMismatch = 9,
};

// With the engine's own description of the code.
Error makeWebKitError(WebKitErrorCode);
Error makeWebViewError(WebViewErrorCode, std::string message);
bool isWebKitError(const Error&, WebKitErrorCode);
bool isWebViewError(const Error&, WebViewErrorCode);

} // namespace platform
