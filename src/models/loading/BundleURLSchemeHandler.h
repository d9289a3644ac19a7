#pragma once

#include "platform/web/URLSchemeHandler.h"

namespace platform {
class Bundle;
}

namespace vu {

// Answers "bundle:<name>.<extension>" with the bytes of that resource of the app, so the help
// and about documents can show their pictures and style sheets. Everything after the first full
// stop is the extension. Names that could reach outside the resources ("/" or "..", an empty
// name, a link that leads out) fail as a missing resource does: 404.
class BundleURLSchemeHandler final : public platform::URLSchemeHandler {
public:
    static constexpr const char* kScheme = "bundle";

    // Serves the app's resources.
    BundleURLSchemeHandler();
    // Serves another bundle's (a test's).
    explicit BundleURLSchemeHandler(const platform::Bundle&);

    void startURLSchemeTask(platform::WebView&, std::shared_ptr<platform::URLSchemeTask>) override;

private:
    const platform::Bundle& m_bundle;
};

} // namespace vu
