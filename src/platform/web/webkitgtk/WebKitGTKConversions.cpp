/*
 * Converts what the engine hands over (JavaScript results, requests, responses, errors) into the
 * platform's own types, and platform values into JSON text or GLib variants. A JavaScript result
 * that is neither empty, boolean nor string travels as JSON: valueFromJavaScript serialises it,
 * valueFromJSONText parses it, and a recursive helper builds the Value. Variants come from two
 * functions that call each other for nested arrays and dictionaries. No function keeps state
 * between calls, so they can be called in any order. Input without a counterpart gets a fallback,
 * such as an empty Value, about:blank or a general error.
 */
#include "platform/web/webkitgtk/WebKitGTKConversions.h"

#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLError.h"
#include "platform/web/WebKitError.h"
#include "platform/foundation/backend/GLibPointers.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>

namespace platform {

namespace {

// Walks the parsed tree depth first, so a nested array or object is complete before it is added to
// its parent.
Value valueFromJSON(const nlohmann::json& json)
{
    switch (json.type()) {
    case nlohmann::json::value_t::boolean:
        return Value(json.get<bool>());
    case nlohmann::json::value_t::number_integer:
        return Value(json.get<std::int64_t>());
    // The parser types a whole number without a minus sign as unsigned: 5 arrives here, -5 in the
    // case above.
    case nlohmann::json::value_t::number_unsigned:
        return Value(static_cast<std::int64_t>(json.get<std::uint64_t>()));
    case nlohmann::json::value_t::number_float: {
        double number = json.get<double>();
        // JavaScript has one number type, so a whole number may be written as a float. Below 2^53
        // in magnitude a double holds whole numbers exactly and the cast loses nothing: 3.0 and
        // 1e3 become the integers 3 and 1000, while 2.5 and 1e20 stay real.
        if (std::trunc(number) == number && std::fabs(number) < 9007199254740992.0)
            return Value(static_cast<std::int64_t>(number));
        return Value(number);
    }
    case nlohmann::json::value_t::string:
        return Value(json.get<std::string>());
    case nlohmann::json::value_t::array: {
        Array array;
        for (const auto& element : json)
            array.push_back(valueFromJSON(element));
        return Value(std::move(array));
    }
    case nlohmann::json::value_t::object: {
        Dictionary dictionary;
        for (const auto& [key, element] : json.items())
            dictionary.emplace(key, valueFromJSON(element));
        return Value(std::move(dictionary));
    }
    // JSON null ends here and becomes an empty Value, the same result a JavaScript null or
    // undefined gives.
    default:
        return Value();
    }
}

// The reverse of valueFromJSON. Null elements are kept as JSON null, so array positions survive,
// unlike in variantFromValue.
nlohmann::json jsonFromValue(const Value& value)
{
    switch (value.type()) {
    case Value::Type::String:
        return *value.string();
    case Value::Type::Integer:
        return value.integerValue();
    case Value::Type::Real:
        return value.realValue();
    case Value::Type::Boolean:
        return value.boolValue();
    case Value::Type::Array: {
        auto array = nlohmann::json::array();
        for (const auto& element : *value.array())
            array.push_back(jsonFromValue(element));
        return array;
    }
    case Value::Type::Dictionary: {
        auto object = nlohmann::json::object();
        for (const auto& [key, element] : *value.dictionary())
            object[key] = jsonFromValue(element);
        return object;
    }
    // An empty Value, or one of a type not listed above, is written as null.
    default:
        return nullptr;
    }
}

GVariant* variantFromValue(const Value& value);

// Gives a new variant with a floating reference, which the builder it is added to takes over, so
// nothing is released here. A null pointer means the value has no variant form, and callers must
// test for it before adding.
GVariant* variantFromValue(const Value& value)
{
    switch (value.type()) {
    case Value::Type::String:
        return g_variant_new_string(value.string()->c_str());
    case Value::Type::Integer:
        return g_variant_new_int64(value.integerValue());
    case Value::Type::Real:
        return g_variant_new_double(value.realValue());
    case Value::Type::Boolean:
        return g_variant_new_boolean(value.boolValue());
    case Value::Type::Array: {
        GVariantBuilder builder;
        // Each element is boxed as "v", which lets one array mix types. The type is fully stated
        // up front, so an array with no elements still ends as a valid empty "av".
        g_variant_builder_init(&builder, G_VARIANT_TYPE("av"));
        for (const auto& element : *value.array()) {
            // Elements without a variant form are left out and later ones move up: [1, null, 2]
            // gives two elements, not three.
            if (auto* variant = variantFromValue(element))
                g_variant_builder_add(&builder, "v", variant);
        }
        return g_variant_builder_end(&builder);
    }
    case Value::Type::Dictionary:
        return variantFromDictionary(*value.dictionary());
    default:
        return nullptr;
    }
}

} // namespace

// The page's own world is told apart by having no name, so callers must treat nullopt as that
// world and not as a failure.
std::optional<std::string> worldName(const ContentWorld& world)
{
    if (world.isPage())
        return std::nullopt;
    // The default client world gets a fixed name here. A change to the text would make it a
    // different world for anything that still uses the old one.
    if (world.isDefaultClient())
        return std::string("vu-default-client");
    return world.name();
}

NavigationType navigationType(WebKitNavigationType type)
{
    // There is no default case: a type the engine adds later leaves the switch and is reported as
    // Other, as the listed OTHER is.
    switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
        return NavigationType::LinkActivated;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
        return NavigationType::FormSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
        return NavigationType::BackForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
        return NavigationType::Reload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
        return NavigationType::FormResubmitted;
    case WEBKIT_NAVIGATION_TYPE_OTHER:
        break;
    }
    return NavigationType::Other;
}

URLRequest urlRequest(WebKitURIRequest* request)
{
    // An address that URL::create refuses becomes about:blank, so the result has a valid URL in
    // every case.
    auto url = URL::create(text(webkit_uri_request_get_uri(request)));
    URLRequest result(url.value_or(URL::create("about:blank").value()));
    if (const char* method = webkit_uri_request_get_http_method(request))
        result.setHTTPMethod(method);
    // The callback is a C function pointer and cannot capture, so the request is passed through
    // the data argument. Note that setValue takes the value first and the name second, the reverse
    // of the callback's order.
    if (auto* headers = webkit_uri_request_get_http_headers(request)) {
        soup_message_headers_foreach(
            headers, [](const char* name, const char* value, gpointer data) { static_cast<URLRequest*>(data)->setValue(value, name); },
            &result);
    }
    return result;
}

std::shared_ptr<const URLResponse> urlResponse(WebKitURIResponse* response)
{
    auto url = URL::create(text(webkit_uri_response_get_uri(response))).value_or(URL::create("about:blank").value());
    // A status of 0 means the response did not come with an HTTP status, as for a local file. It
    // then becomes a plain URLResponse with type and length; otherwise the status and header
    // fields are carried.
    if (auto status = webkit_uri_response_get_status_code(response); status != 0) {
        HTTPHeaderFields fields;
        if (auto* headers = webkit_uri_response_get_http_headers(response)) {
            soup_message_headers_foreach(
                headers, [](const char* name, const char* value, gpointer data) { static_cast<HTTPHeaderFields*>(data)->add(name, value); },
                &fields);
        }
        return std::make_shared<HTTPURLResponse>(url, static_cast<int>(status), std::move(fields));
    }
    auto length = webkit_uri_response_get_content_length(response);
    std::optional<std::string> mimeType;
    if (const char* type = webkit_uri_response_get_mime_type(response))
        mimeType = type;
    // A length of 0 is passed on as -1, and 512 stays 512.
    return std::make_shared<URLResponse>(url, mimeType, length ? static_cast<std::int64_t>(length) : -1, std::nullopt);
}

// Codes have meaning only within their domain, so the domain is compared before each code. A code
// not listed in its switch breaks out and reaches the last return, which keeps the engine's
// domain, code and message. The error must not be null.
Error navigationError(const GError* error)
{
    if (error->domain == WEBKIT_POLICY_ERROR) {
        switch (error->code) {
        case WEBKIT_POLICY_ERROR_CANNOT_SHOW_MIME_TYPE:
            return makeWebKitError(WebKitErrorCode::CannotShowMIMEType);
        case WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI:
            // The engine's word for a scheme nothing loads.
            return makeURLError(URLErrorCode::UnsupportedURL);
        case WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE:
            return makeWebKitError(WebKitErrorCode::FrameLoadInterruptedByPolicyChange);
        // The engine's code is matched against the platform's own enumerator, so that enumerator's
        // number has to stay equal to the one the engine reports in this domain.
        case static_cast<int>(WebKitErrorCode::FrameLoadBlockedByContentRuleList):
            return makeWebKitError(WebKitErrorCode::FrameLoadBlockedByContentRuleList);
        default:
            break;
        }
    }
    if (error->domain == WEBKIT_NETWORK_ERROR) {
        switch (error->code) {
        case WEBKIT_NETWORK_ERROR_CANCELLED:
            return makeURLError(URLErrorCode::Cancelled);
        case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL:
            return makeURLError(URLErrorCode::UnsupportedURL);
        case WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST:
            return makeURLError(URLErrorCode::FileDoesNotExist);
        default:
            break;
        }
    }
    // Failures from the socket layer keep the system's message, since several causes share one
    // platform code: refused, host unreachable and network unreachable all become
    // CannotConnectToHost.
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
        case G_IO_ERROR_CONNECTION_REFUSED:
        case G_IO_ERROR_HOST_UNREACHABLE:
        case G_IO_ERROR_NETWORK_UNREACHABLE:
            return makeURLError(URLErrorCode::CannotConnectToHost, text(error->message));
        case G_IO_ERROR_TIMED_OUT:
            return makeURLError(URLErrorCode::TimedOut, text(error->message));
        case G_IO_ERROR_CONNECTION_CLOSED:
            return makeURLError(URLErrorCode::NetworkConnectionLost, text(error->message));
        default:
            break;
        }
    }
    // For name lookup, and for TLS below, the domain alone decides, whatever the code.
    if (error->domain == G_RESOLVER_ERROR)
        return makeURLError(URLErrorCode::CannotFindHost, text(error->message));
    if (error->domain == G_TLS_ERROR)
        return makeURLError(URLErrorCode::SecureConnectionFailed, text(error->message));
    // The engine ends a redirect loop with no domain and code 0, known by its text alone ("Load
    // cannot follow more than 20 redirections"); code 0 would name nothing on the error page.
    if (auto message = text(error->message); error->code == 0 && text(g_quark_to_string(error->domain)).empty()
        && message.find("redirection") != std::string::npos)
        return makeURLError(URLErrorCode::HTTPTooManyRedirects, message);
    // Errors of other domains (a scheme handler's own) keep their domain and code.
    return makeError(text(g_quark_to_string(error->domain)), error->code, text(error->message));
}

// The type tests come before the JSON step because they settle what JSON would blur: undefined has
// no JSON text, yet it counts as an empty result and not as an error.
Expected<Value> valueFromJavaScript(JSCValue* value)
{
    if (jsc_value_is_undefined(value) || jsc_value_is_null(value))
        return Value();
    if (jsc_value_is_boolean(value))
        return Value(static_cast<bool>(jsc_value_to_boolean(value)));
    if (jsc_value_is_function(value))
        return std::unexpected(makeWebViewError(WebViewErrorCode::JavaScriptResultTypeIsUnsupported, "A function is not a result"));
    // A string is taken directly, which saves quoting and parsing it again.
    if (jsc_value_is_string(value)) {
        GCharPtr string(jsc_value_to_string(value));
        return Value(text(string.get()));
    }
    // Numbers, arrays and objects come this far, and what they become follows JSON's rules: NaN is
    // written as null and so ends as an empty Value. An object that contains itself cannot be
    // serialised and gives the error below.
    GCharPtr json(jsc_value_to_json(value, 0));
    if (!json)
        return std::unexpected(makeWebViewError(WebViewErrorCode::JavaScriptResultTypeIsUnsupported, "The result has no JSON form"));
    return valueFromJSONText(json.get());
}

Expected<Value> valueFromJSONText(std::string_view json)
{
    // The last argument turns exceptions off, so malformed or empty text yields a discarded value,
    // which becomes an error. The text "null" is well formed and succeeds with an empty Value.
    auto parsed = nlohmann::json::parse(json, nullptr, false);
    if (parsed.is_discarded())
        return std::unexpected(makeWebViewError(WebViewErrorCode::JavaScriptResultTypeIsUnsupported, "The result has no JSON form"));
    return valueFromJSON(parsed);
}

// Gives compact text on one line. Strings inside the value must be valid UTF-8, as dump() throws
// on other bytes.
std::string jsonText(const Value& value) { return jsonFromValue(value).dump(); }

// Builds an "a{sv}" variant, returned with a floating reference for the receiver to take. An entry
// whose value has no variant form is omitted with its key: {"a": 1, "b": null} gives only "a", as
// a 64-bit integer.
GVariant* variantFromDictionary(const Dictionary& dictionary)
{
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    for (const auto& [key, element] : dictionary) {
        if (auto* variant = variantFromValue(element))
            g_variant_builder_add(&builder, "{sv}", key.c_str(), variant);
    }
    return g_variant_builder_end(&builder);
}

Error javaScriptError(const GError* error)
{
    // Only an unusable result is told apart; whatever else went wrong while running the script is
    // reported as an exception with the engine's message.
    if (error->domain == WEBKIT_JAVASCRIPT_ERROR && error->code == WEBKIT_JAVASCRIPT_ERROR_INVALID_RESULT)
        return makeWebViewError(WebViewErrorCode::JavaScriptResultTypeIsUnsupported, text(error->message));
    return makeWebViewError(WebViewErrorCode::JavaScriptExceptionOccurred, text(error->message));
}

} // namespace platform
