#pragma once

#include "platform/foundation/Error.h"
#include "platform/web/URLSchemeHandler.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class URL;
class WebViewConfiguration;
}

namespace vu {

// Answers the "error:" addresses a tab loads when a page fails with the error page: the
// localized template "NetworkError.html" with the failed address, the message and the status
// filled in. The address is "error:status=<code>&msg=<message>&url=<address>", message and
// address percent-encoded.
class ErrorURLSchemeHandler final : public platform::URLSchemeHandler {
public:
    static constexpr std::string_view kScheme = "error";
    static constexpr std::string_view kTemplateName = "NetworkError";
    static constexpr std::string_view kTemplateExtension = "html";
    // The template's placeholders; each stands for its value, HTML-escaped.
    static constexpr std::string_view kURLPlaceholder = "{{URL}}";
    static constexpr std::string_view kMessagePlaceholder = "{{MESSAGE}}";
    static constexpr std::string_view kStatusPlaceholder = "{{STATUS}}";
    static constexpr int kFailureCode = 404;

    // Installs a handler for "error" unless the engine or the configuration has one.
    static void registerOn(platform::WebViewConfiguration&);

    struct Parameters {
        std::optional<std::string> url;
        std::optional<std::string> message;
        std::optional<std::int64_t> status;
    };
    // The parameters of an "error:" address, in any order, the last of a key winning; nothing
    // without a resource specifier.
    static std::optional<Parameters> parameters(const platform::URL&);
    // The address a tab loads for a failed page.
    static std::string errorPageAddress(std::int64_t status, std::string_view message, std::string_view url);
    // The page for these values from a template.
    static std::string fillTemplate(std::string_view templateText, const Parameters&);
    // The failure of the app's own URL schemes: "<reverse-domain prefix>.pageload.error", 404.
    static platform::Error pageLoadError();

    void startURLSchemeTask(platform::WebView&, std::shared_ptr<platform::URLSchemeTask>) override;
};

} // namespace vu
