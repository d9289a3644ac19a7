#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLResponse.h"
#include "platform/web/ContentWorld.h"
#include "platform/web/NavigationAction.h"

#include <webkit/webkit.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Between the engine's types and the platform's: requests, responses, errors, script values.
namespace platform {

// The engine's world a script or handler lives in: none for the page's own.
std::optional<std::string> worldName(const ContentWorld&);

NavigationType navigationType(WebKitNavigationType);
URLRequest urlRequest(WebKitURIRequest*);
std::shared_ptr<const URLResponse> urlResponse(WebKitURIResponse*);

// The engine's errors in the domains the delegates compare.
Error navigationError(const GError*);
Error javaScriptError(const GError*);

// A script's result as a property-list value: null for undefined and null, numbers that are
// whole as integers, arrays and plain objects through their JSON form.
Expected<Value> valueFromJavaScript(JSCValue*);
// A result that came as JSON text (from the web-process module).
Expected<Value> valueFromJSONText(std::string_view);
// A value in JSON text, as the page's scripts read it.
std::string jsonText(const Value&);
// Arguments of an async function, a floating vardict; values without a GVariant form are left out.
GVariant* variantFromDictionary(const Dictionary&);

} // namespace platform
