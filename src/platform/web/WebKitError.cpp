/*
 * Builds errors in the engine's two domains and recognises them again by domain and code together.
 */
#include "platform/web/WebKitError.h"

namespace platform {

// The switch has no default, so a compiler can warn about an enumerator left out; a number cast
// from outside the enumeration gets an empty text.
static const char* descriptionOf(WebKitErrorCode code)
{
    switch (code) {
    case WebKitErrorCode::CannotShowMIMEType:
        return "Content with specified MIME type can't be shown";
    case WebKitErrorCode::CannotShowURL:
        return "The URL can't be shown";
    case WebKitErrorCode::FrameLoadInterruptedByPolicyChange:
        return "Frame load interrupted";
    case WebKitErrorCode::CannotUseRestrictedPort:
        return "Not allowed to use restricted network port";
    case WebKitErrorCode::FrameLoadBlockedByContentRuleList:
        return "The URL was blocked by a content blocker";
    case WebKitErrorCode::PlugInWillHandleLoad:
        return "Plug-in handled load";
    }
    return "";
}

Error makeWebKitError(WebKitErrorCode code)
{
    return makeError(kWebKitErrorDomain, static_cast<int>(code), descriptionOf(code));
}

Error makeWebViewError(WebViewErrorCode code, std::string message)
{
    // Unlike makeWebKitError(), this takes its message from the caller, and there is no table of
    // texts for these codes.
    return makeError(kWebViewErrorDomain, static_cast<int>(code), std::move(message));
}

bool isWebKitError(const Error& error, WebKitErrorCode code)
{
    return error.domain == kWebKitErrorDomain && error.code == static_cast<int>(code);
}

bool isWebViewError(const Error& error, WebViewErrorCode code)
{
    // The code alone would not do: URLSchemeTask also uses 1 to 5, under its own domain.
    return error.domain == kWebViewErrorDomain && error.code == static_cast<int>(code);
}

} // namespace platform
